// The platform's folder listing: every name that is no link, and
// completeness only where a name it lacks cannot be opened.
#include <gtest/gtest.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "KOVFileSystem.h"
#include "KOVSystem.h"
#include "TempTree.h"

namespace kovtest {
namespace {

struct Listing {
  std::vector<std::string> names;  // sorted
  bool complete = false;
};

Listing List(const std::string& folder) {
  KOVFolderListing listing;
  EXPECT_EQ(0, KOVFileSystem::Default()->ListFolder(folder.c_str(), &listing)) << folder;
  Listing sorted;
  for (const char* at = listing.names.data(); at < listing.names.data() + listing.names.size();
       at += std::strlen(at) + 1) {
    sorted.names.push_back(at);
  }
  EXPECT_EQ(listing.count, sorted.names.size());
  std::sort(sorted.names.begin(), sorted.names.end());
  sorted.complete = listing.complete;
  return sorted;
}

TEST(FolderListingTest, ListsEveryNameButLinksAndIsCompleteOnlyWithoutThem) {
  TempTree tree;
  tree.Write("plain/file", "x");
  tree.Write("plain/file.beforeSPK", "x");
  tree.MakeFolder("plain/folder");
  tree.Write("linked/file", "x");
  ASSERT_EQ(0, ::symlink(tree.Path("linked/file").c_str(), tree.Path("linked/link").c_str()));

  const Listing plain = List(tree.Path("plain"));
  EXPECT_EQ((std::vector<std::string>{"file", "file.beforeSPK", "folder"}), plain.names);
  const Listing linked = List(tree.Path("linked"));
  EXPECT_EQ(std::vector<std::string>{"file"}, linked.names);
  EXPECT_FALSE(linked.complete);

  // Where the listing says it is complete, what it lacks is not there, in
  // any spelling.
  if (plain.complete) {
    for (const char* lacking : {"FILE", "File.beforeSPK", "file.beforespk", "none"}) {
      EXPECT_EQ(-1, KOVFileAccess(tree.Path("plain/" + std::string(lacking)).c_str(), 0))
          << lacking;
    }
  }
  KOVFolderListing missing;
  EXPECT_EQ(ENOENT, KOVFileSystem::Default()->ListFolder(tree.Path("none").c_str(), &missing));
  EXPECT_EQ(0u, missing.count);
  EXPECT_FALSE(missing.complete);
}

// A tmpfs folder without case folding matches names byte for byte.
TEST(FolderListingTest, ATmpfsFolderIsListedCompletely) {
  struct statfs info;
  if (::statfs("/dev/shm", &info) != 0 || info.f_type != 0x01021994) {
    GTEST_SKIP() << "no tmpfs at /dev/shm";
  }
  ScopedEnv tmpdir("TMPDIR", "/dev/shm");
  TempTree tree;
  tree.Write("plain/file", "x");
  EXPECT_TRUE(List(tree.Path("plain")).complete);
}

}  // namespace
}  // namespace kovtest
