/*
 * Finds out which message file a catalog name leads to, by giving the files texts that name their
 * own folder and comparing the text that comes back. A test writes its files first, then sets
 * KOVMsgCatalogPath and the locale variables, and only then loads, because a load goes by the
 * environment of that moment. CatalogText turns load result and text into one string, so "<load
 * 0>" means nothing was found and "<load -1>" that the search met something it could not read or
 * look at. The second fixture works in the installed catalog folder, which counts only while the
 * variable is unset or empty.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CatalogTestSupport.h"
#include "FaultFileSystem.h"
#include "KOVMsgCatalog.h"
#include "ScopedFileSystem.h"
#include "TempTree.h"

namespace {

using kovtest::CatalogText;
using kovtest::ScopedEnv;
using kovtest::ScopedLocale;

// Two search folders; each catalog file says where it lies.
class CatalogLookup : public ::testing::Test {
 protected:
  // A has fr and de, B has only it. With this difference a result shows whether the language or
  // the order of the folders decided.
  void SetUp() override {
    for (const char* where : {"A", "A/fr", "A/de", "B", "B/it"}) {
      tree_.Write(std::string(where) + "/Cat.msg", std::string("Where = \"") + where + "\";\n");
    }
  }
  // The separator is added only once the list holds text: {"", "", "A", ""} gives the path of A
  // followed by a single ";".
  std::string Folders(std::initializer_list<const char*> folders) const {
    std::string list;
    for (const char* f : folders) list += (list.empty() ? "" : ";") + Folder(f);
    return list;
  }
  // An empty name stays empty instead of turning into the root of the tree, so a list can hold an
  // entry without a folder.
  std::string Folder(const char* f) const { return *f ? tree_.Path(f) : std::string(); }

  kovtest::TempTree tree_;
};

// The language is tried inside one folder before the search moves to the next. With A;B and "it"
// there is no A/it, so A/Cat.msg is taken and B/it is not reached; with B;A the same language
// gives B/it.
TEST_F(CatalogLookup, LanguageSubfolderFirstThenFolderThenTheNextFolder) {
  struct Case {
    std::string path;
    const char* language;
    const char* found;
  } cases[] = {
      {Folders({"A", "B"}), "fr", "A/fr"},
      {Folders({"A", "B"}), "it", "A"},  // A's own file comes before B's Italian one
      {Folders({"A", "B"}), "C", "A"},
      {Folders({"B", "A"}), "fr", "B"},
      {Folders({"B", "A"}), "it", "B/it"},
      {Folders({"Missing", "B"}), "it", "B/it"},
      {Folders({"", "", "A", ""}), "de", "A/de"},  // empty entries are left out
      {Folders({"A"}) + kovtest::Sep(), "fr", "A/fr"},
      {Folders({"Missing"}), "fr", "<load 0>"},
  };
  for (const Case& c : cases) {
    ScopedEnv path("KOVMsgCatalogPath", c.path.c_str());
    ScopedLocale locale(c.language);
    EXPECT_EQ(CatalogText("Cat", "Where"), c.found) << c.path << " " << c.language;
  }
}

// The columns stand in order of precedence. Only the language part of a value counts: de_AT@euro
// gives de and fr.ISO8859-1 gives fr. A value that names no usable folder still decides: with ".."
// before "fr" the answer is A, not A/fr.
TEST_F(CatalogLookup, TheFirstLocaleVariableSetAndNotEmptyDecides) {
  struct Case {
    const char* kov;
    const char* all;
    const char* messages;
    const char* lang;
    const char* found;
  } cases[] = {
      {"fr", "de", "de", "de", "A/fr"},
      {nullptr, "de_DE.UTF-8", "fr", "fr", "A/de"},  // LC_ALL hides the others
      {"", "", "fr_FR.UTF-8", "de", "A/fr"},         // empty ones are skipped
      {nullptr, nullptr, nullptr, "fr_FR.UTF-8", "A/fr"},
      {nullptr, nullptr, nullptr, "de_AT@euro", "A/de"},
      {nullptr, nullptr, "fr.ISO8859-1", nullptr, "A/fr"},
      {nullptr, "C", nullptr, "fr_FR", "A"},  // C means no language, LANG not looked at
      {nullptr, nullptr, "POSIX", "fr", "A"},
      {nullptr, "C.UTF-8", nullptr, "fr", "A"},
      {"C", "fr", nullptr, nullptr, "A"},
      {"en", nullptr, nullptr, "fr", "A"},           // English is the folder itself
      {"fr/../de", nullptr, nullptr, nullptr, "A"},  // a language names no other folder
      {"..", "fr", nullptr, nullptr, "A"},
  };
  // One folder is enough, since A, A/fr and A/de give three different texts and so show which
  // variable was used.
  ScopedEnv path("KOVMsgCatalogPath", Folders({"A"}).c_str());
  for (const Case& c : cases) {
    ScopedLocale locale(c.kov, c.all, c.messages, c.lang);
    EXPECT_EQ(CatalogText("Cat", "Where"), c.found)
        << (c.kov ? c.kov : "-") << " " << (c.all ? c.all : "-") << " "
        << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST_F(CatalogLookup, ANameThatCouldLeaveTheFolderFindsNothing) {
  ScopedEnv path("KOVMsgCatalogPath", Folders({"A"}).c_str());
  ScopedLocale locale("C");
  // Shows that the plain name is found with this setup, so the failures below come from the names
  // alone.
  ASSERT_EQ(CatalogText("Cat", "Where"), "A");
  // Each would name an existing catalog file if it were taken as a path.
  const std::string sep = kovtest::Sep();
  // Both slash and backslash are written out next to the platform's own separator, so a name with
  // either one is tried on every platform.
  const std::string names[] = {"fr" + sep + "Cat", "fr/Cat", ".." + sep + "A" + sep + "Cat",
                               "../A/Cat", "..\\A\\Cat"};
  for (const std::string& name : names) {
    EXPECT_EQ(CatalogText(name.c_str(), "Where"), "<load 0>") << name;
  }
  // A holds no file for these names. What counts is the answer 0, the same as for a missing
  // catalog, and not -1.
  for (const char* name : {"", "..", "Cat ", "C:Cat", "Cat\xC3\xA9", "Cat..x"}) {
    EXPECT_EQ(CatalogText(name, "Where"), "<load 0>") << name;
  }
}

TEST_F(CatalogLookup, WhatIsFoundFirstButCannotBeReadAnswersMinusOne) {
  // A folder with the name of a catalog file stands for something that exists but cannot be read
  // as a file.
  tree_.MakeFolder("A/Dir.msg");
  tree_.Write("B/Dir.msg", "Where = \"B\";\n");
  tree_.MakeFolder("A/fr/Shadow.msg");
  tree_.Write("A/Shadow.msg", "Where = \"A\";\n");
  ScopedEnv path("KOVMsgCatalogPath", Folders({"A", "B"}).c_str());
  {
    // With C the fr subfolder plays no part, so the unreadable entry there does not disturb the
    // load of A/Shadow.msg.
    ScopedLocale locale("C");
    EXPECT_EQ(CatalogText("Dir", "Where"), "<load -1>");  // B's file is not looked for
    EXPECT_EQ(CatalogText("Shadow", "Where"), "A");
  }
  ScopedLocale locale("fr");
  // The search ends at the entry in A/fr; the readable file one level up is no substitute for it.
  EXPECT_EQ(CatalogText("Shadow", "Where"), "<load -1>");
}

TEST_F(CatalogLookup, AFileThatCannotBeOpenedOrLookedAtAnswersMinusOne) {
  tree_.Write("A/Fresh.msg", "Where = \"A\";\n");
  ScopedEnv path("KOVMsgCatalogPath", Folders({"A"}).c_str());
  ScopedLocale locale("C");
  {
    kovtest::FaultFileSystem fs;
    fs.DenyRead(tree_.Path("A/Fresh.msg"));
    // Declared after fs and so destroyed before it: the file system in place is put back while fs
    // still exists.
    kovtest::ScopedFileSystem in_place(&fs);
    EXPECT_EQ(CatalogText("Fresh", "Where"), "<load -1>");
  }
  {
    // A folder that cannot be searched: whether the file is there is unknown.
    struct StatFails : kovtest::FaultFileSystem {
      // An error from Stat differs from a missing file, for which Stat returns 0 and clears the
      // exists flag. Only this difference lets the load answer -1 instead of 0.
      int Stat(const char*, KOVFileInfo*) override { return EACCES; }
    } fs;
    kovtest::ScopedFileSystem in_place(&fs);
    EXPECT_EQ(CatalogText("Fresh", "Where"), "<load -1>");
  }
  // The same file loads once the faults are gone, so the -1 answers came from them and were not
  // kept for later loads.
  EXPECT_EQ(CatalogText("Fresh", "Where"), "A");
}

TEST_F(CatalogLookup, AFailedLoadForgetsTheCatalogLoadedBefore) {
  ScopedEnv path("KOVMsgCatalogPath", Folders({"A"}).c_str());
  ScopedLocale locale("C");
  // One object serves for the whole test, unlike in CatalogText, because the test is about what an
  // object keeps from one load to the next.
  KOVMsgCatalog catalog;
  EXPECT_NE(catalog.GetCatalogMsg("Where").IsEmpty(), 0);  // nothing loaded yet
  ASSERT_EQ(catalog.LoadMsgCatalog("Cat", nullptr), 1);
  EXPECT_EQ(catalog.GetCatalogMsg("Where").IsEmpty(), 0);
  EXPECT_EQ(catalog.LoadMsgCatalog("Missing", nullptr), 0);
  EXPECT_NE(catalog.GetCatalogMsg("Where").IsEmpty(), 0);
}

TEST_F(CatalogLookup, StaticBuildMessageFallsBackToTheDefaultText) {
  // The doubled backslash puts a backslash and an n into the file. The expected texts end in a
  // real newline, so the escape is turned into one on the way.
  tree_.Write("A/Msgs.msg", "Open = \"Cannot open file {1} : {2}\\n\";\nBlank = \"\";\n");
  ScopedEnv path("KOVMsgCatalogPath", Folders({"A"}).c_str());
  ScopedLocale locale("C");
  // {1} stands for params[0] and {2} for params[1]. A placeholder beyond the count stays as it is:
  // count 1 fills {1} and leaves {2} in the text.
  const KOVUnicodeString params[] = {"/x/PRESENT", "Permission denied"};
  struct Case {
    const char* catalog;
    const char* key;
    int count;
    const char* expected;
  } cases[] = {
      {"Msgs", "Open", 2, "Cannot open file /x/PRESENT : Permission denied\n"},
      {"Msgs", "Open", 1, "Cannot open file /x/PRESENT : {2}\n"},
      {"Msgs", "Open", 0, "Cannot open file {1} : {2}\n"},
      {"Msgs", "Blank", 2, "default"},
      {"Msgs", "Absent", 2, "default"},
      {"Missing", "Open", 2, "default"},
      {"../A/Msgs", "Open", 2, "default"},
  };
  // The default covers a missing catalog, a refused name, an absent key and also a key whose text
  // is empty, as Blank shows.
  for (const Case& c : cases) {
    EXPECT_STREQ(
        KOVMsgCatalog::BuildMessage(c.catalog, c.key, params, c.count, "default").CastToCharPtr(),
        c.expected)
        << c.catalog << " " << c.key << " " << c.count;
  }
}

// Catalogs written into the build's own installed catalog folder (see
// KOV_TEST_BESIDE_CATALOG_DIR), under a name of this run's own so that no
// other test finds them, and removed with the object.
class CatalogBesideTheLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::u8path(KOV_TEST_BESIDE_CATALOG_DIR);
    if (folder_.empty()) GTEST_SKIP() << "the catalogs are installed outside the build folder";
    // Letters and digits only, because a name with a separator or a colon would not be loaded.
    name_ = "Beside" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    Write(folder_ / (name_ + ".msg"), "Where = \"beside\";\n");
    Write(folder_ / "fr" / (name_ + ".msg"), "Where = \"beside/fr\";\n");
  }
  void TearDown() override {
    // The overloads that take an error code do not throw, so one file that cannot be removed does
    // not keep the rest from being cleaned up.
    std::error_code ec;
    // Files go before folders, since remove takes a folder only when it is empty.
    for (const auto& file : written_) std::filesystem::remove(file, ec);
    // The folders only when nothing else lies in them.
    std::filesystem::remove(folder_ / "fr", ec);
    // Climbs towards the root and stops at the first folder that cannot be removed, such as one
    // that still holds something. The root is its own parent, which ends the loop there at the
    // latest.
    for (auto up = folder_; up != up.parent_path() && std::filesystem::remove(up, ec);) {
      up = up.parent_path();
    }
  }
  void Write(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    // Noted before the file is opened, so TearDown also removes a file whose writing went wrong.
    written_.push_back(file);
    // The unnamed stream is closed at the end of this statement, so the content is written out
    // before a test loads it.
    std::ofstream(file, std::ios::binary) << content;
    ASSERT_TRUE(std::filesystem::exists(file)) << file.u8string();
  }

  std::filesystem::path folder_;
  std::string name_;
  std::vector<std::filesystem::path> written_;
};

// The library's own copy of the catalogs is found from the library's file,
// so that a copy installed anywhere, or unpacked, needs no KOVMsgCatalogPath.
TEST_F(CatalogBesideTheLibrary, IsSearchedWhenThePathIsUnsetOrEmpty) {
  // An existing folder without a catalog: the load must answer 0 although the installed folder has
  // a file of that name.
  kovtest::TempTree elsewhere;
  struct Case {
    const char* path;
    const char* language;
    const char* found;
  } cases[] = {
      {nullptr, "C", "beside"},
      {nullptr, "fr", "beside/fr"},
      {nullptr, "de", "beside"},
      {"", "fr", "beside/fr"},
      {elsewhere.root().c_str(), "C", "<load 0>"},  // a path set is the whole search
  };
  for (const Case& c : cases) {
    ScopedEnv path("KOVMsgCatalogPath", c.path);
    ScopedLocale locale(c.language);
    EXPECT_EQ(CatalogText(name_.c_str(), "Where"), c.found)
        << (c.path ? c.path : "unset") << " " << c.language;
  }
}

}  // namespace
