// ExistenceProbe answers as KOVFileAccess does, whatever the folders, links
// and missing files, while listing each folder once instead of asking for
// each of its files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ExistenceProbe.h"
#include "FaultFileSystem.h"
#include "KOVSystem.h"
#include "ScopedFileSystem.h"
#include "TempTree.h"

namespace kovtest {
namespace {

class ExistenceProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.Write("a/file", "x");
    tree.Write("a/other.beforeSPK", "x");
    tree.MakeFolder("a/folder");
    tree.Write("b/file", "x");
    ASSERT_EQ(0, ::symlink(tree.Path("a/file").c_str(), tree.Path("a/link").c_str()));
    ASSERT_EQ(0, ::symlink(tree.Path("a/none").c_str(), tree.Path("a/dangling").c_str()));
  }
  TempTree tree;
};

TEST_F(ExistenceProbeTest, AnswersAsAccessDoes) {
  const std::vector<std::string> paths = {"a/file",     "a/other.beforeSPK",
                                          "a/folder",   "a/link",
                                          "a/dangling", "a/none",
                                          "A/file",     "a/FILE",
                                          "b/file",     "a/file",
                                          "b/none",     "c/file",
                                          "a/file/x",   "a/folder/none",
                                          "a",          "a/other",
                                          "b/file",     "a/link",
                                          "b/FILE",     "b/none.beforeSPK",
                                          "b/file"};
  struct Case {
    const char* what;
    bool lists;  // the file system lists folders
  } cases[] = {{"listing", true}, {"asking for each file", false}};
  for (const Case& c : cases) {
    FaultFileSystem fs;
    if (!c.lists) {
      fs.DenyRead(tree.Path("a"), ENOSYS);
      fs.DenyRead(tree.Path("b"), ENOSYS);
    }
    ScopedFileSystem scoped(&fs);
    kovtxn::ExistenceProbe probe;
    for (const std::string& relative : paths) {
      const std::string path = tree.Path(relative);
      EXPECT_EQ(KOVFileAccess(path.c_str(), 0), probe.Access(path.c_str()))
          << c.what << ": " << relative;
    }
  }
}

// Passes the platform's listings on, complete or not as told.
class TellsCompleteness : public FaultFileSystem {
 public:
  explicit TellsCompleteness(bool complete) : complete_(complete) {}
  int ListFolder(const char* path, KOVFolderListing* listing) override {
    int error = FaultFileSystem::ListFolder(path, listing);
    listing->complete = error == 0 && complete_;
    return error;
  }

 private:
  bool complete_;
};

TEST_F(ExistenceProbeTest, ListsEachFolderOnceAndAsksOnlyForNamesItCannotAnswer) {
  std::vector<std::string> files;
  for (int i = 0; i < 200; ++i) {
    files.push_back("many/f" + std::to_string(i));
    tree.Write(files.back(), "x");
  }
  // The questions before the listing, and every 20th file a file of another
  // folder (a list's own entry), which is asked for and leaves the listing.
  const int before = kovtxn::ExistenceProbe::kQuestionsBeforeListing - 1;
  const int elsewhere = 9;  // at files 20, 40, ..., 180
  struct Case {
    bool complete;
    int asked;  // then, without a complete listing, each missing backup
  } cases[] = {{true, before + elsewhere}, {false, before + elsewhere + 200 - before / 2}};
  for (const Case& c : cases) {
    TellsCompleteness fs(c.complete);
    ScopedFileSystem scoped(&fs);
    kovtxn::ExistenceProbe probe;
    for (const std::string& file : files) {
      if (&file - files.data() > 0 && (&file - files.data()) % 20 == 0) {
        EXPECT_EQ(0, probe.Access(tree.Path("a/file").c_str())) << file;
      }
      EXPECT_EQ(0, probe.Access(tree.Path(file).c_str())) << file;
      EXPECT_EQ(-1, probe.Access(tree.Path(file + ".beforeSPK").c_str())) << file;
    }
    EXPECT_EQ(1, fs.Count("listfolder")) << c.complete;
    EXPECT_EQ(c.asked, fs.Count("access")) << c.complete;
  }
}

}  // namespace
}  // namespace kovtest
