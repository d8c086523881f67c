/*
 * Puts a file, a folder, three symbolic links and a FIFO in one temporary folder and checks the
 * kind that a reading gives for each. It calls ReadFolder of the platform's file system directly.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "KOVFileSystem.h"
#include "TempTree.h"

namespace {

// Links and FIFOs are told as what they are, never followed: a tree walk must
// not deliver what a link points at.
TEST(ReadFolderPosixTest, LinksAndSpecialFilesAreNeitherFollowedNorLeftOut) {
  kovtest::TempTree tree;
  tree.Write("target", "12345");
  tree.MakeFolder("dir");
  ASSERT_EQ(::symlink(tree.Path("target").c_str(), tree.Path("file-link").c_str()), 0);
  ASSERT_EQ(::symlink(tree.Path("dir").c_str(), tree.Path("dir-link").c_str()), 0);
  // symlink does not look for its target, so this works with nothing there. A reading that
  // followed links would find no file to describe.
  ASSERT_EQ(::symlink("nowhere", tree.Path("dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(tree.Path("fifo").c_str(), 0600), 0);

  std::vector<KOVFolderEntry> entries;
  ASSERT_EQ(KOVFileSystem::Default()->ReadFolder(tree.root().c_str(), &entries), 0);
  struct Case {
    const char* name;
    KOVFolderEntry::Kind kind;
  } cases[] = {{"target", KOVFolderEntry::kFile},    {"dir", KOVFolderEntry::kFolder},
               {"file-link", KOVFolderEntry::kLink}, {"dir-link", KOVFolderEntry::kLink},
               {"dangling", KOVFolderEntry::kLink},  {"fifo", KOVFolderEntry::kOther}};
  // Together with the search for each of the six names, the count shows that nothing else is
  // listed, such as "." or "..".
  EXPECT_EQ(entries.size(), std::size(cases));
  for (const Case& c : cases) {
    bool found = false;
    for (const KOVFolderEntry& e : entries) {
      if (e.name != c.name) continue;
      found = true;
      EXPECT_EQ(e.kind, c.kind) << c.name;
    }
    EXPECT_TRUE(found) << c.name;
  }
}

}  // namespace
