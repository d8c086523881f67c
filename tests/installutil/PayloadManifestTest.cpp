/*
 * Holds the payload manifest's text format to its rules through two readers: KOVInsReadPayload,
 * which takes the whole text, and KOVInsManifestReader, which takes a file a line at a time. Most
 * malformed inputs are small edits of one valid text, made by Replace, and Stream collects what
 * the line reader yields so that both can be compared by value, line and reason. Valid texts are
 * written again and must come out byte for byte. The later tests cover the reader's hash and size
 * bound, then the rules for names and paths, which are asked directly.
 */
#include "KOVInsPayload.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KOVFileSystem.h"
#include "KOVINSToc.h"
#include "KOVSha256.h"
#include "ScopedFileSystem.h"
#include "TempTree.h"

namespace {

// Has the form of a SHA-256 in lower-case hex, which is all that parsing asks of it; no file here
// is hashed to it. It must stay above the manifest texts below, whose initializers use it:
// constants of one source file are initialized in the order they are defined.
const std::string kHash(64, 'a');

// A table of contents read from a text, to hold the payload's name rule
// against the table's own.
struct TextToc : KOVINSToc {
  // Sets the name into an item line of a small table and asks the table whether it is installed.
  // Both conditions count: the text must load as one table, and the name must be found under the
  // very spelling given.
  bool Takes(const std::string& name) {
    LoadFromText("PRESENT", "KOVINS-PRESENT 1\ntoc GA R1\nitem config " + name + "\n");
    sResetInfoMsg();
    return GetNbToc() == 1 && IsInstalled(name.c_str(), 0) == 1;
  }
};

// A service pack for the main installation "win": two packages, one adding a
// product and a configuration.
const std::string kValid =
    "KOVINS-PAYLOAD 2\n"
    "target main win\n"
    "sp 4 SP4\n"
    "package DesignCore.SP4 DesignCore\n"
    "item config DesignSuite2\n"
    "file win/bin/core.dll 5 " +
    kHash +
    " 755\n"
    "file win/bin/core.res 0 " +
    kHash +
    " 444\n"
    "package Rendering.SP4 Rendering\n"
    "item product Rendering\n"
    "file win/render/r.dll 18446744073709551615 " +
    kHash + " 600\n";

// A hot fix for the SDK, made against its service pack 4.
const std::string kHotFix =
    "KOVINS-PAYLOAD 2\ntarget sdk\nhf 255 HF4_7\nbase 4 SP4\n"
    "package DesignCore.HF4_7 DesignCore\n"
    "file lib/a.so 1 " +
    kHash + " 644\n";

// Changes the first match only, so a pattern that occurs more than once, such as " 5 " with a
// hash, must be meant for its first place. A pattern that is not found fails the test, since the
// unchanged text would otherwise pass for the malformed case it was to become.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// What the streaming reader gives for `text` written to a file: every file
// line, and how its pass ended.
struct Streamed {
  // Starts as a failure, so a result that was never filled in cannot be taken for a pass that
  // reached its end.
  KOVInsManifestReader::Item end = KOVInsManifestReader::kUnreadable;
  KOVInsPayload payload;  // the head, each file under its package
  KOVInsPayloadError error;
  std::string sha256;
  int format = 0;
  KOVInsPayloadBase base;
};

// Runs one whole pass and copies out all that the reader holds, because the reader and its
// temporary tree are gone on return. With checkPaths false the pass skips the comparison of paths
// over the whole list.
Streamed Stream(const std::string& text, bool checkPaths = true) {
  kovtest::TempTree tree;
  tree.Write("payload.manifest", text);
  KOVInsManifestReader reader(tree.Path("payload.manifest"), checkPaths);
  Streamed out;
  EXPECT_EQ(reader.Start(), 0);
  std::vector<std::vector<KOVInsPayloadFile>> files;
  while ((out.end = reader.Next()) == KOVInsManifestReader::kFile) {
    // The head gains packages as the pass goes on, so the lists grow with it before the index is
    // used. A package without files keeps an empty list: when the second of two packages has the
    // first file, the size goes from 0 to 2 and the file lands at index 1.
    files.resize(reader.head().packages.size());
    files[reader.package()].push_back(reader.file());
  }
  // Taken after the loop, when the head has all the packages the pass reached; files never has
  // more entries than it has packages, so the index below stays in range.
  out.payload = reader.head();
  for (std::size_t i = 0; i < files.size(); ++i) out.payload.packages[i].files = files[i];
  out.error = reader.error();
  out.sha256 = reader.sha256();
  out.format = reader.format();
  out.base = reader.base();
  return out;
}

// Hashes the text in memory, as a value to hold against the one the reader computes from the file.
std::string Sha256(const std::string& text) {
  unsigned char digest[KOV_SHA256_SIZE];
  KOVSha256 hash;
  hash.Update(text.data(), text.size());
  EXPECT_EQ(hash.Final(digest), 0);
  return KOVSha256Hex(digest);
}

TEST(PayloadManifestTest, ReadsTheValidFormsIntoValuesAndWritesTheSameBytes) {
  KOVInsPayload payload;
  KOVInsPayloadError error;
  ASSERT_TRUE(KOVInsReadPayload(kValid, &payload, &error)) << error.line << " " << error.reason;
  EXPECT_EQ(payload.target, KOVInsPayload::kMain);
  EXPECT_EQ(payload.install_folder, "win");
  EXPECT_EQ(payload.kind, KOVInsPayload::kServicePack);
  EXPECT_EQ(payload.level, 4);
  EXPECT_EQ(payload.name, "SP4");
  ASSERT_EQ(payload.packages.size(), 2u);
  EXPECT_EQ(payload.packages[0].product, "DesignCore");
  ASSERT_EQ(payload.packages[0].items.size(), 1u);
  EXPECT_EQ(payload.packages[0].items[0].kind, KOVInsPayloadItem::kConfig);
  ASSERT_EQ(payload.packages[0].files.size(), 2u);
  EXPECT_EQ(payload.packages[0].files[1].path, "win/bin/core.res");
  EXPECT_TRUE(payload.packages[0].files[1].read_only);
  EXPECT_EQ(payload.packages[0].files[0].mode, 0755);
  EXPECT_FALSE(payload.packages[0].files[0].read_only);
  EXPECT_EQ(payload.packages[0].files[1].mode, 0444);
  EXPECT_EQ(payload.packages[1].files[0].mode, 0600);
  // The largest 64-bit unsigned value, 2^64 - 1, must come through whole; one more is refused as a
  // bad size in the malformed cases below.
  EXPECT_EQ(payload.packages[1].files[0].size, 18446744073709551615ull);

  // Gathers the edges of what is valid: the highest hot fix level, 255, a base of level 0, a
  // package with no files, a path with UTF-8 letters and the mode 000. The two paths ascend by
  // their bytes, as 'x' is 0x78 and the first byte of the accented letter is 0xC3.
  const std::string sdk_hot_fix =
      "KOVINS-PAYLOAD 2\ntarget sdk\nhf 255 HF4_7\nbase 0 R2026\n"
      "package DesignCore.HF4_7 DesignCore\n"
      "package Empty.HF4_7 Empty\n"
      "file lib/x+y_z-1.so 1 " +
      kHash +
      " 640\n"
      "file lib/\xC3\xA9t\xC3\xA9.txt 2 " +
      kHash + " 000\n";
  for (const std::string& text : {kValid, sdk_hot_fix}) {
    KOVInsPayloadBase base;
    ASSERT_TRUE(KOVInsReadPayload(text, &payload, &base, &error))
        << error.line << " " << error.reason;
    // Equality of the whole text shows that nothing is lost in the values and that the writer has
    // one spelling for them: the order of records, the single blanks and the three digits of a
    // mode.
    EXPECT_EQ(KOVInsWritePayload(payload, base), text);
    // Read from a file a line at a time: the same values, its bytes' hash.
    const Streamed streamed = Stream(text);
    ASSERT_EQ(streamed.end, KOVInsManifestReader::kEnd) << streamed.error.reason;
    EXPECT_EQ(KOVInsWritePayload(streamed.payload, streamed.base), text);
    EXPECT_EQ(streamed.sha256, Sha256(text));
  }
  // One base object serves both reads on purpose: after the hot fix it holds level 0 and a name,
  // and reading the service pack must set the level back to -1 rather than leave the old one.
  // Level 0 is a real base, so it cannot stand for "none".
  KOVInsPayloadBase base;
  ASSERT_TRUE(KOVInsReadPayload(sdk_hot_fix, &payload, &base, &error));
  EXPECT_EQ(base.level, 0);
  EXPECT_EQ(base.name, "R2026");
  ASSERT_TRUE(KOVInsReadPayload(kValid, &payload, &base, &error));
  EXPECT_EQ(base.level, -1);  // a service pack names none
  // The overload without a base still accepts a hot fix that names one. The payload object, filled
  // by the service pack just before, must take on the new target, kind and packages.
  ASSERT_TRUE(KOVInsReadPayload(sdk_hot_fix, &payload, &error));
  EXPECT_EQ(payload.target, KOVInsPayload::kSdk);
  EXPECT_EQ(payload.kind, KOVInsPayload::kHotFix);
  EXPECT_TRUE(payload.packages[0].files.empty());
}

// Each way a manifest can be malformed, refused with its line.
// A manifest of format 1 reads as what it states: each file's read-only
// flag, as the mode 0444 or 0644; a hot fix of it names no base. Written
// again, it is of format 2.
TEST(PayloadManifestTest, ReadsFormatOneForWhatItStates) {
  // Format 1 has a flag where format 2 has a mode, so the three modes of the valid text become rw,
  // ro and rw. What 755 and 600 said is lost: the modes read back are 0644, 0444 and 0644.
  std::string one =
      Replace(Replace(Replace(kValid, "KOVINS-PAYLOAD 2", "KOVINS-PAYLOAD 1"), " 755\n", " rw\n"),
              " 444\n", " ro\n");
  one = Replace(one, " 600\n", " rw\n");
  // The base line has to go as well, since format 1 has none; the one file's mode 644 becomes ro
  // and so reads as 0444.
  const std::string hotfix =
      Replace(Replace(Replace(kHotFix, "KOVINS-PAYLOAD 2", "KOVINS-PAYLOAD 1"), "base 4 SP4\n", ""),
              " 644\n", " ro\n");
  struct Case {
    std::string text;
    std::vector<unsigned> modes;
    // The level expected of the base; -1 means that none was named, which holds for the hot fix
    // too in this format.
    int base;
  } cases[] = {{one, {0644, 0444, 0644}, -1}, {hotfix, {0444}, -1}};
  for (const Case& c : cases) {
    KOVInsPayload payload;
    KOVInsPayloadBase base;
    KOVInsPayloadError error;
    ASSERT_TRUE(KOVInsReadPayload(c.text, &payload, &base, &error)) << error.reason;
    std::vector<unsigned> modes;
    for (const KOVInsPayloadPackage& package : payload.packages) {
      for (const KOVInsPayloadFile& file : package.files) {
        modes.push_back(file.mode);
        // The flag and the mode must tell the same story, whichever of them a caller looks at.
        EXPECT_EQ(file.read_only, file.mode == 0444) << file.path;
      }
    }
    EXPECT_EQ(modes, c.modes) << c.text;
    EXPECT_EQ(base.level, c.base) << c.text;
    const Streamed streamed = Stream(c.text);
    ASSERT_EQ(streamed.end, KOVInsManifestReader::kEnd) << streamed.error.reason;
    // The reader reports the format it met, while the writer called below always begins with the
    // header of format 2.
    EXPECT_EQ(streamed.format, 1);
    EXPECT_EQ(streamed.base.level, -1);
    EXPECT_EQ(KOVInsWritePayload(payload).rfind("KOVINS-PAYLOAD 2\n", 0), 0u);
  }
}

TEST(PayloadManifestTest, RefusesEachMalformedLineWithItsNumber) {
  const std::string file = "file win/bin/core.dll 5 " + kHash + " 644\n";
  struct Case {
    std::string text;
    // 0 where no single line is to blame: an empty text, or one that ends without a package.
    int line;
    const char* reason;  // a part of the reason
  } cases[] = {
      {"", 0, "empty"},
      {Replace(kValid, "KOVINS-PAYLOAD 2", "KOVINS-PAYLOAD 4"), 1, "format 1, 2 or 3"},
      {Replace(kValid, "KOVINS-PAYLOAD 2", "KOVINS-PAYLOAD 02"), 1, "format 1, 2 or 3"},
      {Replace(kValid, "KOVINS-PAYLOAD 2", "KOVINS-PRESENT 1"), 1, "format 1, 2 or 3"},
      {kValid.substr(0, kValid.size() - 1), 10, "no line end"},
      {Replace(kValid, "target main win\n", "target main win\r\n"), 2, "CR"},
      {Replace(kValid, "sp 4 SP4\n", "sp 4 SP4\n\n"), 4, "empty line"},
      {Replace(kValid, "sp 4 SP4\n", "sp 4 SP4\n# note\n"), 4, "unknown record"},
      {Replace(kValid, "sp 4 SP4", "sp  4 SP4"), 3, "one blank"},
      {Replace(kValid, "sp 4 SP4", "sp 4 SP4 "), 3, "one blank"},
      {Replace(kValid, "sp 4", std::string("sp \0", 4) + "4"), 3, "NUL"},
      {Replace(kValid, "target main win", "target main"), 2, "target is"},
      {Replace(kValid, "target main win", "target both"), 2, "target is"},
      {Replace(kValid, "target main win", "sp 4 SP4"), 2, "second line"},
      {Replace(kValid, "target main win", "target main con"), 2, "device"},
      {Replace(kValid, "sp 4 SP4", "hf 4"), 3, "third line"},
      {Replace(kValid, "sp 4 SP4", "xp 4 SP4"), 3, "third line"},
      {Replace(kValid, "sp 4 SP4", "sp 0 SP4"), 3, "bad level"},
      {Replace(kValid, "sp 4 SP4", "sp 04 SP4"), 3, "bad level"},
      {Replace(kValid, "sp 4 SP4", "sp 1000000 SP4"), 3, "bad level"},
      {Replace(kValid, "sp 4 SP4", "sp -4 SP4"), 3, "bad level"},
      {Replace(Replace(kValid, "sp 4 SP4", "hf 256 SP4"), "item config DesignSuite2\n", ""), 3,
       "1 to 255"},
      {Replace(kValid, "sp 4 SP4", "hf 4 SP4\nbase 3 SP3"), 6, "packages only"},
      {Replace(kValid, "package DesignCore.SP4 DesignCore", "package DesignCore.SP4"), 4,
       "package is"},
      {Replace(kValid, "package Rendering.SP4 Rendering", "package SP4 Rendering"), 8, "twice"},
      {Replace(kValid, "item product Rendering", "item product DesignSuite2"), 9, "twice"},
      {Replace(kValid, "item config DesignSuite2", "item component X"), 5, "item is"},
      {Replace(kValid, "item product Rendering\n", "") + "item product Late\n", 10,
       "before its files"},
      {Replace(kValid, "package DesignCore.SP4 DesignCore\n", ""), 4, "before the first package"},
      {"KOVINS-PAYLOAD 2\ntarget sdk\nsp 1 SP1\n", 0, "no package"},
      {kValid + "flie a 1 " + kHash + " 644\n", 11, "unknown record"},
      {Replace(kValid, " 5 " + kHash + " 755", " 5 " + kHash), 6, "file is"},
      {Replace(kValid, " 5 " + kHash, " 05 " + kHash), 6, "bad size"},
      {Replace(kValid, " 5 " + kHash, " 5k " + kHash), 6, "bad size"},
      {Replace(kValid, "18446744073709551615", "18446744073709551616"), 10, "bad size"},
      {Replace(kValid, " 5 " + kHash, " 5 " + std::string(63, 'a')), 6, "SHA-256"},
      {Replace(kValid, " 5 " + kHash, " 5 " + std::string(64, 'A')), 6, "SHA-256"},
      // Modes: three octal digits, no set-user-ID, set-group-ID or sticky bit;
      // format 2 has no ro|rw flag.
      {Replace(kValid, " 755\n", " 4755\n"), 6, "set-user-ID"},
      {Replace(kValid, " 755\n", " 2755\n"), 6, "set-group-ID"},
      {Replace(kValid, " 755\n", " 1777\n"), 6, "sticky"},
      {Replace(kValid, " 755\n", " 0755\n"), 6, "three octal digits"},
      {Replace(kValid, " 755\n", " 75\n"), 6, "three octal digits"},
      {Replace(kValid, " 755\n", " 758\n"), 6, "three octal digits"},
      {Replace(kValid, " 755\n", " -755\n"), 6, "three octal digits"},
      {Replace(kValid, " 755\n", " rw\n"), 6, "bad mode"},
      {Replace(kValid, "KOVINS-PAYLOAD 2", "KOVINS-PAYLOAD 1"), 6, "ro or rw"},
      // A hot fix names its base on the fourth line, in format 2 only.
      {Replace(kHotFix, "base 4 SP4\n", ""), 4, "base <level> <name>"},
      {Replace(kHotFix, "base 4 SP4", "base 4"), 4, "base <level> <name>"},
      {Replace(kHotFix, "base 4 SP4", "base 04 SP4"), 4, "bad base level"},
      {Replace(kHotFix, "base 4 SP4", "base 1000000 SP4"), 4, "bad base level"},
      {Replace(kHotFix, "base 4 SP4", "base 4 SP/4"), 4, "bad base name"},
      {Replace(kHotFix, "base 4 SP4", "base 4 PRESENT"), 4, "bad base name"},
      {Replace(kHotFix, "base 4 SP4\n", "") + "base 4 SP4\n", 4, "base <level> <name>"},
      {Replace(kValid, "sp 4 SP4\n", "sp 4 SP4\nbase 3 SP3\n"), 4, "unknown record"},
      {Replace(kValid, "win/bin/core.res", "win/bin/core.a"), 7, "ascending"},
      {Replace(kValid, "win/bin/core.res", "win/bin/core.dll"), 7, "ascending"},
      {Replace(kValid, "win/render/r.dll", "win/BIN/CORE.DLL"), 10, "twice"},
      {Replace(kValid, "win/render/r.dll", "win/bin/core.dll/x"), 10, "stands where a folder"},
      {Replace(kValid, "win/bin/core.res", "win/bin/core.dll.x") + "package P.SP4 P\n" +
           "file win/bin 1 " + kHash + " 644\n",
       12, "folder of another file"},
      {Replace(kValid, "item config DesignSuite2\n", "") + std::string(4097, 'x') + "\n", 10,
       "4096"},
  };
  for (const Case& c : cases) {
    KOVInsPayload payload;
    KOVInsPayloadError error;
    EXPECT_FALSE(KOVInsReadPayload(c.text, &payload, &error)) << c.text;
    // The line is checked apart from the reason, so a refusal for the right cause but at a later
    // line still fails.
    EXPECT_EQ(error.line, c.line) << c.text << "\n" << error.reason;
    EXPECT_NE(error.reason.find(c.reason), std::string::npos) << c.text << "\n" << error.reason;
    const Streamed streamed = Stream(c.text);
    EXPECT_EQ(streamed.end, KOVInsManifestReader::kMalformed) << c.text;
    EXPECT_EQ(streamed.error.line, error.line) << c.text;
    // The whole reason is compared here, not a part: which reader a caller uses must not change
    // what the user is told.
    EXPECT_EQ(streamed.error.reason, error.reason) << c.text;
  }
}

// Names and paths are one where Windows takes them for one, on every
// platform: Unicode simple case folding, not ASCII's alone, and not full
// folding (ß is no "ss").
TEST(PayloadManifestTest, NamesThatDifferInCaseAloneAreOne) {
  // The two paths go into two packages, because inside one package the ascending order would
  // refuse many of these pairs first. For example, "BIN/Core.DLL" sorts before "bin/core.dll", as
  // 'B' is 0x42 and 'b' is 0x62, and the refusal would say nothing about case.
  struct Case {
    const char* first;
    const char* second;
    bool one;
  } paths[] = {
      {"bin/core.dll", "BIN/Core.DLL", true},
      {"bin/\xC3\x84.dll", "bin/\xC3\xA4.dll", true},          // Ä ä
      {"\xCE\xA3/x", "\xCF\x82/x", true},                      // Σ ς
      {"bin/\xE1\xBA\x9E", "bin/\xC3\x9F", true},              // ẞ ß
      {"bin/\xE2\x84\xAA.dll", "bin/k.dll", true},             // the Kelvin sign, k
      {"bin/\xD0\x96", "bin/\xD0\xB6", true},                  // Ж ж
      {"bin/\xF0\x90\x90\x80", "bin/\xF0\x90\x90\xA8", true},  // Deseret, 4 bytes
      {"bin/\xC3\x9F", "bin/ss", false},                       // ß ss
      {"bin/\xC4\xB1", "bin/i", false},                        // ı i
      {"bin/\xC3\xA4.dll", "bin/a\xCC\x88.dll", false},        // ä, a and a combining mark
  };
  for (const Case& c : paths) {
    const std::string text =
        "KOVINS-PAYLOAD 1\ntarget main win\nsp 4 SP4\npackage A.SP4 A\nfile win/" +
        std::string(c.first) + " 1 " + kHash + " rw\npackage B.SP4 B\nfile win/" + c.second +
        " 1 " + kHash + " rw\n";
    KOVInsPayload payload;
    KOVInsPayloadError error;
    // Pairs that stay two names must be accepted, so a folding that is too wide fails here just as
    // one that is too narrow does.
    EXPECT_EQ(KOVInsReadPayload(text, &payload, &error), !c.one) << c.first << " " << c.second;
    if (c.one) {
      EXPECT_EQ(error.line, 7) << c.second;
      EXPECT_NE(error.reason.find("comes twice"), std::string::npos) << error.reason;
    }
    EXPECT_EQ(Stream(text).end,
              c.one ? KOVInsManifestReader::kMalformed : KOVInsManifestReader::kEnd)
        << c.second;
  }
  // Package, item and table names.
  struct Named {
    std::string text;
    int line;
  } names[] = {
      {Replace(kValid, "package Rendering.SP4 Rendering", "package designcore.sp4 Rendering"), 8},
      {Replace(kValid, "item product Rendering", "item product designsuite2"), 9},
      {Replace(kValid, "item config DesignSuite2", "item config sp4"), 5},
  };
  for (const Named& c : names) {
    KOVInsPayload payload;
    KOVInsPayloadError error;
    EXPECT_FALSE(KOVInsReadPayload(c.text, &payload, &error)) << c.text;
    EXPECT_EQ(error.line, c.line) << error.reason;
    // An exact double is told as "twice"; a clash by case has a reason of its own, so the user can
    // see why two different spellings collide.
    EXPECT_NE(error.reason.find("differs in case alone"), std::string::npos) << error.reason;
  }
}

// A manifest of many pieces: lines that span the reader's buffer, and the
// checks over the whole list still made with their lines, by both readers;
// a pass without those checks leaves them to the pass that made them.
TEST(PayloadManifestTest, ReadsAManifestOfManyPiecesAsTheWholeText) {
  std::string text = "KOVINS-PAYLOAD 2\ntarget main win\nsp 4 SP4\npackage P.SP4 P\n";
  // With 200 letters in the folder's name a file line comes to 288 bytes, so 2000 of them make
  // 576,000 bytes, while a single line stays well below the limit of 4096.
  const std::string folder = "win/" + std::string(200, 'f') + "/";
  for (int i = 0; i < 2000; ++i) {
    text += "file " + folder + std::to_string(100000 + i) + " 1 " + kHash + " 644\n";
  }
  struct Case {
    std::string text;
    bool checkPaths;
    int line;  // of the refusal; 0 when sound
    const char* reason;
  } cases[] = {
      {text, true, 0, ""},
      {text + "package Q.SP4 Q\nfile " + folder + "100007 1 " + kHash + " 644\n", true, 2006,
       "comes twice"},
      {text + "package Q.SP4 Q\nfile " + folder + "100007/x 1 " + kHash + " 644\n", true, 2006,
       "stands where a folder must"},
      {text + "package Q.SP4 Q\nfile " + folder.substr(0, folder.size() - 1) + " 1 " + kHash +
           " 644\n",
       true, 2006, "folder of another file"},
      {text + "package Q.SP4 Q\nfile " + folder + "100007 1 " + kHash + " 644\n", false, 0, ""},
      {text + "file " + folder + "2" + std::string(4096, 'x') + " 1 " + kHash + " 644\n", true,
       2005, "4096"},
  };
  for (const Case& c : cases) {
    const Streamed streamed = Stream(c.text, c.checkPaths);
    if (c.line == 0) {
      ASSERT_EQ(streamed.end, KOVInsManifestReader::kEnd) << streamed.error.reason;
      EXPECT_EQ(KOVInsWritePayload(streamed.payload), c.text);
      EXPECT_EQ(streamed.sha256, Sha256(c.text));
      continue;
    }
    // The whole-text reader has no switch for the path checks, so it is asked only about the cases
    // that must be refused, all of which have the check on.
    KOVInsPayload payload;
    KOVInsPayloadError error;
    EXPECT_FALSE(KOVInsReadPayload(c.text, &payload, &error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(streamed.end, KOVInsManifestReader::kMalformed);
    EXPECT_EQ(streamed.error.line, c.line);
    EXPECT_NE(streamed.error.reason.find(c.reason), std::string::npos) << streamed.error.reason;
  }
}

// A file system whose one file claims 4 KiB and reads endless bytes: how
// many it gave away.
class Endless : public KOVFileSystemWrapper {
 public:
  explicit Endless(std::string path)
      : KOVFileSystemWrapper(KOVFileSystem::Default()), path_(std::move(path)) {}
  // Claims a small size for the one path, so a bound that trusted the size alone would let the
  // file through. Other paths go to the default file system.
  int Stat(const char* path, KOVFileInfo* info) override {
    if (path_ != path) return KOVFileSystemWrapper::Stat(path, info);
    *info = KOVFileInfo();
    info->exists = true;
    info->size = 4096;
    return 0;
  }
  int OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) override {
    if (path_ != path) return KOVFileSystemWrapper::OpenRead(path, file);
    // The reader's caller owns the new object, which keeps a pointer to this object's counter; the
    // Endless must therefore outlive any file opened through it.
    file->reset(new Bytes(&given));
    return 0;
  }
  std::uint64_t given = 0;

 private:
  struct Bytes : KOVReadFile {
    explicit Bytes(std::uint64_t* given) : given_(given) {}
    long long Read(char* buffer, std::size_t n, int*) override {
      // Fills whatever is asked for and never returns 0, so the file has no end and the reading
      // stops only by the caller's own bound. The count goes up by the size asked, which makes the
      // total exact.
      std::memset(buffer, 'x', n);
      *given_ += n;
      return static_cast<long long>(n);
    }
    std::uint64_t* given_;
  };
  std::string path_;
};

// The bytes come first, bounded: Hash reads a manifest as bytes and parses
// none of them; a manifest over the bound is refused by the size it claims
// (a sparse file, unread) and by the bytes read (a file that claims less);
// a pass after the hash must read the very bytes hashed.
TEST(PayloadManifestTest, HashReadsTheBytesBoundedAndPassesReadTheSameBytes) {
  kovtest::TempTree tree;
  const std::string path = tree.Path("payload.manifest");
  tree.Write("payload.manifest", "not a manifest\n");
  {
    KOVInsManifestReader reader(path, true);
    // No digest exists before Hash has succeeded; a null pointer tells that apart from a digest of
    // any value.
    EXPECT_EQ(reader.digest(), nullptr);
    ASSERT_EQ(reader.Hash(), 0) << reader.error().reason;
    EXPECT_EQ(reader.sha256(), Sha256("not a manifest\n"));
    ASSERT_NE(reader.digest(), nullptr);
    EXPECT_EQ(KOVSha256Hex(reader.digest()), reader.sha256());
  }
  {
    tree.Write("payload.manifest", kValid);
    KOVInsManifestReader reader(path, true);
    ASSERT_EQ(reader.Hash(), 0);
    ASSERT_EQ(reader.Start(), 0);
    while (reader.Next() == KOVInsManifestReader::kFile) {
    }
    // The loop has already taken the item that ended the pass; asking again must give the same end
    // rather than start over or fail.
    EXPECT_EQ(reader.Next(), KOVInsManifestReader::kEnd);
    // Changing 444 to 644 keeps the length and leaves a valid manifest, so neither the size nor
    // the parsing can tell the difference. The second pass must notice it by holding the hash of
    // what it read against the one Hash kept, which stays in force across Start.
    tree.Write("payload.manifest", Replace(kValid, " 444\n", " 644\n"));
    ASSERT_EQ(reader.Start(), 0);
    while (reader.Next() == KOVInsManifestReader::kFile) {
    }
    EXPECT_EQ(reader.Next(), KOVInsManifestReader::kChanged);
    EXPECT_NE(reader.error().reason.find("changed while it was read"), std::string::npos);
  }
  {
    // 10 GiB, over the bound of 1 GiB; the shift is done in uintmax_t because the product does not
    // fit in a 32-bit int. The manifest's own lines stay at the front and the added part reads as
    // zero bytes.
    std::filesystem::resize_file(path, std::uintmax_t(10) << 30);  // sparse
    KOVInsManifestReader reader(path, true);
    EXPECT_EQ(reader.Hash(), EFBIG);
    EXPECT_EQ(reader.error().reason, path + " is over 1 GiB, larger than any manifest");
    EXPECT_EQ(reader.digest(), nullptr);
    // A failed Hash does not bar a pass. The manifest's lines still read well, then the zeros form
    // a line without an end, which is refused at the length limit instead of being gathered in
    // memory.
    ASSERT_EQ(reader.Start(), 0);  // a pass stops at the first line too long
    KOVInsManifestReader::Item item;
    while ((item = reader.Next()) == KOVInsManifestReader::kFile) {
    }
    EXPECT_EQ(item, KOVInsManifestReader::kMalformed);
    EXPECT_NE(reader.error().reason.find("4096"), std::string::npos) << reader.error().reason;
  }
  {
    // The order of these three matters: the reader is destroyed first, then the scope that
    // installs the file system, and last the file system both made use of.
    Endless endless(path);
    kovtest::ScopedFileSystem scoped(&endless);
    KOVInsManifestReader reader(path, true);
    EXPECT_EQ(reader.Hash(), EFBIG);
    // One byte past the bound is enough to know that the file is too long, and no more than that
    // may be read: a manifest of just the permitted size has to be told from a longer one.
    EXPECT_EQ(endless.given, KOVINS_MANIFEST_MAX_BYTES + 1);
  }
}

// Every name the manifest carries follows the table's name rule; a name the
// control folder gives its own files is refused too.
TEST(PayloadManifestTest, NamesFollowTheTablesRuleAndNeverNameAControlFile) {
  // Two answers for a name, as the manifest is stricter than the table: "PRESENT" or "X.temp"
  // could be an item of the table but would clash with files of the control folder, in any case of
  // letters. No name here is good for a manifest and refused by the table. The length limit is
  // shared: 255 bytes pass, 256 do not.
  struct Case {
    std::string name;
    bool table;    // the table of contents takes it
    bool payload;  // a manifest takes it
  } cases[] = {
      {"SP4", true, true},
      {"a.b_c+d-9", true, true},
      {std::string(255, 'n'), true, true},
      {std::string(256, 'n'), false, false},
      {"", false, false},
      {".hidden", false, false},
      {"a/b", false, false},
      {"..", false, false},
      {"a b", false, false},
      {"caf\xC3\xA9", false, false},
      {"PRESENT", true, false},
      {"present", true, false},
      {"SPK.list", true, false},
      {"DesignCore.toc", true, false},
      {"X.beforeSPK", true, false},
      {"X.temp", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KOVInsPayloadNameError(c.name) == nullptr, c.payload) << c.name;
    // Blanks and slashes would make another line of the table, not a name.
    if (c.name.find_first_of(" /") != std::string::npos || c.name.empty()) continue;
    // A new table for each name, as Takes counts the tables loaded and expects one.
    TextToc toc;
    EXPECT_EQ(toc.Takes(c.name), c.table) << c.name;
  }
}

// What no path may be, whatever its target.
TEST(PayloadManifestTest, PathsStayInsideTheInstallationAndAwayFromItsOwnFiles) {
  // The same paths are put to both kinds of target. The main installation takes paths below its
  // folder only, so "win" itself and "win2/a" are refused; the SDK has no such folder, and
  // "win/control" is an ordinary path there.
  KOVInsPayload main;
  main.target = KOVInsPayload::kMain;
  main.install_folder = "win";
  KOVInsPayload sdk;
  sdk.target = KOVInsPayload::kSdk;
  // The reserved names count at the root of the target alone: "win/control/PRESENT" is refused for
  // main and fine for the SDK, "control/x" is refused for both, and "win/sub/control/x" passes.
  // Suffixes such as ".TEMP" are refused in either. A step may have 255 bytes and a whole path
  // 1000: the longest accepted one is 4 + 3 * 251 + 243 = 1000, and one more letter is refused.
  struct Case {
    std::string path;
    bool main_ok;
    bool sdk_ok;
  } cases[] = {
      {"win/bin/a.dll", true, true},
      {"bin/a.dll", false, true},
      {"win", false, true},
      {"win/a", true, true},
      {"win2/a", false, true},
      {"wi/a", false, true},
      {"/win/a", false, false},
      {"win//a", false, false},
      {"win/a/", false, false},
      {"win/../a", false, false},
      {"win/./a", false, false},
      {"win/a\\b", false, false},
      {"C:/a", false, false},
      {"win/a:stream", false, false},
      {"win/a b", false, false},
      {"win/a\tb", false, false},
      {"win/a.", false, false},
      {"win/NUL", false, false},
      {"win/com1.txt", false, false},
      {"win/com10.txt", true, true},
      {"win/a\x80", false, false},
      {"win/\xC0\xAF", false, false},
      {"win/control/PRESENT", false, true},
      {"win/Control/x", false, true},
      {"control/x", false, false},
      {"win/control", false, true},
      {"win/LevelSPK.txt", false, true},
      {"LevelHFX.txt", false, false},
      {"InstallZEB2_SPK.log", false, false},
      {"win/sub/LevelSPK.txt", true, true},
      {"win/sub/control/x", true, true},
      {"win/a.dll.beforeSPK", false, false},
      {"win/a.dll.TEMP", false, false},
      {"win/" + std::string(255, 'x'), true, true},
      {"win/" + std::string(256, 'x'), false, false},
      {"win/" + std::string(250, 'x') + "/" + std::string(250, 'x') + "/" + std::string(250, 'x') +
           "/" + std::string(243, 'x'),
       true, true},
      {"win/" + std::string(250, 'x') + "/" + std::string(250, 'x') + "/" + std::string(250, 'x') +
           "/" + std::string(244, 'x'),
       false, false},
  };
  for (const Case& c : cases) {
    // A null result means the path is accepted; otherwise the function returns a reason.
    EXPECT_EQ(KOVInsPayloadPathError(c.path, main) == nullptr, c.main_ok) << c.path;
    EXPECT_EQ(KOVInsPayloadPathError(c.path, sdk) == nullptr, c.sdk_ok) << c.path;
  }
}

}  // namespace
