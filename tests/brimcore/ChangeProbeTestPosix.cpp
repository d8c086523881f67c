// The dry run's overlay refuses what the disk beneath it would refuse now,
// with the same error, and changes nothing there: a file or folder flagged
// immutable (as root can make one), a folder another user cannot write, a
// lock that another holds or that the caller cannot make.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "FileFlags.h"
#include "KOVOverlayFileSystem.h"
#include "TempTree.h"

namespace {

using kovtest::SetImmutable;
using kovtest::TempTree;

int Write(KOVFileSystem& fs, const std::string& path) {
  std::unique_ptr<KOVWriteFile> file;
  if (const int error = fs.OpenWrite(path.c_str(), &file)) return error;
  return file->Close();
}

// A change made through `fs` (the overlay, or the disk itself): its error.
struct Change {
  const char* what;
  int (*call)(KOVFileSystem&, const TempTree&);
  int error;
};

int Remove(KOVFileSystem& fs, const TempTree& t) { return fs.Remove(t.Path("bin/a.dll").c_str()); }
int RenameAway(KOVFileSystem& fs, const TempTree& t) {
  return fs.Rename(t.Path("bin/a.dll").c_str(), t.Path("bin/a.dll.beforeSPK").c_str());
}
int RenameOnto(KOVFileSystem& fs, const TempTree& t) {
  return fs.Rename(t.Path("bin/b.dll").c_str(), t.Path("bin/a.dll").c_str());
}
int Truncate(KOVFileSystem& fs, const TempTree& t) { return Write(fs, t.Path("bin/a.dll")); }
int AddFile(KOVFileSystem& fs, const TempTree& t) { return Write(fs, t.Path("bin/new.dll")); }
int AddFolder(KOVFileSystem& fs, const TempTree& t) {
  return fs.CreateFolder(t.Path("bin/plugins").c_str());
}
// A file of another owner in a folder everyone may write, but sticky.
int RemoveFromSticky(KOVFileSystem& fs, const TempTree& t) {
  return fs.Remove(t.Path("shared/root.dll").c_str());
}
int AddToSticky(KOVFileSystem& fs, const TempTree& t) {
  return Write(fs, t.Path("shared/mine.dll"));
}
// Made in memory, then filled: a folder of the caller's own.
int FillOwnFolder(KOVFileSystem& fs, const TempTree& t) {
  return fs.CreateFolder(t.Path("own").c_str()) || Write(fs, t.Path("own/x.dll"));
}

class ChangeProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Write("bin/a.dll", "a");
    tree_.Write("bin/b.dll", "b");
    tree_.Write("control/PRESENT", "table");
    before_ = tree_.Snapshot();
  }
  void TearDown() override {
    SetImmutable(tree_.Path("bin/a.dll"), false);
    SetImmutable(tree_.Path("bin"), false);
  }

  // Every change of `changes` through a new overlay: its error, and nothing
  // recorded when it fails.
  void Expect(const Change* begin, const Change* end, const std::string& why) {
    for (const Change* c = begin; c != end; ++c) {
      KOVOverlayFileSystem overlay(KOVFileSystem::Default());
      EXPECT_EQ(c->call(overlay, tree_), c->error) << why << ": " << c->what;
      if (c->error == 0) continue;
      EXPECT_TRUE(overlay.Changes().empty()) << why << ": " << c->what;
      // The real call is refused alike, changing nothing.
      EXPECT_EQ(c->call(*KOVFileSystem::Default(), tree_), c->error) << why << ": " << c->what;
    }
  }

  TempTree tree_;
  std::vector<std::string> before_;
};

TEST_F(ChangeProbeTest, AnImmutableFileOrFolderRefusesWhatTheRealCallWould) {
  if (const int error = SetImmutable(tree_.Path("bin/a.dll"), true)) {
    GTEST_SKIP() << "the immutable flag cannot be set here: " << std::strerror(error);
  }
  const Change file[] = {
      {"delete it", Remove, EPERM},          {"rename it away", RenameAway, EPERM},
      {"rename onto it", RenameOnto, EPERM}, {"write over it", Truncate, EPERM},
      {"add a file beside it", AddFile, 0},  {"fill a folder of one's own", FillOwnFolder, 0},
  };
  Expect(std::begin(file), std::end(file), "an immutable file");
  ASSERT_EQ(SetImmutable(tree_.Path("bin/a.dll"), false), 0);

  ASSERT_EQ(SetImmutable(tree_.Path("bin"), true), 0);
  const Change folder[] = {
      {"add a file", AddFile, EPERM},
      {"add a folder", AddFolder, EPERM},
      {"delete a file", Remove, EPERM},
      {"fill a folder of one's own", FillOwnFolder, 0},
  };
  Expect(std::begin(folder), std::end(folder), "an immutable folder");
  ASSERT_EQ(SetImmutable(tree_.Path("bin"), false), 0);
  EXPECT_EQ(tree_.Snapshot(), before_);
}

// As another user: the tree's folders are root's (0755), so nothing in them
// can be changed, and the lock cannot be made; in a sticky folder everyone
// may write, a file can be added but root's cannot be taken. The answers
// come back as the child's exit status (the number of the case that differs).
TEST_F(ChangeProbeTest, AFolderTheCallerCannotWriteRefusesWhatTheRealCallWould) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run a child as another user";
  const uid_t nobody = 65534;
  ASSERT_EQ(chmod(tree_.root().c_str(), 0755), 0);
  tree_.Write("shared/root.dll", "root's");
  ASSERT_EQ(chmod(tree_.Path("shared").c_str(), 01777), 0);
  before_ = tree_.Snapshot();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
        setresuid(nobody, nobody, nobody) != 0) {
      _exit(100);
    }
    const Change cases[] = {
        {"delete", Remove, EACCES},
        {"rename away", RenameAway, EACCES},
        {"add a file", AddFile, EACCES},
        {"add a folder", AddFolder, EACCES},
        {"write over", Truncate, EACCES},
        {"delete another's file from a sticky folder", RemoveFromSticky, EPERM},
    };
    int index = 0;
    for (const Change& c : cases) {
      ++index;
      KOVOverlayFileSystem overlay(KOVFileSystem::Default());
      if (c.call(overlay, tree_) != c.error || !overlay.Changes().empty() ||
          c.call(*KOVFileSystem::Default(), tree_) != c.error) {
        _exit(index);
      }
    }
    KOVOverlayFileSystem overlay(KOVFileSystem::Default());
    if (AddToSticky(overlay, tree_) != 0) _exit(40);  // a folder everyone may write
    std::unique_ptr<KOVFileLock> lock;
    const std::string path = tree_.Path("control/.kovlock");
    if (KOVTryLock(&overlay, path.c_str(), &lock) != EACCES) _exit(50);
    if (KOVFileSystem::Default()->TryLock(path.c_str(), &lock) != EACCES) _exit(51);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot drop to another user here";
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "the case that differs (40: a new file in a sticky folder; 50, 51: the lock)";
  EXPECT_EQ(tree_.Snapshot(), before_);
}

// A lock another holds: tried, EWOULDBLOCK; taken, the holder's release is
// waited for. No lock file is ever made or left by the overlay.
TEST_F(ChangeProbeTest, TheLockAnswersAsTheDisksAndIsHeldInMemoryOnly) {
  const std::string path = tree_.Path("control/.kovlock");
  KOVOverlayFileSystem overlay(KOVFileSystem::Default());
  std::unique_ptr<KOVFileLock> mine;
  ASSERT_EQ(KOVTryLock(&overlay, path.c_str(), &mine), 0);
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "a free lock left its file";
  mine.reset();
  EXPECT_EQ(KOVTryLock(&overlay, tree_.Path("none/.kovlock").c_str(), &mine), ENOENT);

  std::unique_ptr<KOVFileLock> holder;
  ASSERT_EQ(KOVFileSystem::Default()->Lock(path.c_str(), &holder), 0);
  EXPECT_EQ(KOVTryLock(&overlay, path.c_str(), &mine), EWOULDBLOCK);
  std::atomic<bool> released{false};
  std::thread release([&holder, &released] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    released = true;
    holder.reset();
  });
  EXPECT_EQ(overlay.Lock(path.c_str(), &mine), 0);
  EXPECT_TRUE(released) << "the holder's release was not waited for";
  release.join();
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "the overlay left a lock file";
  EXPECT_EQ(tree_.Snapshot(), before_);
}

}  // namespace
