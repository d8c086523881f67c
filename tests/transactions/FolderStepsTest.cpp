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
#include "MemoryTree.h"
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

// Above the folders flushed one by one, one flush of the file system holds
// them all; a failed one answers its error with the first folder named and
// is not followed by flushes of each folder.
TEST(FolderStepsTest, FlushOfManyFoldersFlushesTheFileSystemOnce) {
  struct Case {
    const char* what;
    std::size_t oneByOne;
    int failing;  // the changing call that fails, 0 for none
    int result;
    std::vector<std::string> log;  // the flushes, the folders below the tree
  } cases[] = {
      {"three folders, one by one", 3, 0, 0, {"syncfolder a", "syncfolder b", "syncfolder c"}},
      {"three folders, the file system", 2, 0, 0, {"syncfs 3"}},
      {"the file system's flush fails", 2, 5, EIO, {"syncfs 3 failed"}},
  };
  for (const Case& c : cases) {
    TempTree disk;
    for (const char* file : {"a/1", "a/2", "b/1", "c/1"}) disk.Write(file, file);
    MemoryTree memory = MemoryTree::FromDisk(disk.root());
    FaultFileSystem fs(&memory);
    ScopedFileSystem scoped(&fs);
    kovtxn::TouchedFolders touched;
    kovtxn::FolderSteps steps(&touched);
    steps.Remove(disk.Path("b/1").c_str());
    steps.Remove(disk.Path("a/1").c_str());
    steps.Rename(disk.Path("a/2").c_str(), disk.Path("c/2").c_str());
    steps.Remove(disk.Path("c/1").c_str());
    if (c.failing) fs.FailNth(c.failing, EIO);
    std::string failed;
    EXPECT_EQ(c.result, touched.Flush(&failed, c.oneByOne)) << c.what;
    EXPECT_EQ(c.failing ? disk.Path("a") : "", failed) << c.what;
    std::vector<std::string> expected;
    for (const std::string& line : c.log) {
      const std::string folder = "syncfolder ";
      expected.push_back(line.rfind(folder, 0) == 0 ? folder + disk.Path(line.substr(folder.size()))
                                                    : line);
    }
    std::vector<std::string> log = fs.Log("syncfolder");
    for (const std::string& line : fs.Log("syncfs")) log.push_back(line);
    EXPECT_EQ(expected, log) << c.what;
  }
}

// On the platform's file system a flush of many folders works, as a whole
// or, where the platform cannot, folder by folder.
TEST(FolderStepsTest, FlushOfManyFoldersWorksOnTheDisk) {
  TempTree disk;
  for (const char* file : {"a/1", "b/1", "c/1"}) disk.Write(file, file);
  kovtxn::TouchedFolders touched;
  for (const char* folder : {"a", "b", "c"}) touched.Add(disk.Path(folder));
  std::string failed;
  EXPECT_EQ(0, touched.Flush(&failed, 0));
  EXPECT_EQ("", failed);
}

}  // namespace
}  // namespace kovtest
