// The platform's free file slots on POSIX: statvfs's count of the files the
// caller may still make, on a small tmpfs mounted for the test, and no limit
// where a file system counts no files at all.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "KOVFileSystem.h"
#include "TempTree.h"

namespace kovtest {
namespace {

// A tmpfs of 64 inodes over a folder, unmounted when done; mounted() false
// where this process may not mount (not root, or a container without the
// right).
class SmallTmpfs {
 public:
  explicit SmallTmpfs(const std::string& folder) : folder_(folder) {
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m,nr_inodes=64") == 0;
    error_ = mounted_ ? 0 : errno;
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount(folder_.c_str());
  }
  bool mounted() const { return mounted_; }
  int error() const { return error_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  int error_ = 0;
};

std::uint64_t Slots(const std::string& folder) {
  std::uint64_t slots = 0;
  EXPECT_EQ(0, KOVFreeFileSlots(folder.c_str(), &slots)) << folder;
  return slots;
}

TEST(FreeFileSlotsTest, ATmpfsCountsEachFileAndFolderMadeOrRemoved) {
  TempTree tree;
  tree.MakeFolder("mnt");
  const std::string mnt = tree.Path("mnt");
  SmallTmpfs tmpfs(mnt);
  if (!tmpfs.mounted())
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(tmpfs.error());
  const std::uint64_t start = Slots(mnt);
  EXPECT_LT(start, 64u) << "its root folder takes one";
  struct Case {
    const char* step;
    std::string path;
    bool folder;
    bool remove;
    std::uint64_t taken;  // slots taken since the start after the step
  } cases[] = {
      {"a file made", mnt + "/a", false, false, 1},
      {"a folder made", mnt + "/d", true, false, 2},
      {"a file in it", mnt + "/d/b", false, false, 3},
      {"the first file removed", mnt + "/a", false, true, 2},
  };
  for (const Case& c : cases) {
    KOVFileSystem* fs = KOVFileSystem::Default();
    std::unique_ptr<KOVWriteFile> file;
    if (c.remove) {
      ASSERT_EQ(0, fs->Remove(c.path.c_str())) << c.step;
    } else if (c.folder) {
      ASSERT_EQ(0, fs->CreateFolder(c.path.c_str())) << c.step;
    } else {
      ASSERT_EQ(0, fs->OpenWrite(c.path.c_str(), &file)) << c.step;
      ASSERT_EQ(0, file->Close()) << c.step;
    }
    EXPECT_EQ(start - c.taken, Slots(mnt)) << c.step;
  }
  EXPECT_EQ(start - 2, Slots(mnt + "/d")) << "asked of a folder below";
  std::uint64_t slots = 0;
  EXPECT_EQ(ENOENT, KOVFreeFileSlots((mnt + "/missing").c_str(), &slots));
}

// procfs, like btrfs, counts no files (statvfs's f_files 0): no limit, not
// "none free".
TEST(FreeFileSlotsTest, AFileSystemThatCountsNoFilesHasNoLimit) {
  EXPECT_EQ(KOVNoSlotLimit, Slots("/proc"));
}

}  // namespace
}  // namespace kovtest
