/*
 * Checks which text KOVInsMsg answers for a catalog, a key and a default text, and how parameters
 * are put into it. The fixture writes a small catalog folder of its own and points
 * KOVMsgCatalogPath and KOVLanguage at known values, so the settings of the machine do not decide
 * the result. The tests go through Msg, which turns the answer into a std::string.
 */
#include "KOVInsMsg.h"

#include <gtest/gtest.h>

#include <string>

#include "TempTree.h"

namespace {

using kovtest::ScopedEnv;

// A catalog folder with "Msgs" (a text with parameters, a translator's blank)
// and "Dir", a folder in the place of a catalog file.
class KOVInsMsgTest : public ::testing::Test {
 protected:
  KOVInsMsgTest()
      : path_("KOVMsgCatalogPath", tree_.root().c_str()), language_("KOVLanguage", "C") {
    // The doubled backslash leaves a backslash and an n in the file. The catalog turns them into a
    // line end, as the first row of the lookup expects.
    tree_.Write("Msgs.msg",
                "Open = \"Cannot open file {1} : {2}\\n\";\n"
                "Fixed = \"Fixed text %d %s\";\n"
                "Blank = \"\";\n");
    tree_.MakeFolder("Dir.msg");
  }
  std::string Msg(const char* catalog, const char* key, const char* defaultText,
                  KOVUnicodeString* params = nullptr, int count = 0) {
    // The std::string is made before the temporary message is destroyed, so no pointer into it
    // gets out.
    return KOVInsMsg(catalog, key, defaultText, params, count).CastToCharPtr();
  }

  // Must stay before path_: members are constructed in the order of declaration, and path_ takes
  // its value from this folder.
  kovtest::TempTree tree_;
  ScopedEnv path_;
  ScopedEnv language_;
};

TEST_F(KOVInsMsgTest, EachRowOfTheLookup) {
  KOVUnicodeString params[] = {"/opt/kov/control/SPK.list", "No such file or directory"};
  // The fallback texts tell the causes apart. A loaded catalog without a usable text or default
  // answers "No default message " with a trailing blank, a catalog not found the same without the
  // blank, and an unreadable one "No message", even when a default is given.
  struct Case {
    const char* row;
    const char* catalog;
    const char* key;
    const char* defaultText;
    const char* expected;
  } cases[] = {
      {"loaded, message", "Msgs", "Open", "the default",
       "Cannot open file /opt/kov/control/SPK.list : No such file or directory\n"},
      {"loaded, no message, default", "Msgs", "Absent", "French", "French"},
      {"loaded, blank message, default", "Msgs", "Blank", "French", "French"},
      {"loaded, no message, no default", "Msgs", "Absent", "", "No default message "},
      {"loaded, blank message, no default", "Msgs", "Blank", "", "No default message "},
      {"not found, default", "Missing", "Open", "Network not found\n", "Network not found\n"},
      {"not found, no default", "Missing", "Open", "", "No default message"},
      {"unsafe name: not found", "../Msgs", "Open", "", "No default message"},
      {"unreadable, default", "Dir", "Open", "Network not found\n", "No message"},
      {"unreadable, no default", "Dir", "Open", "", "No message"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Msg(c.catalog, c.key, c.defaultText, params, 2), c.expected) << c.row;
  }
}

TEST_F(KOVInsMsgTest, TheCountDecidesWhichParametersGoIn) {
  KOVUnicodeString params[] = {"/x", "Permission denied"};
  struct Case {
    int count;
    const char* expected;
  } cases[] = {
      {2, "Cannot open file /x : Permission denied\n"},
      {1, "Cannot open file /x : {2}\n"},  // the array is not read past the count
      {0, "Cannot open file {1} : {2}\n"},
      {-3, "Cannot open file {1} : {2}\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Msg("Msgs", "Open", "", params, c.count), c.expected) << c.count;
  }
  // A null array counts as no parameters, whatever the count says.
  EXPECT_EQ(Msg("Msgs", "Open", "", nullptr, 2), "Cannot open file {1} : {2}\n");
}

TEST_F(KOVInsMsgTest, TextsAreReturnedAsTheyStand) {
  KOVUnicodeString params[] = {"42"};
  // A default text is never formatted, nor is a catalog text without placeholders.
  EXPECT_EQ(Msg("Msgs", "Absent", "Network error = %d %s {1}\n", params, 1),
            "Network error = %d %s {1}\n");
  // Placeholders are numbers in braces, so "%d" and "%s" in a catalog text are ordinary
  // characters.
  EXPECT_EQ(Msg("Msgs", "Fixed", "", params, 1), "Fixed text %d %s");
}

}  // namespace
