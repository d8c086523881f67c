/*
 * Exercises the file system interface against the real disk, with each test building its own
 * temporary tree and checking it from outside the interface. Most calls go through the currently
 * installed file system, which is process-wide state, so a test that replaces it has to put it
 * back. Calls answer 0 or an errno value, while results such as an open file, a lock or file
 * content come back through out-parameters that are checked as well. Where Windows and POSIX
 * differ, the expected outcome is chosen at run time from the path separator.
 */
#include "KOVFileSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KOVSystem.h"
#include "TempTree.h"

namespace {

using kovtest::TempTree;

// Asks for the current file system at each call instead of keeping a pointer, so a replacement
// takes effect at once.
KOVFileSystem* fs() { return KOVFileSystem::Current(); }

bool WindowsRules() { return KOVPathSeparator == '\\'; }

// Writes `content` through the seam in pieces: open, append, sync, close.
int WriteThroughSeam(const std::string& path, const std::string& content) {
  std::unique_ptr<KOVWriteFile> file;
  if (int error = fs()->OpenWrite(path.c_str(), &file)) return error;
  // Two appends show that the second continues where the first ended. Five bytes are split 2 and
  // 3; empty content gives two appends of length zero.
  std::size_t half = content.size() / 2;
  if (int error = file->Append(content.data(), half)) return error;
  if (int error = file->Append(content.data() + half, content.size() - half)) return error;
  if (int error = file->Sync()) return error;
  return file->Close();
}

TEST(FileSystemTest, CurrentIsTheDefaultUntilReplacedAndNullRestoresIt) {
  KOVFileSystem* platform = KOVFileSystem::Default();
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(KOVFileSystem::Current(), platform);

  // The wrapper lives on the stack, so it must be uninstalled before this test ends, or later
  // tests would call through a dangling pointer. The checks after it is installed are EXPECT, not
  // ASSERT, so that a failure cannot skip the restoring call.
  KOVFileSystemWrapper wrapper(platform);
  EXPECT_EQ(KOVFileSystem::SetCurrent(&wrapper), platform);
  EXPECT_EQ(KOVFileSystem::Current(), &wrapper);
  // SetCurrent returns the file system it replaces, here the wrapper, not the one it installs.
  EXPECT_EQ(KOVFileSystem::SetCurrent(nullptr), &wrapper);
  EXPECT_EQ(KOVFileSystem::Current(), platform);
}

TEST(FileSystemTest, AccessAndStatTellFilesFoldersAndMissingPathsApart) {
  TempTree tree;
  tree.Write("file.txt", "12345");
  tree.MakeFolder("folder");
  struct Case {
    const char* path;
    int exists;    // Access mode 0
    int readable;  // Access mode 4
    bool is_file;
    bool is_folder;
  } cases[] = {
      {"file.txt", 0, 0, true, false},          {"folder", 0, 0, false, true},
      {"missing", -1, -1, false, false},        {"missing/below", -1, -1, false, false},
      {"file.txt/below", -1, -1, false, false},
  };
  for (const Case& c : cases) {
    std::string path = tree.Path(c.path);
    EXPECT_EQ(fs()->Access(path.c_str(), 0), c.exists) << c.path;
    EXPECT_EQ(fs()->Access(path.c_str(), 4), c.readable) << c.path;
    KOVFileInfo info;
    info.exists = true;  // must be overwritten
    // A missing path is not an error for Stat: it answers 0 and tells the absence through
    // info.exists, even where a parent is missing or is a file.
    EXPECT_EQ(fs()->Stat(path.c_str(), &info), 0) << c.path;
    EXPECT_EQ(info.exists, c.is_file || c.is_folder) << c.path;
    EXPECT_EQ(info.is_directory, c.is_folder) << c.path;
    if (c.is_file) {
      EXPECT_EQ(info.size, 5u) << c.path;
      EXPECT_GT(info.modified_ns, 0) << c.path;
    }
  }
}

TEST(FileSystemTest, ReadWholeFileGivesEveryByte) {
  TempTree tree;
  // 3,145,745 bytes: the odd 17 at the end make the last piece a partial one for any reader
  // working in power-of-two blocks larger than one byte.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  // The pattern repeats every 251 bytes, a prime, so a power-of-two block that is dropped, doubled
  // or misplaced changes the content. For example i = 36 gives 252 % 251 = 1. Zero bytes occur
  // too.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"small", "line 1\r\nline 2\n"},
      {"with-nul", std::string("a\0b\0", 4)},
      {"big", big},
  };
  for (const Case& c : cases) {
    tree.Write(c.name, c.content);
    // Starting with text in the string shows that a read replaces it instead of appending; the
    // empty file is the sharpest case.
    std::string content = "left over";
    EXPECT_EQ(KOVReadWholeFile(tree.Path(c.name).c_str(), &content), 0) << c.name;
    // Compared as a bool so that a mismatch prints the size and not megabytes of content.
    EXPECT_TRUE(content == c.content) << c.name << ": " << content.size() << " bytes read";
  }
}

TEST(FileSystemTest, ReadingAFolderOrAMissingFileFailsAndLeavesNothing) {
  TempTree tree;
  tree.MakeFolder("folder");
  struct Case {
    const char* path;
    int error;
  } cases[] = {{"folder", EISDIR}, {"missing", ENOENT}, {"missing/below", ENOENT}};
  for (const Case& c : cases) {
    std::string path = tree.Path(c.path);
    std::unique_ptr<KOVReadFile> file;
    // A folder is refused at the open itself, although a plain POSIX open for reading would accept
    // a directory and fail only at the read.
    EXPECT_EQ(fs()->OpenRead(path.c_str(), &file), c.error) << c.path;
    EXPECT_EQ(file, nullptr) << c.path;
    std::string content = "left over";
    EXPECT_EQ(KOVReadWholeFile(path.c_str(), &content), c.error) << c.path;
    EXPECT_EQ(content, "") << c.path;
  }
}

TEST(FileSystemTest, WriteSyncAndRenameOverReplacesTheTarget) {
  TempTree tree;
  // The old text is longer than the new, so a target overwritten in place would show a leftover
  // tail.
  tree.Write("PRESENT", "old content that is longer than the new one\n");
  std::string temp = tree.Path("PRESENT.Temp");
  ASSERT_EQ(WriteThroughSeam(temp, "new\n"), 0);
  EXPECT_EQ(fs()->SyncFolder(tree.root().c_str()), 0);
  EXPECT_EQ(fs()->RenameOver(temp.c_str(), tree.Path("PRESENT").c_str()), 0);
  EXPECT_EQ(tree.Read("PRESENT"), "new\n");
  EXPECT_FALSE(tree.Exists("PRESENT.Temp"));

  // Opening for writing truncates; a closed file takes no more data.
  std::unique_ptr<KOVWriteFile> file;
  // Nothing is appended between this open and the close, so the empty file found below can only
  // come from the open.
  ASSERT_EQ(fs()->OpenWrite(tree.Path("PRESENT").c_str(), &file), 0);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(file->Append("x", 1), EBADF);
  EXPECT_EQ(file->Sync(), EBADF);
  EXPECT_EQ(tree.Read("PRESENT"), "");

  std::unique_ptr<KOVWriteFile> none;
  EXPECT_EQ(fs()->OpenWrite(tree.Path("missing/file").c_str(), &none), ENOENT);
  EXPECT_EQ(none, nullptr);
}

TEST(FileSystemTest, RenameMovesAndFollowsThePlatformRuleForAnExistingTarget) {
  TempTree tree;
  tree.Write("a", "A");
  tree.Write("b", "B");
  EXPECT_EQ(fs()->Rename(tree.Path("a").c_str(), tree.Path("c").c_str()), 0);
  EXPECT_FALSE(tree.Exists("a"));
  EXPECT_EQ(tree.Read("c"), "A");

  // Windows refuses to rename over an existing file; POSIX replaces it.
  int over = fs()->Rename(tree.Path("c").c_str(), tree.Path("b").c_str());
  if (WindowsRules()) {
    EXPECT_EQ(over, EEXIST);
    EXPECT_EQ(tree.Read("b"), "B");
    EXPECT_EQ(tree.Read("c"), "A");
  } else {
    EXPECT_EQ(over, 0);
    EXPECT_EQ(tree.Read("b"), "A");
  }
  EXPECT_EQ(fs()->Rename(tree.Path("missing").c_str(), tree.Path("d").c_str()), ENOENT);
  // A failed replacement must not cost the target: b still has to exist afterwards.
  EXPECT_EQ(fs()->RenameOver(tree.Path("missing").c_str(), tree.Path("b").c_str()), ENOENT);
  EXPECT_TRUE(tree.Exists("b"));
}

// An open folder's steps answer and end as the path calls on the same
// entries do, the platform's rename rule included.
TEST(FileSystemTest, AnOpenFolderStepsAsThePathCallsDo) {
  // The cases run in order on the same entries, each starting from what the last one left.
  // Renaming c onto b meets an existing target, and the second removal of b finds it gone.
  struct Case {
    char call;  // 'n' rename, 'r' remove, 'a' reset attributes
    const char* from;
    const char* to;
  } cases[] = {{'n', "a", "c"},  {'n', "c", "b"},      {'n', "missing", "d"},
               {'a', "b", ""},   {'r', "b", ""},       {'r', "b", ""},
               {'r', "sub", ""}, {'a', "missing", ""}, {'n', "sub", "sub2"}};
  // Two identical trees take the same steps, one through the open folder and one by path.
  // Comparing answers and snapshots after each step needs no fixed error numbers, so the table
  // serves both platforms.
  TempTree byFolder, byPath;
  for (TempTree* tree : {&byFolder, &byPath}) {
    tree->Write("dir/a", "A");
    tree->Write("dir/b", "B");
    tree->MakeFolder("dir/sub");
  }
  std::unique_ptr<KOVFolder> folder;
  ASSERT_EQ(0, fs()->OpenFolder(byFolder.Path("dir").c_str(), &folder));
  for (const Case& c : cases) {
    const std::string from = byPath.Path(std::string("dir/") + c.from);
    const std::string to = byPath.Path(std::string("dir/") + c.to);
    int expected = 0, got = 0;
    switch (c.call) {
      case 'n':
        expected = fs()->Rename(from.c_str(), to.c_str());
        got = folder->Rename(c.from, c.to);
        break;
      case 'r':
        expected = fs()->Remove(from.c_str());
        got = folder->Remove(c.from);
        break;
      default:
        expected = fs()->ResetAttributes(from.c_str());
        got = folder->ResetAttributes(c.from);
    }
    EXPECT_EQ(expected, got) << c.call << " " << c.from << " " << c.to;
    EXPECT_EQ(byPath.Snapshot(), byFolder.Snapshot()) << c.call << " " << c.from;
  }
  // The POSIX file system resolves the folder when it opens it; the default
  // (Windows) composes paths and finds the folder missing at each step.
  const int missing = fs()->OpenFolder(byFolder.Path("none").c_str(), &folder);
  if (WindowsRules()) {
    // This has to be an ASSERT: the next line uses the folder that this open gave.
    ASSERT_EQ(0, missing);
    EXPECT_EQ(ENOENT, folder->Remove("a"));
  } else {
    EXPECT_EQ(ENOENT, missing);
  }
}

TEST(FileSystemTest, CreateFolderMakesOneLevelAndAcceptsAnExistingFolder) {
  TempTree tree;
  tree.Write("file", "x");
  // Order matters: the second "new" meets the folder made by the first. An existing folder is
  // accepted, an existing file of that name is not.
  struct Case {
    const char* path;
    int error;
  } cases[] = {
      {"new", 0},
      {"new", 0},  // again: already there
      {"missing/new", ENOENT},
      {"file", EEXIST},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fs()->CreateFolder(tree.Path(c.path).c_str()), c.error) << c.path;
  }
  KOVFileInfo info;
  ASSERT_EQ(fs()->Stat(tree.Path("new").c_str(), &info), 0);
  EXPECT_TRUE(info.is_directory);
}

// A folder is taken back only when empty: one that holds anything stays.
TEST(FileSystemTest, RemoveEmptyFolderTakesAnEmptyFolderOnly) {
  TempTree tree;
  tree.MakeFolder("empty");
  tree.Write("full/x", "x");
  tree.Write("file", "x");
  // The first case removes the folder that the second then misses, so these two must stay in this
  // order.
  struct Case {
    const char* path;
    int error;
    bool stays;
  } cases[] = {
      {"empty", 0, false},
      {"empty", ENOENT, false},  // gone already
      {"full", ENOTEMPTY, true},
      {"file", ENOTDIR, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KOVRemoveEmptyFolder(tree.Path(c.path).c_str()), c.error) << c.path;
    EXPECT_EQ(tree.Exists(c.path), c.stays) << c.path;
  }
  EXPECT_EQ(tree.Read("full/x"), "x");
}

TEST(FileSystemTest, NonAsciiNamesRoundTrip) {
  TempTree tree;
  // A hex escape takes in every hex digit after it, so a letter from a to f or a digit placed
  // directly behind one would change the character. The '-', '.' and 't' used here end it.
  const std::string name = "caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac.txt";  // é, 日本
  const std::string renamed = "\xe6\x97\xa5\xe6\x9c\xac-2";
  std::string path = tree.Path(name);
  ASSERT_EQ(WriteThroughSeam(path, "\xc3\xa9t\xc3\xa9"), 0);
  // The name on disk is the same text seen from outside the seam.
  EXPECT_EQ(tree.Read(name), "\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(fs()->Access(path.c_str(), 4), 0);
  std::string content;
  EXPECT_EQ(KOVReadWholeFile(path.c_str(), &content), 0);
  EXPECT_EQ(content, "\xc3\xa9t\xc3\xa9");

  EXPECT_EQ(fs()->RenameOver(path.c_str(), tree.Path(renamed).c_str()), 0);
  EXPECT_TRUE(tree.Exists(renamed));
  EXPECT_EQ(fs()->CreateFolder(tree.Path("\xc3\xa9").c_str()), 0);
  EXPECT_TRUE(tree.Exists("\xc3\xa9"));
  EXPECT_EQ(fs()->Remove(tree.Path(renamed).c_str()), 0);
  EXPECT_FALSE(tree.Exists(renamed));
}

TEST(FileSystemTest, ALockWaitsForTheHolderToReleaseIt) {
  TempTree tree;
  std::string path = tree.Path("lock");
  std::unique_ptr<KOVFileLock> first;
  ASSERT_EQ(fs()->Lock(path.c_str(), &first), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(tree.Exists("lock"));

  // Atomic because the second thread writes it while this one reads it.
  std::atomic<bool> taken{false};
  std::atomic<int> result{-1};
  std::thread second([&] {
    std::unique_ptr<KOVFileLock> lock;
    result = fs()->Lock(path.c_str(), &lock);
    taken = true;
  });
  // A lock that excludes nothing is taken at once; give it time to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // EXPECT and not ASSERT: returning early would destroy a thread that is still joinable, which
  // ends the process.
  EXPECT_FALSE(taken) << "the second lock did not wait for the first";
  // The release must come before the join, since the second thread cannot finish while the first
  // lock is held.
  first.reset();
  second.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(result, 0);

  std::unique_ptr<KOVFileLock> none;
  EXPECT_EQ(fs()->Lock(tree.Path("missing/lock").c_str(), &none), ENOENT);
}

TEST(FileSystemTest, ALockFileGoesWithItsLastHolder) {
  TempTree tree;
  std::string path = tree.Path("lock");
  std::unique_ptr<KOVFileLock> held;
  ASSERT_EQ(fs()->TryLock(path.c_str(), &held), 0);
  // Both attempts come from one process and one thread, so the lock must exclude a second holder
  // there too, not just other processes.
  std::unique_ptr<KOVFileLock> other;
  EXPECT_EQ(fs()->TryLock(path.c_str(), &other), EWOULDBLOCK);
  EXPECT_EQ(other, nullptr);
  held.reset();
  EXPECT_FALSE(tree.Exists("lock"));
  ASSERT_EQ(fs()->TryLock(path.c_str(), &other), 0);
  other.reset();
  EXPECT_FALSE(tree.Exists("lock"));
}

// Holders that come and go while others wait on the file that the last one
// removed: never two at once.
TEST(FileSystemTest, ALockExcludesWhileItsFileComesAndGoes) {
  // Four threads take the lock 50 times each, 200 turns in all, so the file is removed and made
  // again while others are waiting for it.
  TempTree tree;
  std::string path = tree.Path("lock");
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::atomic<int> failures{0};
  std::atomic<int> lastError{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        std::unique_ptr<KOVFileLock> lock;
        if (int error = fs()->Lock(path.c_str(), &lock)) {
          lastError = error;
          ++failures;
          continue;
        }
        // Counts the holders at this moment, itself included: 1 when the lock excludes, 2 or more
        // when it does not.
        int now = ++inside;
        if (now > most) most = now;
        std::this_thread::yield();
        // Counted down before the lock is released at the end of the iteration, so the next holder
        // cannot find this one still counted.
        --inside;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0) << std::strerror(lastError);
  // Exactly 1: a 0 would mean that no thread ever got the lock.
  EXPECT_EQ(most, 1);
  EXPECT_FALSE(tree.Exists("lock"));
}

}  // namespace
