// Reading PRESENT text: the faults with their line, the forms that load like
// the canonical one, and the round trip.
#include <gtest/gtest.h>

#include <string>

#include "TocTestSupport.h"

namespace {

using kovtest::SampleToc;
using kovtest::TakeInfoMsg;
using kovtest::TextToc;
using kovtest::Written;

const std::string kHead = "KOVINS-PRESENT 1\ntoc GA R2026\n";

struct FaultCase {
  const char* title;
  std::string text;
  // Counted from 1, with comments and blank lines included.
  int line;
  const char* what;  // a part of the message
};

// Lets the checks below name the failing case with "<< c".
std::ostream& operator<<(std::ostream& out, const FaultCase& c) { return out << c.title; }

TEST(TocReader, EachFaultNamesFileAndLineAndLeavesAnEmptyTable) {
  // One character more than the 255 that LimitsThatStillLoad accepts.
  const std::string longName(256, 'n');
  std::string twentyItems;
  for (int i = 0; i < 20; ++i) twentyItems += "item component C" + std::to_string(i) + "\n";
  const FaultCase cases[] = {
      {"empty file", "", 1, "empty file"},
      {"empty first line", "\n" + kHead, 1, "not a PRESENT file"},
      {"comment before the magic line", "# made by hand\n" + kHead, 1, "not a PRESENT file"},
      {"wrong magic word", "KOVINS-PRESENCE 1\ntoc GA R2026\n", 1, "not a PRESENT file"},
      {"magic with an extra field", "KOVINS-PRESENT 1 x\ntoc GA R2026\n", 1, "not a PRESENT file"},
      {"other format version", "KOVINS-PRESENT 2\ntoc GA R2026\n", 1, "version \"2\""},
      {"magic line only", "KOVINS-PRESENT 1\n", 2, "end of file before the GA"},
      {"magic line without line end", "KOVINS-PRESENT 1", 1, "end of file before the GA"},
      {"comments only after the magic", "KOVINS-PRESENT 1\n# c\n\n", 4,
       "end of file before the GA"},
      {"unknown record", kHead + "file a.dll\n", 3, "unknown record \"file\""},
      {"item before the first toc", "KOVINS-PRESENT 1\nitem product A\ntoc GA R1\n", 2,
       "item before the first table of contents"},
      {"SP before GA", "KOVINS-PRESENT 1\ntoc SP 1 SP1\ntoc GA R1\n", 2,
       "GA table of contents must come first"},
      {"HF before GA", "KOVINS-PRESENT 1\ntoc HF 1 HF1\n", 2,
       "GA table of contents must come first"},
      {"second GA", kHead + "item product A\ntoc GA R2027\n", 4, "second GA"},
      {"second HF", kHead + "toc HF 1 HF1\nitem package P1\ntoc HF 2 HF2\n", 5, "second HF"},
      {"unknown toc kind", kHead + "toc XP 1 XP1\n", 3, "unknown table-of-contents kind \"XP\""},
      {"SP level 0", kHead + "toc SP 0 SP0\n", 3, "bad SP level \"0\""},
      {"SP level too high", kHead + "toc SP 1000000 SPX\n", 3, "bad SP level"},
      {"SP level signed", kHead + "toc SP -1 SPX\n", 3, "bad SP level"},
      {"SP level with a letter", kHead + "toc SP 2a SPX\n", 3, "bad SP level"},
      {"SP level overflowing", kHead + "toc SP 99999999999999999999 SPX\n", 3, "bad SP level"},
      {"HF level too high", kHead + "toc HF 256 HFX\n", 3, "bad HF level"},
      {"SP level twice", kHead + "toc SP 2 SP2\ntoc SP 2 SP2b\n", 4,
       "second SP table of contents at level 2"},
      {"name stepping out", kHead + "item product ..\n", 3, "bad name \"..\""},
      {"name with a separator", kHead + "item product a/b\n", 3, "bad name"},
      {"name with a backslash", kHead + "item product a\\b\n", 3, "bad name"},
      {"name beginning with a dot", kHead + "item product .hidden\n", 3, "bad name"},
      {"name with a stray CR", kHead + "item product A\rB\n", 3, "bad name \"A?B\""},
      {"name of 256 characters", kHead + "item product " + longName + "\n", 3, "bad name"},
      {"bad GA level", "KOVINS-PRESENT 1\ntoc GA R/2026\n", 2, "bad GA level"},
      {"bad product name", kHead + "item package P ../x\n", 3, "bad product name"},
      {"bad toc name", kHead + "toc SP 2 SP*\n", 3, "bad name \"SP*\""},
      {"duplicate item", kHead + "item product A\nitem config A\n", 4, "duplicate name \"A\""},
      {"item named like a toc", kHead + "toc SP 2 SP2\nitem package SP2\n", 4,
       "duplicate name \"SP2\""},
      {"toc named like an item", kHead + "item product A\ntoc SP 2 A\n", 4, "duplicate name \"A\""},
      {"duplicate far below", kHead + "item product A\n" + twentyItems + "item config A\n", 24,
       "duplicate name \"A\""},
      {"duplicate before another fault", kHead + "item product A\nitem product A\nitem file x\n", 4,
       "duplicate name \"A\""},
      {"duplicate on the last line", kHead + twentyItems + "item product C19", 23,
       "duplicate name \"C19\""},
      {"unknown item kind", kHead + "item file a.dll\n", 3, "unknown item kind \"file\""},
      {"product on a product", kHead + "item product A B\n", 3, "only a package names a product"},
      {"hot fix holding a product", kHead + "toc HF 1 HF1\nitem product A\n", 4, "packages only"},
      {"GA without level", "KOVINS-PRESENT 1\ntoc GA\n", 2, "3 fields"},
      {"GA with a name", "KOVINS-PRESENT 1\ntoc GA R1 GA1\n", 2, "3 fields"},
      {"SP without name", kHead + "toc SP 2\n", 3, "4 fields"},
      {"bare toc", kHead + "toc\n", 3, "unknown table-of-contents kind"},
      {"item without name", kHead + "item product\n", 3, "3 or 4 fields"},
      {"item with five fields", kHead + "item package A B C\n", 3, "3 or 4 fields"},
      {"truncated in a record", SampleToc().substr(0, SampleToc().find("SP 3 SP3") + 4), 9,
       "4 fields"},
      {"line over 4096 characters", kHead + "# " + std::string(4095, 'x') + "\n", 3,
       "longer than 4096"},
      {"NUL byte", kHead + "item product A\nitem product B" + std::string(1, '\0') + "\n", 4,
       "NUL byte"},
  };
  for (const FaultCase& c : cases) {
    KOVINSToc::sResetInfoMsg();
    TextToc toc(c.text);
    const std::string message = TakeInfoMsg();
    // "PRESENT" is the file name that TextToc uses when it is given none.
    const std::string prefix = "PRESENT:" + std::to_string(c.line) + ": ";
    EXPECT_EQ(message.compare(0, prefix.size(), prefix), 0) << c << ": " << message;
    EXPECT_NE(message.find(c.what), std::string::npos) << c << ": " << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << c << ": one line: " << message;
    EXPECT_EQ(toc.GetNbToc(), 0) << c;
    EXPECT_EQ(toc.GetGALevel(), nullptr) << c;
    EXPECT_EQ(toc.GetSPKLevel(1), 0) << c;
    EXPECT_EQ(toc.GetSPKLevel(0), 0) << c;
    EXPECT_EQ(toc.GetHFXLevel(), 0) << c;
    EXPECT_EQ(toc.GetHFXName(), nullptr) << c;
    EXPECT_EQ(toc.IsInstalled("A", 0), 0) << c;
    EXPECT_EQ(toc.GetPackageInst(KOVINSPkgProduct, 0, nullptr, 1), 0) << c;
  }
}

// Each character at each place of a long name (names are checked sixteen
// characters at a time where the processor allows it), with a line after it
// and at the very end of the file.
TEST(TocReader, EveryCharacterIsCheckedWhereverItStandsInAName) {
  const std::string allowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._+-";
  // Starts at 1 because IsInstalled takes a C string, which a NUL would cut short; the NUL byte
  // has its own row among the faults above. Codes from 128 up become negative where char is
  // signed, so a range check that forgets the sign would fail here.
  for (int code = 1; code < 256; ++code) {
    const char c = static_cast<char>(code);
    if (c == ' ' || c == '\t' || c == '\n') continue;  // they end a field or the line
    // Counted from the name's start, 15 and 16 lie on either side of the first sixteen characters,
    // 30 lies inside the second sixteen, and 39 is the last character, in the remainder of eight.
    for (std::size_t at : {0, 1, 15, 16, 17, 30, 39}) {
      if (c == '\r' && at == 39) continue;  // a line end's CR
      std::string name(40, 'n');
      name[at] = c;
      // A dot is allowed inside a name but not as its first character. The loop also shows that a
      // '#' within a line starts no comment, and that a vertical tab or form feed separates no
      // fields: they are expected to give a bad name.
      const bool valid = allowed.find(c) != std::string::npos && !(at == 0 && c == '.');
      // With last set, the name's final character is also the text's final one, so a check that
      // works on sixteen characters at a time has nothing behind the name to read.
      for (bool last : {false, true}) {
        KOVINSToc::sResetInfoMsg();
        TextToc toc(kHead + "item product " + name + (last ? "" : "\nitem product Z\n"));
        const std::string message = TakeInfoMsg();
        // A refused name empties the table, so the lookup answers 0 for it.
        EXPECT_EQ(toc.IsInstalled(name.c_str(), 0), valid ? 1 : 0)
            << "character " << code << " at " << at << (last ? " at the end" : "");
        // For a valid name the message is empty and the search finds nothing, so both sides are
        // false; for an invalid one both are true.
        EXPECT_EQ(message.find("bad name") != std::string::npos, !valid)
            << "character " << code << " at " << at << ": " << message;
      }
    }
  }
}

TEST(TocReader, LimitsThatStillLoad) {
  const std::string name255(255, 'n');
  // 2 + 4094 characters make exactly 4096, the longest line that loads. The case with CR LF shows
  // that the CR of the line end is not counted.
  const std::string line4096 = "# " + std::string(4094, 'x');
  const struct {
    const char* title;
    std::string text;
  } cases[] = {
      {"name of 255 characters", kHead + "item product " + name255 + "\n"},
      {"line of 4096 characters", kHead + line4096 + "\n"},
      {"line of 4096 characters and CR LF", kHead + line4096 + "\r\n"},
      {"highest levels", kHead + "toc SP 999999 SPmax\ntoc HF 255 HFmax\nitem package P\n"},
      {"SP without items", kHead + "toc SP 2 SP2\n"},
      {"name of every allowed character", kHead + "item component aZ09._+-\n"},
  };
  for (const auto& c : cases) {
    KOVINSToc::sResetInfoMsg();
    TextToc toc(c.text);
    EXPECT_EQ(TakeInfoMsg(), "") << c.title;
    // The cases start with kHead, so its level proves that the table was kept and not emptied by a
    // fault.
    EXPECT_STREQ(toc.GetGALevel(), "R2026") << c.title;
  }
}

TEST(TocReader, CrLfCommentsBlanksAndTabsLoadLikeTheCanonicalForm) {
  // Holds the records of SampleToc in the same order, but with tabs, runs of blanks, indentation,
  // comments, blank lines and mixed line ends.
  const std::string loose =
      "KOVINS-PRESENT\t1\r\n"
      "# the installation's table of contents\r\n"
      "toc GA R2026\r\n"
      "\r\n"
      "  item product DesignCore   \r\n"
      "\titem\tproduct\tDrafting\r\n"
      "   # indented comment\r\n"
      "item config  DesignSuite\r\n"
      "toc SP 2 SP2\r\n"
      "item package DesignCore.SP2 DesignCore\r\n"
      "item package Drafting.SP2 Drafting\n"  // mixed line ends
      "toc SP 3 SP3\r\n"
      "item package DesignCore.SP3 DesignCore\r\n"
      " \t \r\n"
      "item package Drafting.SP3 Drafting\r\n"
      "item product Rendering\r\n"
      "item package Rendering.SP3 Rendering\r\n"
      "toc HF 7 HF3_7\r\n"
      "item package HF3_7.DesignCore DesignCore";  // no final line end
  KOVINSToc::sResetInfoMsg();
  TextToc toc(loose);
  EXPECT_EQ(TakeInfoMsg(), "");
  // Comments and spacing are not kept: writing gives the canonical form, with single blanks and LF
  // ends.
  EXPECT_EQ(Written(toc), SampleToc());
}

TEST(TocReader, CanonicalTextRoundTripsByteForByte) {
  std::string big = "KOVINS-PRESENT 1\ntoc GA R2026\n";
  // Together with the component, the configuration and 501 packages for each of the three service
  // packs below, the text holds 502 + 1503 = 2005 items, far more than the sample's nine.
  for (int i = 0; i < 500; ++i) big += "item product P" + std::to_string(i) + "\n";
  big += "item component C-1.dll\nitem config Cfg+1\n";
  // Runs through 5, 3 and 1. The round trip then proves that tables are written in the order of
  // the file and not sorted by level.
  for (int sp = 5; sp >= 1; sp -= 2) {  // levels need not come in order
    big += "toc SP " + std::to_string(sp) + " SP_" + std::to_string(sp) + "\n";
    for (int i = 0; i < 500; ++i) {
      big += "item package P" + std::to_string(i) + ".SP" + std::to_string(sp) + " P" +
             std::to_string(i) + "\n";
    }
    // A package may leave out its product. It must come back with three fields, without a trailing
    // blank.
    big += "item package Orphan.SP" + std::to_string(sp) + "\n";
  }
  big += "toc SP 9 SP9\n";  // an SP without items stays
  const std::string texts[] = {SampleToc(), big};
  for (const std::string& text : texts) {
    KOVINSToc::sResetInfoMsg();
    TextToc toc(text);
    EXPECT_EQ(TakeInfoMsg(), "");
    const std::string written = Written(toc);
    EXPECT_EQ(written, text);
    // Reading the written text once more proves that the writer's output is itself valid input.
    TextToc again(written);
    EXPECT_EQ(Written(again), text);
  }
}

TEST(TocReader, FailedTableWritesNothingAndFailsTheStream) {
  KOVINSToc::sResetInfoMsg();
  TextToc toc("KOVINS-PRESENT 1\nitem product A\n");
  // Clears the expected message so that it does not reach a later test.
  TakeInfoMsg();
  std::ostringstream out;
  out << toc;
  // The failed stream is how a caller learns that there was nothing to write. Without it an empty
  // output would look like a table written with success.
  EXPECT_TRUE(out.fail());
  EXPECT_EQ(out.str(), "");
}

TEST(TocReader, MessageNamesTheFileItWasGiven) {
  KOVINSToc::sResetInfoMsg();
  // The name serves only the message, as the text comes from the string. A path with a drive colon
  // and backslashes is printed unchanged, before the colon and line number that the reader adds.
  TextToc toc(kHead + "bogus\n", "D:\\Apps\\Tree\\win\\control\\PRESENT");
  EXPECT_EQ(TakeInfoMsg(), "D:\\Apps\\Tree\\win\\control\\PRESENT:3: unknown record \"bogus\"\n");
}

}  // namespace
