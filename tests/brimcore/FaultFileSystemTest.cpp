/*
 * Checks FaultFileSystem, which passes calls on to another file system, records them and can make
 * chosen ones fail. Each test puts it in place with a ScopedFileSystem, so code that asks for
 * KOVFileSystem::Current() reaches it, and compares its records with its results or with the files
 * in a TempTree. The tests rest on one numbering: changes count from 1 in the order of the calls,
 * failed ones included, while reads and access checks are counted apart.
 */
#include "FaultFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "KOVSystem.h"
#include "ScopedFileSystem.h"
#include "TempTree.h"

namespace {

using kovtest::FaultFileSystem;
using kovtest::ScopedFileSystem;
using kovtest::TempTree;
using Lines = std::vector<std::string>;

// Five changing calls on the tree, each through the seam; their results.
std::vector<int> RunSteps(const TempTree& tree) {
  // Asked for on each run, because the caller has put its own file system in place just before.
  KOVFileSystem* fs = KOVFileSystem::Current();
  std::vector<int> results;
  std::unique_ptr<KOVWriteFile> file;
  results.push_back(fs->OpenWrite(tree.Path("new").c_str(), &file));
  // -1 marks a call that was not made because the open failed. Such a step appears neither in the
  // log nor in the numbering of the changes.
  results.push_back(file ? file->Append("abc", 3) : -1);
  results.push_back(file ? file->Close() : -1);
  results.push_back(fs->RenameOver(tree.Path("new").c_str(), tree.Path("final").c_str()));
  results.push_back(fs->Remove(tree.Path("old").c_str()));
  return results;
}

TEST(FaultFileSystemTest, RecordsEveryChangeInOrderAndForwardsIt) {
  TempTree tree;
  tree.Write("old", "x");
  FaultFileSystem recorder;
  ScopedFileSystem scope(&recorder);

  EXPECT_EQ(RunSteps(tree), (std::vector<int>{0, 0, 0, 0, 0}));
  std::unique_ptr<KOVWriteFile> file;
  ASSERT_EQ(recorder.OpenWrite(tree.Path("f").c_str(), &file), 0);
  EXPECT_EQ(file->Sync(), 0);
  // The log below goes from the sync of f straight to mkdir, without a close line.
  file.reset();  // closing by destruction is no call
  EXPECT_EQ(recorder.CreateFolder(tree.Path("dir").c_str()), 0);
  EXPECT_EQ(recorder.SyncFolder(tree.Path("dir").c_str()), 0);
  EXPECT_EQ(recorder.ResetAttributes(tree.Path("f").c_str()), 0);
  // A call that the real file system refuses is still logged, with " failed" at its end, and
  // counts as the eleventh change.
  EXPECT_NE(recorder.Remove(tree.Path("missing").c_str()), 0);

  const std::string p = tree.root() + kovtest::Sep();
  EXPECT_EQ(
      recorder.Log(),
      (Lines{"openwrite " + p + "new", "write " + p + "new 3", "close " + p + "new",
             "renameover " + p + "new -> " + p + "final", "remove " + p + "old",
             "openwrite " + p + "f", "sync " + p + "f", "mkdir " + p + "dir",
             "syncfolder " + p + "dir", "reset " + p + "f", "remove " + p + "missing failed"}));
  EXPECT_EQ(recorder.Log("remove"),
            (Lines{"remove " + p + "old", "remove " + p + "missing failed"}));
  // The filter takes the whole first word: "re" finds nothing although renameover, remove and
  // reset begin with it.
  EXPECT_EQ(recorder.Log("re"), Lines{});
  EXPECT_EQ(recorder.changes(), 11);
  EXPECT_EQ(recorder.Count("remove"), 2);
  EXPECT_EQ(tree.Read("final"), "abc");
  EXPECT_FALSE(tree.Exists("old"));

  recorder.Reset();
  EXPECT_EQ(recorder.Log(), Lines{});
  EXPECT_EQ(recorder.changes(), 0);
  EXPECT_EQ(recorder.Count("remove"), 0);
}

// In "nth 2" only the append is lost. Close and rename still go through, so "final" exists, which
// is all that final_written says about it. In "from 3" close, rename and remove fail, so "old"
// stays.
TEST(FaultFileSystemTest, FailsTheChosenChangesWithoutReachingTheTarget) {
  struct Case {
    const char* name;
    bool from;  // FailFrom rather than FailNth
    int n;
    int error;
    std::vector<int> results;
    bool final_written, old_removed;
  } cases[] = {
      {"nth 2", false, 2, EIO, {0, EIO, 0, 0, 0}, true, true},
      {"nth 4", false, 4, EACCES, {0, 0, 0, EACCES, 0}, false, true},
      {"from 3", true, 3, ENOSPC, {0, 0, ENOSPC, ENOSPC, ENOSPC}, false, false},
      {"from 1", true, 1, EIO, {EIO, -1, -1, EIO, EIO}, false, false},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.Write("old", "x");
    FaultFileSystem faults;
    ScopedFileSystem scope(&faults);
    if (c.from) {
      faults.FailFrom(c.n, c.error);
    } else {
      faults.FailNth(c.n, c.error);
    }
    EXPECT_EQ(RunSteps(tree), c.results) << c.name;
    EXPECT_EQ(tree.Exists("final"), c.final_written) << c.name;
    EXPECT_EQ(tree.Exists("old"), !c.old_removed) << c.name;
    Lines log = faults.Log();
    ASSERT_GE(log.size(), static_cast<std::size_t>(c.n)) << c.name;
    // Change n is at index n - 1 of the log. For "from 1" the log has three lines, since the two
    // skipped steps leave none.
    EXPECT_NE(log[c.n - 1].find(" failed"), std::string::npos) << c.name << ": " << log[c.n - 1];
    faults.StopFailing();
    // With the faults lifted the call reaches the disk again, so it succeeds just where the rename
    // had made the file.
    EXPECT_EQ(faults.Remove(tree.Path("final").c_str()) == 0, c.final_written) << c.name;
  }
}

TEST(FaultFileSystemTest, DenyReadStandsForAFileWithoutReadPermission) {
  TempTree tree;
  tree.Write("secret", "x");
  tree.Write("open", "y");
  FaultFileSystem faults;
  ScopedFileSystem scope(&faults);
  std::string secret = tree.Path("secret");
  faults.DenyRead(secret);

  std::string content;
  EXPECT_EQ(KOVReadWholeFile(secret.c_str(), &content), EACCES);
  // Mode 4 asks for read permission and mode 0 only whether the file is there, which a denied file
  // still is.
  EXPECT_EQ(KOVFileAccess(secret.c_str(), 4), -1);
  EXPECT_EQ(KOVFileAccess(secret.c_str(), 0), 0);
  EXPECT_EQ(KOVReadWholeFile(tree.Path("open").c_str(), &content), 0);
  EXPECT_EQ(content, "y");
  // Both whole-file reads count, the denied one too, since a call is counted even when it fails.
  EXPECT_EQ(faults.Count("openread"), 2);
  EXPECT_EQ(faults.Count("access"), 2);
  // Only a lower bound, because the number of reads depends on the pieces in which the file is
  // fetched.
  EXPECT_GE(faults.Count("read"), 1);
  EXPECT_EQ(faults.changes(), 0);

  // This lifts the denied path as well as any failures set by number.
  faults.StopFailing();
  EXPECT_EQ(KOVReadWholeFile(secret.c_str(), &content), 0);
}

TEST(FaultFileSystemTest, ScopedFileSystemsNestAndRestore) {
  KOVFileSystem* platform = KOVFileSystem::Current();
  FaultFileSystem outer;
  {
    ScopedFileSystem a(&outer);
    FaultFileSystem inner(&outer);
    {
      ScopedFileSystem b(&inner);
      EXPECT_EQ(KOVFileSystem::Current(), &inner);
      TempTree tree;
      // The tree writes past the file system in place, so the delete below is the only change
      // counted.
      tree.Write("f", "x");
      EXPECT_EQ(KOVDeleteFile(tree.Path("f").c_str()), 0);
      EXPECT_EQ(inner.changes(), 1);
      EXPECT_EQ(outer.changes(), 1);  // the inner one forwards to the outer one
    }
    EXPECT_EQ(KOVFileSystem::Current(), &outer);
  }
  EXPECT_EQ(KOVFileSystem::Current(), platform);
}

}  // namespace
