/*
 * Checks what reading one folder returns, on real temporary folders, through an overlay and
 * through wrappers. Listing turns the entries into a map from name to a short text and hands the
 * error back beside it, so a test compares a whole folder in one step whatever order the entries
 * came in. The name listing used for existence probes is held against the same reading. Changes
 * are made through the overlay alone, and the base is read again afterwards to show that it kept
 * its files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KOVFileSystem.h"
#include "KOVOverlayFileSystem.h"
#include "KOVSystem.h"
#include "MemoryTree.h"
#include "TempTree.h"

namespace {

using kovtest::TempTree;

// name -> "kind size flag", for comparing whole listings.
std::map<std::string, std::string> Listing(KOVFileSystem* fs, const std::string& path, int* error) {
  std::vector<KOVFolderEntry> entries;
  *error = KOVReadFolder(fs, path.c_str(), &entries);
  std::map<std::string, std::string> out;
  for (const KOVFolderEntry& e : entries) {
    // Indexed by the entry's kind, so these texts must stay in the order of the enumerators; a new
    // kind needs a text here too.
    static const char* const kinds[] = {"file", "folder", "link", "other"};
    out[e.name] =
        std::string(kinds[e.kind]) + " " + std::to_string(e.size) + (e.read_only ? " ro" : " rw");
  }
  return out;
}

// Takes the write bits from owner, group and others and leaves the rest, so 0644 becomes 0444. On
// Windows this sets the read-only attribute.
void MakeReadOnly(const std::string& path) {
  namespace fs = std::filesystem;
  fs::permissions(fs::u8path(path),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

TEST(ReadFolderTest, TellsEveryEntryWithItsKindSizeAndReadOnlyFlag) {
  TempTree tree;
  tree.Write("a.txt", "12345");
  tree.Write("locked.dll", "xy");
  MakeReadOnly(tree.Path("locked.dll"));
  // Creates sub along with the file in it. The root's listing must show sub but not inner, as a
  // reading goes one level deep.
  tree.Write("sub/inner", "");
  tree.MakeFolder("empty");
  tree.Write("caf\xC3\xA9", "1");

  struct Case {
    std::string folder;
    int error;
    std::map<std::string, std::string> entries;
  } cases[] = {
      {"",
       0,
       {{"a.txt", "file 5 rw"},
        {"locked.dll", "file 2 ro"},
        {"sub", "folder 0 rw"},
        {"empty", "folder 0 rw"},
        {"caf\xC3\xA9", "file 1 rw"}}},
      {"sub", 0, {{"inner", "file 0 rw"}}},
      {"empty", 0, {}},
      {"missing", ENOENT, {}},
      {"a.txt", ENOTDIR, {}},
  };
  for (const Case& c : cases) {
    const std::string path = c.folder.empty() ? tree.root() : tree.Path(c.folder);
    // Starts at a value that no case expects, so a reading that left the error unset would show.
    int error = -1;
    EXPECT_EQ(Listing(KOVFileSystem::Default(), path, &error), c.entries) << c.folder;
    EXPECT_EQ(error, c.error) << c.folder;
  }
  // Windows refuses to delete a read-only file, so the flag is taken off again before the tree is
  // done with.
  std::filesystem::permissions(std::filesystem::u8path(tree.Path("locked.dll")),
                               std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

// The platform's listing of names (for the existence probe) comes from the
// same walk: the names the reading finds in a folder without links, the same
// errors; on Windows, whose names match without regard to case, it never
// answers for a name it lacks.
TEST(ReadFolderTest, TheListingOfNamesFindsWhatTheReadingFinds) {
  TempTree tree;
  tree.Write("a.txt", "12345");
  tree.Write("sub/inner", "");
  tree.MakeFolder("empty");
  tree.Write("caf\xC3\xA9", "1");
  for (const char* folder : {"", "sub", "empty", "missing", "a.txt"}) {
    const std::string path = *folder ? tree.Path(folder) : tree.root();
    int readError = -1;
    std::vector<std::string> read;
    // The map is sorted by name, so the names collected here are in order already.
    for (const auto& entry : Listing(KOVFileSystem::Default(), path, &readError)) {
      read.push_back(entry.first);
    }
    KOVFolderListing listing;
    const int listError = KOVFileSystem::Default()->ListFolder(path.c_str(), &listing);
    std::vector<std::string> listed;
    // The names lie one after another in one string, each ended by a NUL. With "a.txt" at 0, the
    // step is 5 + 1 and the next name starts at 6. The step reads the name just added, so the body
    // must push one in each round.
    for (std::size_t at = 0; at < listing.names.size(); at += listed.back().size() + 1) {
      listed.push_back(listing.names.c_str() + at);
    }
    // The listing comes in the platform's order and has to be sorted before it can equal the names
    // from the map.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(readError, listError) << folder;
    EXPECT_EQ(read, listed) << folder;
    EXPECT_EQ(listed.size(), listing.count) << folder;
    // The separator tells Windows from POSIX at run time, so the test compiles unchanged on both.
    if (KOVPathSeparator == '\\') {
      EXPECT_FALSE(listing.complete) << folder;
    }
  }
}

TEST(ReadFolderTest, TheOverlayListsItsOwnChangesOverTheBase) {
  TempTree tree;
  tree.Write("keep", "1");
  tree.Write("gone", "22");
  tree.Write("moved", "333");
  KOVOverlayFileSystem overlay(KOVFileSystem::Default());
  std::unique_ptr<KOVWriteFile> file;
  ASSERT_EQ(overlay.OpenWrite(tree.Path("new").c_str(), &file), 0);
  // The file is neither closed nor synced before the listing, so its size of 4 has to count what
  // was appended to a file still open.
  ASSERT_EQ(file->Append("4444", 4), 0);
  ASSERT_EQ(overlay.Remove(tree.Path("gone").c_str()), 0);
  // The new name has no file in the base, yet must show the 3 bytes of the old one.
  ASSERT_EQ(overlay.Rename(tree.Path("moved").c_str(), tree.Path("there").c_str()), 0);
  ASSERT_EQ(overlay.CreateFolder(tree.Path("made").c_str()), 0);

  int error = -1;
  const std::map<std::string, std::string> expected = {
      {"keep", "file 1 rw"}, {"new", "file 4 rw"}, {"there", "file 3 rw"}, {"made", "folder 0 rw"}};
  EXPECT_EQ(Listing(&overlay, tree.root(), &error), expected);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Listing(&overlay, tree.Path("made"), &error).size(), 0u);
  EXPECT_EQ(error, 0);
  // The base still holds this file, so ENOENT can only come from the removal noted in the overlay.
  Listing(&overlay, tree.Path("gone"), &error);
  EXPECT_EQ(error, ENOENT);
  // The base is as it was.
  EXPECT_EQ(Listing(KOVFileSystem::Default(), tree.root(), &error).size(), 3u);
}

// A wrapper that does not read folders itself hands the reading on to its
// target; a file system that cannot read folders says so.
TEST(ReadFolderTest, WrappersHandTheReadingOnAndOthersCannotRead) {
  TempTree tree;
  tree.Write("a", "1");
  KOVFileSystemWrapper plain(KOVFileSystem::Default());
  KOVFileSystemWrapper twice(&plain);
  kovtest::MemoryTree memory;
  // Makes the memory tree refuse to list folders. ENOSYS then says that it cannot read any folder,
  // which differs from ENOENT for a folder that is not there.
  memory.ListFolders(false);
  KOVFileSystemWrapper over_memory(&memory);
  struct Case {
    const char* what;
    KOVFileSystem* fs;
    int error;
    std::size_t count;
  } cases[] = {
      {"platform", KOVFileSystem::Default(), 0, 1},
      {"wrapper", &plain, 0, 1},
      {"wrapper of a wrapper", &twice, 0, 1},
      {"no reader", &memory, ENOSYS, 0},
      {"wrapper of no reader", &over_memory, ENOSYS, 0},
  };
  for (const Case& c : cases) {
    int error = -1;
    // An error must also leave no entries behind, hence a count of 0 for the two that cannot read.
    EXPECT_EQ(Listing(c.fs, tree.root(), &error).size(), c.count) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

}  // namespace
