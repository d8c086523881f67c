// Writes and read-only flags through a folder held open beneath a base: a
// link, a FIFO, a folder or a hard link at the name is refused, never
// followed; and a link swapped in on the folder's way after it was opened
// cannot send the write out of the tree.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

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

TEST(BeneathFilesPosixTest, WritesAndFlagsTakeOnlyTheFolderOwnRegularFiles) {
  kovtest::TempTree tree;
  tree.Write("victim", "keep");
  tree.Write("base/in/file", "old");
  tree.MakeFolder("base/in/dir");
  ASSERT_EQ(0, ::chmod(tree.Path("victim").c_str(), 0644));
  ASSERT_EQ(0, ::symlink(tree.Path("victim").c_str(), tree.Path("base/in/link").c_str()));
  ASSERT_EQ(0, ::symlink(tree.Path("gone").c_str(), tree.Path("base/in/dangling").c_str()));
  ASSERT_EQ(0, ::link(tree.Path("victim").c_str(), tree.Path("base/in/hard").c_str()));
  ASSERT_EQ(0, ::mkfifo(tree.Path("base/in/fifo").c_str(), 0600));
  struct Case {
    const char* name;
    int write;  // KOVOpenWriteIn's answer
    int flag;   // KOVSetReadOnlyIn's, after the write
  } cases[] = {
      {"new", 0, 0},
      {"file", 0, 0},
      {"link", ELOOP, ELOOP},
      {"dangling", ELOOP, ELOOP},
      {"hard", EMLINK, 0},  // a flag changes the file, not a name: no other content is lost
      // A FIFO without a reader refuses a write open at once (ENXIO): nothing waits.
      {"fifo", ENXIO, KOVErrNotRegularFile},
      {"dir", EISDIR, EISDIR},
  };
  std::unique_ptr<KOVBeneathFolder> held = Held(tree, "in");
  ASSERT_TRUE(held);
  for (const Case& c : cases) {
    std::unique_ptr<KOVWriteFile> file;
    EXPECT_EQ(c.write, KOVOpenWriteIn(held.get(), c.name, &file)) << c.name;
    if (file) {
      EXPECT_EQ(0, file->Append("new", 3)) << c.name;
      EXPECT_EQ(0, file->Close()) << c.name;
      EXPECT_EQ("new", tree.Read(std::string("base/in/") + c.name)) << c.name;
    }
    EXPECT_EQ(c.flag, KOVSetReadOnlyIn(held.get(), c.name, true)) << c.name;
    if (c.flag == 0 && std::string(c.name) != "hard") {
      EXPECT_EQ(0444 & ModeOf(tree.Path(std::string("base/in/") + c.name)),
                ModeOf(tree.Path(std::string("base/in/") + c.name)))
          << c.name;
      EXPECT_EQ(0, KOVSetReadOnlyIn(held.get(), c.name, false)) << c.name;
      EXPECT_NE(0u, ModeOf(tree.Path(std::string("base/in/") + c.name)) & S_IWUSR) << c.name;
    }
    ::chmod(tree.Path("victim").c_str(), 0644);
  }
  EXPECT_EQ("keep", tree.Read("victim"));
  EXPECT_FALSE(tree.Exists("gone"));
}

// The folder is held, not its path: once it was opened, its way may be
// replaced by a link to a folder out of the tree, and the write still lands
// in the folder that was opened.
TEST(BeneathFilesPosixTest, ALinkSwappedInOnTheWayDoesNotMoveTheWrite) {
  kovtest::TempTree tree;
  tree.MakeFolder("base/in");
  tree.MakeFolder("outside");
  std::unique_ptr<KOVBeneathFolder> held = Held(tree, "in");
  ASSERT_TRUE(held);
  ASSERT_EQ(0, ::rename(tree.Path("base/in").c_str(), tree.Path("base/moved").c_str()));
  ASSERT_EQ(0, ::symlink(tree.Path("outside").c_str(), tree.Path("base/in").c_str()));
  std::unique_ptr<KOVWriteFile> file;
  ASSERT_EQ(0, KOVOpenWriteIn(held.get(), "copy", &file));
  EXPECT_EQ(0, file->Append("data", 4));
  EXPECT_EQ(0, file->Close());
  EXPECT_EQ(0, KOVSetReadOnlyIn(held.get(), "copy", true));
  EXPECT_EQ("data", tree.Read("base/moved/copy"));
  EXPECT_FALSE(tree.Exists("outside/copy"));
}

}  // namespace
