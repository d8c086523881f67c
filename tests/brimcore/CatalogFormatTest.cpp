/*
 * Checks the catalog text format from two sides: Validate, which lists the malformed lines of a
 * text, and lookups in a catalog file written to a temporary folder, which show what a loaded
 * catalog answers. One table of bad lines serves both, first a line at a time, then all together
 * in one file. A lookup that finds no message gives "<empty>".
 */
#include <gtest/gtest.h>

#include <string>

#include "CatalogTestSupport.h"
#include "KOVMsgCatalog.h"
#include "TempTree.h"

namespace {

using kovtest::CatalogText;

struct BadLine {
  const char* what;
  std::string line;
  const char* reason;  // a part of the reason given
};

// A literal is split after a hex escape when the next letter, such as 'a', would be taken as a
// further digit. The bad byte E7 is at column 12: seven characters up to the opening quote, four
// of "Fran", then the byte. The NUL line gives its length, 12, because a plain literal would end
// at the NUL.
std::vector<BadLine> BadLines() {
  return {
      {"no key", "= \"text\";", "no key"},
      {"a blank key", "  \t = \"text\";", "no key"},
      {"a key of other characters",
       "Fran\xC3\xA7"
       "ais = \"x\";",
       "not allowed"},
      {"a key with a dash", "Check-DLLs = \"x\";", "not allowed"},
      {"no '='", "Key \"text\";", "no '='"},
      {"a key alone", "Key", "no '='"},
      {"no opening quote", "Key = text;", "no opening quote"},
      {"no closing quote", "Key = \"text;", "no closing quote"},
      {"an escaped closing quote", "Key = \"text\\\";", "no closing quote"},
      {"a backslash at the end", "Key = \"text\\", "'\\'"},
      {"an unknown escape", "Key = \"C:\\temp\\x\";", "unknown escape \\x"},
      {"text after the entry", "Key = \"a\" \"b\";", "after the closing quote"},
      {"invalid UTF-8",
       "Key = \"Fran\xE7"
       "ais\";",
       "invalid UTF-8 at column 12"},
      {"an overlong form", "Key = \"\xC0\xAF\";", "invalid UTF-8"},
      {"a surrogate", "Key = \"\xED\xA0\x80\";", "invalid UTF-8"},
      {"a NUL", std::string("Key = \"a\0b\";", 12), "NUL"},
      {"a line over 64 KiB", "Key = \"" + std::string(65536, 'x') + "\";", "64 KiB"},
      {"a duplicate key", "Good = \"again\";", "line 1"},
  };
}

TEST(CatalogFormat, ValidateNamesEachMalformedLineWithItsNumber) {
  for (const BadLine& bad : BadLines()) {
    const std::string text = "Good = \"first\";\n" + bad.line + "\nLast = \"y\";\n";
    const auto problems = KOVMsgCatalog::Validate(text);
    ASSERT_EQ(problems.size(), 1u) << bad.what;
    EXPECT_EQ(problems[0].line, 2) << bad.what;
    EXPECT_NE(problems[0].reason.find(bad.reason), std::string::npos)
        << bad.what << ": " << problems[0].reason;
  }
}

TEST(CatalogFormat, MalformedLinesArePassedOverAndTheRestLoads) {
  kovtest::TempTree tree;
  std::string text = "Good = \"first\";\n";
  int n = 0;
  for (const BadLine& bad : BadLines()) {
    text += bad.line + "\n";
    // A good entry follows each bad line, so a fault that swallowed the next line would show as a
    // missing After entry.
    text += "After" + std::to_string(n++) + " = \"ok\";\n";
  }
  // The longest line read, and an endless last line without a line end.
  text += "Longest = \"" + std::string(65536 - 13, 'y') + "\";\n";
  text += "Endless = \"" + std::string(200000, 'z');
  tree.Write("Cat.msg", text);
  kovtest::ScopedEnv path("KOVMsgCatalogPath", tree.root().c_str());
  kovtest::ScopedLocale locale("C");

  // The one problem more than the table has is the Endless line.
  EXPECT_EQ(KOVMsgCatalog::Validate(text).size(), BadLines().size() + 1);
  EXPECT_EQ(CatalogText("Cat", "Good"), "first");
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(CatalogText("Cat", ("After" + std::to_string(i)).c_str()), "ok")
        << BadLines()[i].what;
  }
  // The 13 are the 11 characters up to the opening quote and the 2 after the text, so the line is
  // exactly 65536 bytes long and still accepted.
  EXPECT_EQ(CatalogText("Cat", "Longest").size(), 65536u - 13);
  // Many bad lines use this key, and none may leave a part of its text behind.
  EXPECT_EQ(CatalogText("Cat", "Key"), "<empty>");
  EXPECT_EQ(CatalogText("Cat", "Check-DLLs"), "<empty>");
  EXPECT_EQ(CatalogText("Cat", "Endless"), "<empty>");
}

TEST(CatalogFormat, EntriesEscapesAndLayout) {
  struct Case {
    const char* line;
    const char* key;
    const char* text;  // null: no message
  } cases[] = {
      {"A = \"plain\";", "A", "plain"},
      {"B=\"no blanks\"", "B", "no blanks"},  // the ';' may be left out
      {"  \tC \t=\t \"blanks around\" ; ", "C", "blanks around"},
      {"D = \"a\\nb\\tc\\\"d\\\\e\";", "D", "a\nb\tc\"d\\e"},
      {"E = \"\\\\n stays a backslash and n\";", "E", "\\n stays a backslash and n"},
      {"F = \"{1} : {2} \\n\";", "F", "{1} : {2} \n"},
      {"G.H_9.x = \"dots and digits\";", "G.H_9.x", "dots and digits"},
      {"I = \"Fran\xC3\xA7"
       "ais \xE6\x97\xA5\xF0\x9F\x98\x80\";",
       "I",
       "Fran\xC3\xA7"
       "ais \xE6\x97\xA5\xF0\x9F\x98\x80"},
      {"J = \"quote ; and # inside\";", "J", "quote ; and # inside"},
      {"K = \"\";", "K", nullptr},  // a translator's blank: no message
      {"# L = \"a comment\";", "L", nullptr},
      {"   # M = \"an indented comment\";", "M", nullptr},
      {"CRLF = \"line end dropped\";\r", "CRLF", "line end dropped"},
      {"Case = \"keys keep their case\";", "case", nullptr},
  };
  kovtest::TempTree tree;
  // The byte-order mark is a literal of its own, since the F of First would be read as a hex
  // digit.
  std::string text =
      "\xEF\xBB\xBF"
      "First = \"after a byte-order mark\";\n\n   \n";
  for (const Case& c : cases) text += std::string(c.line) + "\n";
  tree.Write("Cat.msg", text);
  kovtest::ScopedEnv path("KOVMsgCatalogPath", tree.root().c_str());
  kovtest::ScopedLocale locale("C");

  // Comments, blank lines, an empty text and a missing ';' are no problems.
  EXPECT_TRUE(KOVMsgCatalog::Validate(text).empty());
  EXPECT_EQ(CatalogText("Cat", "First"), "after a byte-order mark");
  for (const Case& c : cases) {
    EXPECT_EQ(CatalogText("Cat", c.key), c.text ? c.text : "<empty>") << c.line;
  }
}

TEST(CatalogFormat, TheFirstEntryOfAKeyHolds) {
  kovtest::TempTree tree;
  tree.Write("Cat.msg", "Key = \"first\";\nKey = \"second\";\nEmpty = \"\";\nEmpty = \"late\";\n");
  kovtest::ScopedEnv path("KOVMsgCatalogPath", tree.root().c_str());
  kovtest::ScopedLocale locale("C");
  EXPECT_EQ(CatalogText("Cat", "Key"), "first");
  // An empty first entry holds its key too: the later text does not replace it.
  EXPECT_EQ(CatalogText("Cat", "Empty"), "<empty>");
}

TEST(CatalogFormat, AnEmptyFileIsACatalogWithoutMessages) {
  kovtest::TempTree tree;
  tree.Write("Cat.msg", "");
  kovtest::ScopedEnv path("KOVMsgCatalogPath", tree.root().c_str());
  kovtest::ScopedLocale locale("C");
  // The catalog itself loads; only the message is absent.
  EXPECT_EQ(CatalogText("Cat", "Key"), "<empty>");
  EXPECT_TRUE(KOVMsgCatalog::Validate("").empty());
}

}  // namespace
