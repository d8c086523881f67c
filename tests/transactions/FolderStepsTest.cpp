// FolderSteps takes each step in the folder of its files, holding the folder
// of a run of steps open, and ends as the path calls would.
#include "FolderSteps.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "FaultFileSystem.h"
#include "KOVSystem.h"
#include "ScopedFileSystem.h"
#include "TempTree.h"

namespace kovtest {
namespace {

// Counts the folders opened; with `fails`, none can be.
class CountedFolders : public FaultFileSystem {
 public:
  explicit CountedFolders(bool fails) : fails_(fails) {}
  int OpenFolder(const char* path, std::unique_ptr<KOVFolder>* folder) override {
    opened.push_back(path);
    return fails_ ? EACCES : FaultFileSystem::OpenFolder(path, folder);
  }
  std::vector<std::string> opened;

 private:
  bool fails_;
};

TEST(FolderStepsTest, StepsAsThePathCallsWithOneOpeningForARunInAFolder) {
  struct Case {
    const char* what;
    bool opensFail;
  } cases[] = {{"folders open", false}, {"no folder opens", true}};
  for (const Case& c : cases) {
    TempTree tree;
    for (const char* file : {"a/1.beforeSPK", "a/2", "b/1.beforeSPK", "top"}) {
      tree.Write(file, file);
    }
    CountedFolders fs(c.opensFail);
    {
      ScopedFileSystem scoped(&fs);
      kovtxn::FolderSteps steps;
      EXPECT_EQ(0, steps.Rename(tree.Path("a/1.beforeSPK").c_str(), tree.Path("a/1").c_str()));
      EXPECT_EQ(0, steps.ResetAndDelete(tree.Path("a/2").c_str()));
      EXPECT_EQ(ENOENT, steps.Remove(tree.Path("a/2").c_str()));
      EXPECT_EQ(0, steps.Rename(tree.Path("b/1.beforeSPK").c_str(), tree.Path("b/1").c_str()));
      // Across folders, and back in the first one.
      EXPECT_EQ(0, steps.Rename(tree.Path("b/1").c_str(), tree.Path("a/3").c_str()));
      EXPECT_EQ(0, steps.Remove(tree.Path("a/3").c_str()));
      EXPECT_EQ(0, steps.Remove(tree.Path("top").c_str()));
    }
    const std::string a = tree.Path("a/"), b = tree.Path("b/");
    EXPECT_EQ(
        (std::vector<std::string>{
            "rename " + a + "1.beforeSPK -> " + a + "1", "reset " + a + "2", "remove " + a + "2",
            "remove " + a + "2 failed", "rename " + b + "1.beforeSPK -> " + b + "1",
            "rename " + b + "1 -> " + a + "3", "remove " + a + "3", "remove " + tree.Path("top")}),
        fs.Log())
        << c.what;
    EXPECT_EQ((std::vector<std::string>{"a/1=a/1.beforeSPK"}), tree.Snapshot()) << c.what;
    // At the second step in a row in a folder: a single step is a path call.
    EXPECT_EQ((std::vector<std::string>{tree.Path("a"), tree.Path("b")}), fs.opened) << c.what;
  }
}

// The folders the steps touched are flushed each once, the target's
// folder of a rename across folders too; a failed flush does not stop the
// others.
TEST(FolderStepsTest, FlushSyncsEachChangedFolderOnce) {
  struct Case {
    const char* what;
    int failing;  // the changing call that fails, 0 for none
    int result;
  } cases[] = {{"every flush works", 0, 0}, {"the first flush fails", 5, EIO}};
  for (const Case& c : cases) {
    TempTree tree;
    for (const char* file : {"a/1", "a/2", "b/1", "c/1"}) tree.Write(file, file);
    FaultFileSystem fs;
    ScopedFileSystem scoped(&fs);
    kovtxn::TouchedFolders touched;
    kovtxn::FolderSteps steps(&touched);
    steps.Remove(tree.Path("b/1").c_str());
    steps.Remove(tree.Path("a/1").c_str());
    steps.Rename(tree.Path("a/2").c_str(), tree.Path("c/2").c_str());
    steps.Remove(tree.Path("c/1").c_str());
    if (c.failing) fs.FailNth(c.failing, EIO);
    EXPECT_EQ(c.result, touched.Flush()) << c.what;
    EXPECT_EQ(0, touched.Flush()) << c.what << ": nothing left to flush";
    const std::string failed = c.failing ? " failed" : "";
    EXPECT_EQ(
        (std::vector<std::string>{"syncfolder " + tree.Path("a") + failed,
                                  "syncfolder " + tree.Path("b"), "syncfolder " + tree.Path("c")}),
        fs.Log("syncfolder"))
        << c.what;
  }
}

}  // namespace
}  // namespace kovtest
