/*
 * Runs a file system that keeps its changes in memory, first over a real temporary tree and then
 * over no base at all. The tests change files through the overlay, read them back through it, and
 * compare the tree on disk with a snapshot taken beforehand, which must stay equal. They also
 * check the overlay's record of changes, both as entries and as text, since a failed call must
 * leave no entry there. ReadAll, Write and Exists turn the calls into values that fit in one
 * comparison.
 */
#include "KOVOverlayFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "KOVSystem.h"
#include "TempTree.h"

namespace {

using kovtest::TempTree;
using Change = KOVOverlayFileSystem::Change;

// The whole content through `fs`, or "<errno N>" when it cannot be read.
std::string ReadAll(KOVFileSystem& fs, const std::string& path) {
  std::unique_ptr<KOVReadFile> file;
  if (const int error = fs.OpenRead(path.c_str(), &file))
    return "<errno " + std::to_string(error) + ">";
  std::string content;
  // The nine bytes of "new table", for example, arrive as seven and then two, so a reader that
  // loses its position between calls would show.
  char buffer[7];  // small, so that reads come in several pieces
  int error = 0;
  long long n;
  while ((n = file->Read(buffer, sizeof buffer, &error)) > 0) content.append(buffer, n);
  return n < 0 ? "<read error>" : content;
}

// Gives back the first error of open, append or close, or 0 when all three succeed. After a failed
// append the file is dropped without a Close.
int Write(KOVFileSystem& fs, const std::string& path, const std::string& content) {
  std::unique_ptr<KOVWriteFile> file;
  if (const int error = fs.OpenWrite(path.c_str(), &file)) return error;
  if (const int error = file->Append(content.data(), content.size())) return error;
  return file->Close();
}

// Mode 0 asks for existence alone. Any error counts as absent, so a test that cares about the
// reason has to compare the error itself.
bool Exists(KOVFileSystem& fs, const std::string& path) { return fs.Access(path.c_str(), 0) == 0; }

// Lays out a small tree in the state an update leaves behind: a replaced file with its backup, an
// added file and a table. The snapshot is taken after the last write, so a later difference comes
// from the test or the overlay.
class OverlayOverTree : public ::testing::Test {
 public:
  // Public because the lambdas in the tests call it through a reference to this class, which a
  // derived test class could not do with a protected member.
  std::string P(const std::string& relative) const { return tree_.Path(relative); }

 protected:
  void SetUp() override {
    tree_.Write("bin/a.dll", "new a");
    tree_.Write("bin/a.dll.beforeSPK", "old a");
    tree_.Write("bin/added.dll", "added");
    tree_.Write("control/PRESENT", "table");
    before_ = tree_.Snapshot();
  }

  TempTree tree_;
  std::vector<std::string> before_;
  // Constructed before SetUp writes the files, so the tests rely on the overlay looking at its
  // base when asked and not when it is made. Declared after the tree, it is also destroyed before
  // it.
  KOVOverlayFileSystem overlay_{KOVFileSystem::Default()};
};

TEST_F(OverlayOverTree, ReadsBackItsOwnChangesAndLeavesTheBaseAlone) {
  EXPECT_EQ(ReadAll(overlay_, P("bin/a.dll")), "new a");

  // Recorded as a change of its own, although the textual description further down leaves it out.
  ASSERT_EQ(overlay_.ResetAttributes(P("bin/a.dll").c_str()), 0);
  ASSERT_EQ(overlay_.Remove(P("bin/a.dll").c_str()), 0);
  EXPECT_FALSE(Exists(overlay_, P("bin/a.dll")));
  EXPECT_EQ(ReadAll(overlay_, P("bin/a.dll")), "<errno " + std::to_string(ENOENT) + ">");

  // The target was deleted just before, so this plain rename succeeds on Windows too, where an
  // existing target would be refused.
  ASSERT_EQ(overlay_.Rename(P("bin/a.dll.beforeSPK").c_str(), P("bin/a.dll").c_str()), 0);
  EXPECT_EQ(ReadAll(overlay_, P("bin/a.dll")), "old a");
  EXPECT_FALSE(Exists(overlay_, P("bin/a.dll.beforeSPK")));
  KOVFileInfo info;
  ASSERT_EQ(overlay_.Stat(P("bin/a.dll").c_str(), &info), 0);
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(info.size, 5u);

  ASSERT_EQ(overlay_.Remove(P("bin/added.dll").c_str()), 0);
  // A table is replaced by writing a temporary file beside it and renaming that over the old one.
  // Both steps must appear in the record, in this order.
  ASSERT_EQ(Write(overlay_, P("control/PRESENT.tmp"), "new table"), 0);
  ASSERT_EQ(overlay_.RenameOver(P("control/PRESENT.tmp").c_str(), P("control/PRESENT").c_str()), 0);
  EXPECT_EQ(ReadAll(overlay_, P("control/PRESENT")), "new table");
  ASSERT_EQ(overlay_.Stat(P("control/PRESENT").c_str(), &info), 0);
  EXPECT_EQ(info.size, 9u);
  ASSERT_EQ(overlay_.CreateFolder(P("logs").c_str()), 0);
  EXPECT_EQ(overlay_.Access(P("logs").c_str(), 0), 0);
  ASSERT_EQ(overlay_.Stat(P("logs").c_str(), &info), 0);
  EXPECT_TRUE(info.is_directory);

  std::unique_ptr<KOVFileLock> lock;
  // The lock is granted without a file appearing in the tree and without an entry among the
  // changes, as the count below shows.
  EXPECT_EQ(overlay_.Lock(P("control/lock").c_str(), &lock), 0);
  EXPECT_NE(lock, nullptr);

  EXPECT_EQ(tree_.Snapshot(), before_) << "the overlay wrote to its base";
  EXPECT_FALSE(tree_.Exists("logs"));

  const std::vector<std::string> expected = {
      "delete " + P("bin/a.dll"),
      "rename " + P("bin/a.dll.beforeSPK") + " -> " + P("bin/a.dll"),
      "delete " + P("bin/added.dll"),
      "write " + P("control/PRESENT.tmp") + " (9 bytes)",
      "rename " + P("control/PRESENT.tmp") + " -> " + P("control/PRESENT"),
      "create folder " + P("logs"),
  };
  EXPECT_EQ(overlay_.DescribeChanges(), expected);
  const std::vector<Change> changes = overlay_.Changes();
  // Six described changes and the attribute reset make seven; the reset was called first and so
  // stands at index 0.
  ASSERT_EQ(changes.size(), expected.size() + 1);
  EXPECT_EQ(changes[0].kind, Change::kResetAttributes);
  EXPECT_EQ(changes[0].path, P("bin/a.dll"));
}

TEST_F(OverlayOverTree, FailedCallsReportTheErrorAndRecordNothing) {
  // Made in the base after the snapshot was taken, so this test cannot compare the tree with
  // before_.
  tree_.MakeFolder("folder");
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas capture nothing and receive the overlay and the
    // fixture as arguments.
    int (*call)(KOVOverlayFileSystem&, const OverlayOverTree&);
    int error;
  } cases[] = {
      {"remove a missing file",
       [](KOVOverlayFileSystem& fs, const OverlayOverTree& t) {
         return fs.Remove(t.P("bin/none").c_str());
       },
       ENOENT},
      {"remove a folder",
       [](KOVOverlayFileSystem& fs, const OverlayOverTree& t) {
         return fs.Remove(t.P("folder").c_str());
       },
       EISDIR},
      {"write into a missing folder",
       [](KOVOverlayFileSystem& fs, const OverlayOverTree& t) {
         return Write(fs, t.P("none/file"), "x");
       },
       ENOENT},
      {"write below a file",
       [](KOVOverlayFileSystem& fs, const OverlayOverTree& t) {
         // The parent exists but is a file, which must be told apart from the missing parent in
         // the case before.
         return Write(fs, t.P("bin/a.dll/file"), "x");
       },
       ENOTDIR},
      {"write over a folder",
       [](KOVOverlayFileSystem& fs, const OverlayOverTree& t) {
         return Write(fs, t.P("folder"), "x");
       },
       EISDIR},
      {"rename a missing file",
       [](KOVOverlayFileSystem& fs, const OverlayOverTree& t) {
         return fs.Rename(t.P("bin/none").c_str(), t.P("bin/x").c_str());
       },
       ENOENT},
      {"rename a folder",
       [](KOVOverlayFileSystem& fs, const OverlayOverTree& t) {
         // Renaming a folder is not supported by the overlay and is refused openly, even though
         // the target name is free.
         return fs.Rename(t.P("folder").c_str(), t.P("folder2").c_str());
       },
       ENOTSUP},
      {"rename over a folder",
       [](KOVOverlayFileSystem& fs, const OverlayOverTree& t) {
         return fs.RenameOver(t.P("bin/a.dll").c_str(), t.P("folder").c_str());
       },
       EISDIR},
      {"rename into a missing folder",
       [](KOVOverlayFileSystem& fs, const OverlayOverTree& t) {
         return fs.Rename(t.P("bin/a.dll").c_str(), t.P("none/a.dll").c_str());
       },
       ENOENT},
      {"create a folder over a file",
       [](KOVOverlayFileSystem& fs, const OverlayOverTree& t) {
         return fs.CreateFolder(t.P("bin/a.dll").c_str());
       },
       EEXIST},
      {"create a folder in a missing folder",
       [](KOVOverlayFileSystem& fs, const OverlayOverTree& t) {
         return fs.CreateFolder(t.P("none/sub").c_str());
       },
       ENOENT},
      {"reset the attributes of a missing file",
       [](KOVOverlayFileSystem& fs, const OverlayOverTree& t) {
         return fs.ResetAttributes(t.P("bin/none").c_str());
       },
       ENOENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(overlay_, *this), c.error) << c.what;
    // The cases share one overlay, so an entry left by one failure would also fail each case after
    // it.
    EXPECT_TRUE(overlay_.Changes().empty()) << c.what;
  }
  // A deleted file is gone for good: a second delete fails too.
  ASSERT_EQ(overlay_.Remove(P("bin/a.dll").c_str()), 0);
  EXPECT_EQ(overlay_.Remove(P("bin/a.dll").c_str()), ENOENT);
  // Still the one entry of the successful delete.
  EXPECT_EQ(overlay_.Changes().size(), 1u);
}

TEST_F(OverlayOverTree, RenameFollowsThePlatformAndRenameOverAlwaysReplaces) {
  const bool windows = KOVPathSeparator == '\\';
  // The overlay imitates the platform it runs on: Windows refuses an existing target and leaves
  // both files, POSIX replaces it. The content expected next follows from that choice.
  EXPECT_EQ(overlay_.Rename(P("bin/a.dll.beforeSPK").c_str(), P("bin/a.dll").c_str()),
            windows ? EEXIST : 0);
  EXPECT_EQ(ReadAll(overlay_, P("bin/a.dll")), windows ? "new a" : "old a");
  // On either platform the target exists at this point, so this shows a replacement and not a move
  // to a free name.
  EXPECT_EQ(overlay_.RenameOver(P("bin/added.dll").c_str(), P("bin/a.dll").c_str()), 0);
  EXPECT_EQ(ReadAll(overlay_, P("bin/a.dll")), "added");
  // Source and target are the same file. This must succeed even on Windows, where an existing
  // target is otherwise EEXIST, and must not lose the content.
  EXPECT_EQ(overlay_.Rename(P("bin/a.dll").c_str(), P("bin/a.dll").c_str()), 0);
  EXPECT_EQ(ReadAll(overlay_, P("bin/a.dll")), "added");
  EXPECT_EQ(tree_.Snapshot(), before_);
}

TEST_F(OverlayOverTree, PathsWithRepeatedSeparatorsOrDotStepsNameTheSameFile) {
  const std::string sep = kovtest::Sep();
  // As a commit names a backup: the base folder, then ".\" and the entry.
  const std::string doubled =
      tree_.root() + sep + "." + sep + sep + "bin" + sep + "." + sep + "a.dll";
  // With "/" as separator the path is the root followed by "/.//bin/./a.dll". It has to reach the
  // same entry as the simple spelling, or the delete would be invisible to the next lookup.
  ASSERT_EQ(overlay_.Remove(doubled.c_str()), 0);
  EXPECT_FALSE(Exists(overlay_, P("bin/a.dll")));
  ASSERT_EQ(Write(overlay_, P("bin") + sep + sep + "b.dll", "b"), 0);
  EXPECT_EQ(ReadAll(overlay_, P("bin/b.dll")), "b");
  EXPECT_EQ(overlay_.SyncFolder((P("bin") + sep).c_str()), 0);
  // The record holds the simplified paths, whatever spelling the caller used. Syncing the folder
  // adds no line, and a single byte is written in the singular.
  EXPECT_EQ(overlay_.DescribeChanges(),
            (std::vector<std::string>{"delete " + P("bin/a.dll"),
                                      "write " + P("bin/b.dll") + " (1 byte)"}));
}

TEST_F(OverlayOverTree, AWriteCountsWhatWasAppendedEvenAfterTheOverlayIsGone) {
  // Declared outside the block so that the open file outlives the overlay that made it.
  std::unique_ptr<KOVWriteFile> file;
  {
    KOVOverlayFileSystem overlay(KOVFileSystem::Default());
    ASSERT_EQ(overlay.OpenWrite(P("control/PRESENT").c_str(), &file), 0);
    EXPECT_EQ(ReadAll(overlay, P("control/PRESENT")), "") << "an open for writing truncates";
    ASSERT_EQ(file->Append("abc", 3), 0);
    ASSERT_EQ(file->Append("de", 2), 0);
    EXPECT_EQ(ReadAll(overlay, P("control/PRESENT")), "abcde");
    // Opening and both appends share one entry, whose size grows with each append: 3 + 2 = 5.
    ASSERT_EQ(overlay.Changes().size(), 1u);
    EXPECT_EQ(overlay.Changes()[0].bytes, 5u);
  }
  // The handle must keep what it needs alive by itself, since the overlay has been destroyed by
  // now. After Close a further append is refused with EBADF.
  EXPECT_EQ(file->Append("f", 1), 0);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(file->Append("g", 1), EBADF);
  EXPECT_EQ(tree_.Snapshot(), before_);
}

// A folder held beneath the base through the overlay sees the overlay's
// changes: a folder made in memory is held, and a name deleted in memory
// (a copy an interrupted run left) can be created anew, as in the real run.
TEST_F(OverlayOverTree, AFolderHeldBeneathSeesTheOverlaysChanges) {
  // Parents come first, because a folder cannot be created in a missing one.
  ASSERT_EQ(overlay_.CreateFolder(P("plugins").c_str()), 0);
  ASSERT_EQ(overlay_.CreateFolder(P("plugins/deep").c_str()), 0);
  ASSERT_EQ(overlay_.Remove(P("bin/added.dll").c_str()), 0);
  struct Case {
    const char* folder;  // relative to the base folder
    const char* name;    // created new there
    int error;
  } cases[] = {
      {"plugins", "Render.dll", 0}, {"plugins/deep", "x.dll", 0},
      {"bin", "added.dll", 0},      // deleted in memory: free again
      {"bin", "a.dll", EEXIST},     // the base's file
      {"plugins", "deep", EEXIST},  // a folder made in memory
  };
  for (const Case& c : cases) {
    std::unique_ptr<KOVBeneathFolder> held;
    ASSERT_EQ(KOVOpenFolderBeneath(&overlay_, tree_.root().c_str(), c.folder, &held), 0)
        << c.folder;
    std::unique_ptr<KOVWriteFile> file;
    EXPECT_EQ(KOVCreateNewIn(held.get(), c.name, &file), c.error) << c.folder << " " << c.name;
    if (c.error == 0) {
      ASSERT_EQ(file->Append("new", 3), 0);
      ASSERT_EQ(file->Close(), 0);
      // Written through the held folder but read by its full path, which shows that both ways lead
      // to the same content in memory.
      EXPECT_EQ(ReadAll(overlay_, P(std::string(c.folder) + "/" + c.name)), "new");
    }
  }
  std::unique_ptr<KOVBeneathFolder> held;
  EXPECT_EQ(KOVOpenFolderBeneath(&overlay_, tree_.root().c_str(), "none", &held), ENOENT);
  EXPECT_EQ(KOVOpenFolderBeneath(&overlay_, tree_.root().c_str(), "plugins/none", &held), ENOENT);
  EXPECT_EQ(tree_.Snapshot(), before_);
}

TEST(OverlayWithoutBase, IsAPlainInMemoryFileSystem) {
  KOVOverlayFileSystem fs(nullptr);
  const std::string sep = kovtest::Sep();
  // With the separator added this becomes "C:\" on Windows and "/" elsewhere, the one folder that
  // is there before anything is created.
  const std::string root = KOVPathSeparator == '\\' ? "C:" : "";
  const std::string folder = root + sep + "mem";
  const std::string file = folder + sep + "file.txt";

  EXPECT_EQ(fs.Access((root + sep).c_str(), 0), 0) << "a root exists";
  EXPECT_FALSE(Exists(fs, folder));
  // Even in memory a file needs its parent folder; the same write succeeds once the folder is
  // made.
  EXPECT_EQ(Write(fs, file, "x"), ENOENT);
  ASSERT_EQ(fs.CreateFolder(folder.c_str()), 0);
  ASSERT_EQ(fs.CreateFolder(folder.c_str()), 0) << "an existing folder is no error";
  ASSERT_EQ(Write(fs, file, "hello"), 0);
  EXPECT_EQ(ReadAll(fs, file), "hello");
  KOVFileInfo info;
  ASSERT_EQ(fs.Stat(file.c_str(), &info), 0);
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(info.size, 5u);
  EXPECT_GT(info.modified_ns, 0);
  // Stat on a missing name is no error: it returns 0 and reports the absence in exists, unlike
  // OpenRead, which answers ENOENT.
  ASSERT_EQ(fs.Stat((folder + sep + "none").c_str(), &info), 0);
  EXPECT_FALSE(info.exists);
  std::unique_ptr<KOVReadFile> reader;
  EXPECT_EQ(fs.OpenRead(folder.c_str(), &reader), EISDIR);
  ASSERT_EQ(fs.Rename(file.c_str(), (folder + sep + "moved.txt").c_str()), 0);
  EXPECT_EQ(ReadAll(fs, folder + sep + "moved.txt"), "hello");
  EXPECT_FALSE(Exists(fs, file));
  EXPECT_EQ(fs.SyncFolder((folder + sep + "moved.txt").c_str()), ENOTDIR);
}

}  // namespace
