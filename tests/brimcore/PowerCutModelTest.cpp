// The power-cut model of the tests' memory tree: after a few steps on a small
// tree, the trees that a power cut leaves over many seeds are exactly the
// ones the model allows, every one of them reached.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "MemoryTree.h"
#include "TempTree.h"

namespace kovtest {
namespace {

// Writes `content` to a new file; flushes its data when `sync`.
void Write(MemoryTree& tree, const std::string& path, const std::string& content, bool sync) {
  // ASSERT_EQ returns only from the function it stands in, so a failure here ends this helper, not
  // the steps that called it.
  std::unique_ptr<KOVWriteFile> file;
  ASSERT_EQ(0, tree.OpenWrite(path.c_str(), &file)) << path;
  ASSERT_EQ(0, file->Append(content.data(), content.size())) << path;
  if (sync) {
    ASSERT_EQ(0, file->Sync()) << path;
  }
  ASSERT_EQ(0, file->Close()) << path;
}

// Each case gets its own copy of one start tree, runs its steps once, then collects the distinct
// trees over 200 seeds. The two sets must be equal, so both a tree the model forbids and an
// allowed tree that no seed reached fail the case.
TEST(PowerCutModelTest, ACutLeavesWhatTheFlushesAndTheOrderPerFolderAllow) {
  struct Case {
    const char* what;
    std::function<void(MemoryTree&, const TempTree&)> steps;
    // The empty string stands for a tree with nothing left to list, as when both files are
    // removed.
    std::set<std::string> trees;  // each as its snapshot's lines, joined by ' '
  } cases[] = {
      {"nothing changed", [](MemoryTree&, const TempTree&) {}, {"a/x=old b/z=z"}},
      {"a new file, nothing flushed: gone, or any first part of its data",
       [](MemoryTree& t, const TempTree& d) { Write(t, d.Path("a/new"), "12", false); },
       {"a/x=old b/z=z", "a/new= a/x=old b/z=z", "a/new=1 a/x=old b/z=z",
        "a/new=12 a/x=old b/z=z"}},
      {"a new file flushed, its folder not: gone or whole",
       [](MemoryTree& t, const TempTree& d) { Write(t, d.Path("a/new"), "12", true); },
       {"a/x=old b/z=z", "a/new=12 a/x=old b/z=z"}},
      {"a new file and its folder flushed: there",
       [](MemoryTree& t, const TempTree& d) {
         Write(t, d.Path("a/new"), "12", true);
         ASSERT_EQ(0, t.SyncFolder(d.Path("a").c_str()));
       },
       {"a/new=12 a/x=old b/z=z"}},
      {"a folder's changes reach the disk in order",
       [](MemoryTree& t, const TempTree& d) {
         // The removal comes before the new file in the same folder, so a tree with both a/x and
         // a/y is not expected: it would hold the second change without the first.
         ASSERT_EQ(0, t.Remove(d.Path("a/x").c_str()));
         Write(t, d.Path("a/y"), "1", true);
       },
       {"a/x=old b/z=z", "b/z=z", "a/y=1 b/z=z"}},
      {"two folders' changes are not ordered",
       [](MemoryTree& t, const TempTree& d) {
         // One removal in each of two folders, each kept or lost on its own: 2 x 2 = 4 trees.
         ASSERT_EQ(0, t.Remove(d.Path("a/x").c_str()));
         ASSERT_EQ(0, t.Remove(d.Path("b/z").c_str()));
       },
       {"a/x=old b/z=z", "b/z=z", "a/x=old", ""}},
      {"a rename is one change: the file is under one of its names",
       [](MemoryTree& t, const TempTree& d) {
         ASSERT_EQ(0, t.RenameOver(d.Path("a/x").c_str(), d.Path("a/w").c_str()));
       },
       {"a/x=old b/z=z", "a/w=old b/z=z"}},
      {"a flushed folder keeps its changes, another loses them or not",
       [](MemoryTree& t, const TempTree& d) {
         // The removal in b is the earlier one, yet it may be lost although the later one in a is
         // kept: flushing a says nothing about b.
         ASSERT_EQ(0, t.Remove(d.Path("b/z").c_str()));
         ASSERT_EQ(0, t.Remove(d.Path("a/x").c_str()));
         ASSERT_EQ(0, t.SyncFolder(d.Path("a").c_str()));
       },
       {"b/z=z", ""}},
      {"a new folder's files go with it",
       [](MemoryTree& t, const TempTree& d) {
         // The flush of c covers the entry of c/f, not the entry of c in the folder above it. So c
         // comes back with its file or not at all, never as an empty folder.
         ASSERT_EQ(0, t.CreateFolder(d.Path("c").c_str()));
         Write(t, d.Path("c/f"), "f", true);
         ASSERT_EQ(0, t.SyncFolder(d.Path("c").c_str()));
       },
       {"a/x=old b/z=z", "a/x=old b/z=z c/f=f"}},
      {"a flush of the file system keeps every folder's changes and every file's data; later "
       "changes may be lost",
       [](MemoryTree& t, const TempTree& d) {
         ASSERT_EQ(0, t.Remove(d.Path("b/z").c_str()));
         Write(t, d.Path("a/new"), "12", false);
         ASSERT_EQ(0, t.CreateFolder(d.Path("c").c_str()));
         Write(t, d.Path("c/f"), "f", false);
         // The flush comes after four changes and before the last, so only the removal of a/x is
         // open: two trees. Neither new file was synced, yet their data must be whole.
         ASSERT_EQ(0, t.SyncFileSystemsOf({d.Path("a")}, nullptr));
         ASSERT_EQ(0, t.Remove(d.Path("a/x").c_str()));
       },
       {"a/new=12 a/x=old c/f=f", "a/new=12 c/f=f"}},
  };
  TempTree disk;
  disk.Write("a/x", "old");
  disk.Write("b/z", "z");
  const MemoryTree start = MemoryTree::FromDisk(disk.root());
  for (const Case& c : cases) {
    // Tracking is turned on for the copy before the steps run, so the start tree counts as already
    // on the disk and no case sees the changes of another.
    MemoryTree tree = start;
    tree.TrackPowerCuts();
    c.steps(tree, disk);
    std::set<std::string> left;
    for (unsigned seed = 1; seed <= 200; ++seed) {
      std::string joined;
      for (const std::string& line : tree.AfterPowerCut(seed).Snapshot(disk.root())) {
        // Puts a space before each line but the first, so the text compares with the literals
        // above.
        joined += (joined.empty() ? "" : " ") + line;
      }
      left.insert(joined);
    }
    EXPECT_EQ(c.trees, left) << c.what;
  }
}

}  // namespace
}  // namespace kovtest
