// The requirements file: what it accepts, what it refuses and why, and where
// the requirements in force come from.
#include <gtest/gtest.h>

#include <string>

#include "Requirements.h"
#include "TempTree.h"

namespace {

using Requirements = KOVDumpConfig::Requirements;

// Puts the requirements into one string, so that a single comparison also catches a value that
// should not be there. Libraries keep their stored order and duplicates; source and error are left
// out and checked separately.
std::string Describe(const Requirements& r) {
  std::string text = "memory=" + std::to_string(r.memory) + " os=" + r.os + " arch=" + r.arch;
  for (const auto& lib : r.libraries) text += " lib=" + lib.name + ":" + lib.version;
  return text;
}

TEST(Requirements, GoodFilesGiveTheirRecordsInFileOrder) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"KOVINS-PREREQ 1\n", "memory=0 os= arch="},
      {"KOVINS-PREREQ 1\nmemory 1073741824\nlibrary libstdc++.so.6 6.0.28\n"
       "library ddraw.dll 5.3.2600\nos 5.10\narch x86_64\n",
       "memory=1073741824 os=5.10 arch=x86_64 lib=libstdc++.so.6:6.0.28 lib=ddraw.dll:5.3.2600"},
      // Comments, blank lines, tabs, CR LF, no final line end, comments first.
      {"# product requirements\r\n\r\nKOVINS-PREREQ\t1\r\n  # memory\r\n\tmemory   "
       "18446744073709551615\r\nlibrary z.dll 1",
       "memory=18446744073709551615 os= arch= lib=z.dll:1"},
      {"KOVINS-PREREQ 1\nlibrary b.so 2\nlibrary a.so 1\nlibrary b.so 3\n",
       "memory=0 os= arch= lib=b.so:2 lib=a.so:1 lib=b.so:3"},
  };
  for (const Case& c : cases) {
    Requirements r;
    ASSERT_TRUE(KOVParseRequirements(c.text, &r)) << c.text << "\n" << r.error;
    EXPECT_EQ("", r.error) << c.text;
    EXPECT_EQ(c.expected, Describe(r)) << c.text;
  }
}

TEST(Requirements, BadFilesAreRefusedWithTheLineAndNothingRequired) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "line 1: not a requirements file"},
      {"# only a comment\n", "line 1: not a requirements file"},
      {"memory 1\n", "line 1: not a requirements file"},
      {"KOVINS-PREREQ 2\nmemory 1\n", "line 1: unsupported format"},
      {"KOVINS-PREREQ\n", "line 1: unsupported format"},
      {"KOVINS-PREREQ 1\nmemory\n", "line 2: a memory record takes one amount"},
      {"KOVINS-PREREQ 1\nmemory 1 GiB\n", "line 2: a memory record takes one amount"},
      {"KOVINS-PREREQ 1\nmemory 1G\n", "line 2: bad memory amount '1G'"},
      {"KOVINS-PREREQ 1\nmemory -1\n", "line 2: bad memory amount"},
      {"KOVINS-PREREQ 1\nmemory 18446744073709551616\n", "line 2: bad memory amount"},
      {"KOVINS-PREREQ 1\nmemory 1\n\nmemory 2\n", "line 4: a second memory record"},
      {"KOVINS-PREREQ 1\nlibrary libc.so.6\n", "line 2: a library record takes"},
      {"KOVINS-PREREQ 1\nlibrary ../evil.so 1\n", "line 2: bad library name '../evil.so'"},
      {"KOVINS-PREREQ 1\nlibrary /tmp/x.so 1\n", "line 2: bad library name"},
      {"KOVINS-PREREQ 1\nlibrary C:x.dll 1\n", "line 2: bad library name"},
      {"KOVINS-PREREQ 1\nlibrary sub\\x.dll 1\n", "line 2: bad library name"},
      {"KOVINS-PREREQ 1\nlibrary .. 1\n", "line 2: bad library name"},
      {"KOVINS-PREREQ 1\nlibrary x.so 1..2\n", "line 2: bad version '1..2'"},
      {"KOVINS-PREREQ 1\nlibrary x.so 1.2.\n", "line 2: bad version"},
      {"KOVINS-PREREQ 1\nlibrary x.so v1\n", "line 2: bad version"},
      {"KOVINS-PREREQ 1\nos 5.10-rc1\n", "line 2: bad version"},
      {"KOVINS-PREREQ 1\nos 5\nos 6\n", "line 3: a second os record"},
      {"KOVINS-PREREQ 1\narch x86/64\n", "line 2: bad architecture"},
      {"KOVINS-PREREQ 1\narch x86_64\narch arm64\n", "line 3: a second arch record"},
      {"KOVINS-PREREQ 1\ndisk 10\n", "line 2: unknown record 'disk'"},
      {"KOVINS-PREREQ 1\nKOVINS-PREREQ 1\n", "line 2: unknown record"},
      {"KOVINS-PREREQ 1\nmemory 1 # one byte\n", "line 2: a memory record takes one amount"},
  };
  for (const Case& c : cases) {
    Requirements r;
    // The parser must leave source alone even when it fails, since this field tells where the text
    // came from and the parser sees only the text.
    r.source = "kept";
    EXPECT_FALSE(KOVParseRequirements(c.text, &r)) << c.text;
    EXPECT_EQ(0u, r.error.find(c.error)) << c.text << "\n" << r.error;
    // Records read before the bad line are dropped too. With "os 5" then "os 6", the 5 was good,
    // yet os ends up empty, so a caller cannot act on half a file.
    EXPECT_EQ("memory=0 os= arch=", Describe(r)) << c.text;
    EXPECT_EQ("kept", r.source) << c.text;
  }
  Requirements r;
  // The length is given because a string built from a plain literal would end at the NUL. The
  // header line takes 16 characters, "os 5" 4, the NUL and the line end 2, which makes 22.
  EXPECT_FALSE(KOVParseRequirements(std::string("KOVINS-PREREQ 1\nos 5\0\n", 22), &r));
  EXPECT_EQ("line 2: a NUL byte", r.error);
  // The comment line is 2 + 4096 = 4098 characters long, so the limit holds for comments as well.
  // The reused r also shows that a new failure replaces the old error text.
  EXPECT_FALSE(KOVParseRequirements("KOVINS-PREREQ 1\n# " + std::string(4096, 'x') + "\n", &r));
  EXPECT_EQ("line 2: a line over 4096 characters", r.error);
}

// The built-in text goes through the same parser as a file, so a typing error in it would show
// here. 1073741824 bytes is 1 GiB; a change of the default amount has to be made here as well.
TEST(Requirements, BuiltInDefaultsParseAndRequireSomething) {
  Requirements r;
  ASSERT_TRUE(KOVParseRequirements(KOVDefaultRequirementsText(), &r)) << r.error;
  EXPECT_EQ(1073741824u, r.memory);
  EXPECT_FALSE(r.libraries.empty());
  EXPECT_FALSE(r.os.empty());
}

// Covers the choice of source: an unset or empty variable gives the defaults, while a named file
// is used alone. A file that fails to load does not fall back to the defaults; it gives an error
// and no requirements, so callers have to look at error before they take an empty set as met.
TEST(Requirements, LoadedFromKOVPrereqFileOrTheDefaults) {
  kovtest::TempTree tree;
  tree.Write("good.txt", "KOVINS-PREREQ 1\nmemory 7\n");
  tree.Write("bad.txt", "KOVINS-PREREQ 1\nmemory seven\n");
  tree.MakeFolder("folder.txt");
  Requirements defaults;
  KOVParseRequirements(KOVDefaultRequirementsText(), &defaults);

  {
    kovtest::ScopedEnv unset("KOVPrereqFile", nullptr);
    Requirements r = KOVLoadRequirements();
    // An empty source marks the built-in defaults; a loaded file leaves its path there.
    EXPECT_EQ("", r.source);
    EXPECT_EQ("", r.error);
    EXPECT_EQ(Describe(defaults), Describe(r));
  }
  {
    kovtest::ScopedEnv empty("KOVPrereqFile", "");
    EXPECT_EQ(Describe(defaults), Describe(KOVLoadRequirements()));
  }
  {
    kovtest::ScopedEnv good("KOVPrereqFile", tree.Path("good.txt").c_str());
    Requirements r = KOVLoadRequirements();
    EXPECT_EQ(tree.Path("good.txt"), r.source);
    EXPECT_EQ("", r.error);
    EXPECT_EQ("memory=7 os= arch=", Describe(r));  // the defaults replaced as a whole
  }
  struct Case {
    const char* file;
    const char* error;
  } cases[] = {
      {"bad.txt", ", line 2: bad memory amount 'seven'"},
      {"missing.txt", "cannot read the requirements file "},
      {"folder.txt", "cannot read the requirements file "},
  };
  for (const Case& c : cases) {
    std::string path = tree.Path(c.file);
    kovtest::ScopedEnv file("KOVPrereqFile", path.c_str());
    Requirements r = KOVLoadRequirements();
    EXPECT_NE(std::string::npos, r.error.find(c.error)) << c.file << ": " << r.error;
    EXPECT_NE(std::string::npos, r.error.find(path)) << c.file << ": " << r.error;
    EXPECT_EQ("memory=0 os= arch=", Describe(r)) << c.file;
  }
}

}  // namespace
