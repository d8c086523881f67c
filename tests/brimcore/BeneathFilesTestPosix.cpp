// Files created, read and flagged through a folder held open beneath a
// base: a link (even a dangling one), a FIFO, a folder or a hard link at the
// name is refused, never followed; and a link swapped in on the folder's way
// after it was opened cannot send the step out of the tree.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "BeneathFileCalls.h"
#include "KOVFileSystem.h"
#include "TempTree.h"

namespace {

std::unique_ptr<KOVBeneathFolder> Held(const kovtest::TempTree& tree, const char* relative) {
  std::unique_ptr<KOVBeneathFolder> folder;
  EXPECT_EQ(0, KOVOpenFolderBeneath(KOVFileSystem::Default(), tree.Path("base").c_str(), relative,
                                    &folder));
  return folder;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(BeneathFilesPosixTest, OnlyTheFolderOwnRegularFilesAreTaken) {
  kovtest::TempTree tree;
  tree.Write("victim", "keep");
  tree.Write("base/in/file", "old");
  tree.MakeFolder("base/in/dir");
  ASSERT_EQ(0, ::chmod(tree.Path("victim").c_str(), 0644));
  ASSERT_EQ(0, ::symlink(tree.Path("victim").c_str(), tree.Path("base/in/link").c_str()));
  ASSERT_EQ(0, ::symlink(tree.Path("gone").c_str(), tree.Path("base/in/dangling").c_str()));
  ASSERT_EQ(0, ::link(tree.Path("victim").c_str(), tree.Path("base/in/hard").c_str()));
  ASSERT_EQ(0, ::mkfifo(tree.Path("base/in/fifo").c_str(), 0600));
  std::unique_ptr<KOVBeneathFolder> held = Held(tree, "in");
  ASSERT_TRUE(held);
  kovtest::ExpectFileCalls(held.get(),
                           {
                               {"new", 0, 0, 0},
                               {"file", EEXIST, 0, 0},
                               {"link", EEXIST, ELOOP, ELOOP},
                               {"dangling", EEXIST, ELOOP, ELOOP},
                               {"hard", EEXIST, 0, 0},  // its own content: nothing is followed
                               {"fifo", EEXIST, KOVErrNotRegularFile, KOVErrNotRegularFile},
                               {"dir", EEXIST, EISDIR, EISDIR},
                           },
                           [&tree](const char* name, bool read_only) {
                             const mode_t mode = ModeOf(tree.Path(std::string("base/in/") + name));
                             return read_only ? (mode & 0222) == 0 : (mode & S_IWUSR) != 0;
                           });
  EXPECT_EQ("new", tree.Read("base/in/new"));
  EXPECT_EQ("old", tree.Read("base/in/file"));
  EXPECT_EQ("keep", tree.Read("victim"));
  EXPECT_NE(0u, ModeOf(tree.Path("victim")) & S_IWUSR);
  EXPECT_FALSE(tree.Exists("gone"));
}

// The folder is held, not its path: once it was opened, its way may be
// replaced by a link to a folder out of the tree, and the new file still
// lands in the folder that was opened.
TEST(BeneathFilesPosixTest, ALinkSwappedInOnTheWayDoesNotMoveTheStep) {
  kovtest::TempTree tree;
  tree.MakeFolder("base/in");
  tree.MakeFolder("outside");
  std::unique_ptr<KOVBeneathFolder> held = Held(tree, "in");
  ASSERT_TRUE(held);
  ASSERT_EQ(0, ::rename(tree.Path("base/in").c_str(), tree.Path("base/moved").c_str()));
  ASSERT_EQ(0, ::symlink(tree.Path("outside").c_str(), tree.Path("base/in").c_str()));
  std::unique_ptr<KOVWriteFile> file;
  ASSERT_EQ(0, KOVCreateNewIn(held.get(), "copy", &file));
  EXPECT_EQ(0, file->Append("data", 4));
  EXPECT_EQ(0, file->Close());
  EXPECT_EQ(0, KOVSetReadOnlyIn(held.get(), "copy", true));
  EXPECT_EQ("data", tree.Read("base/moved/copy"));
  EXPECT_FALSE(tree.Exists("outside/copy"));
}

// A new file is its owner's alone, whatever the umask, until it is given
// its mode, which it then has exactly; a listing tells it.
TEST(BeneathFilesPosixTest, ANewFileIsItsOwnersUntilItGetsItsMode) {
  kovtest::TempTree tree;
  tree.MakeFolder("base/in");
  std::unique_ptr<KOVBeneathFolder> held = Held(tree, "in");
  ASSERT_TRUE(held);
  const mode_t previous = ::umask(0);
  std::unique_ptr<KOVWriteFile> file;
  EXPECT_EQ(0, KOVCreateNewIn(held.get(), "key", &file));
  file.reset();
  EXPECT_EQ(0600u, ModeOf(tree.Path("base/in/key")));
  ::umask(077);
  for (const unsigned mode : {0751u, 0644u, 0400u, 0u}) {
    EXPECT_EQ(0, KOVSetModeIn(held.get(), "key", mode));
    EXPECT_EQ(mode, ModeOf(tree.Path("base/in/key")));
    std::vector<KOVFolderEntry> entries;
    ASSERT_EQ(0, KOVReadFolder(tree.Path("base/in").c_str(), &entries));
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(mode, entries[0].mode);
    EXPECT_EQ(entries[0].read_only, (mode & 0200) == 0);
  }
  EXPECT_EQ(EINVAL, KOVSetModeIn(held.get(), "key", 04755));
  ::umask(previous);
}

}  // namespace
