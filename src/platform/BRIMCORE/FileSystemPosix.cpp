// The POSIX file system: plain system calls, each retried when a signal
// interrupts it, every descriptor opened close-on-exec so that no tool started
// by the caller inherits a file of the tree.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "KOVSystem.h"
#include "PlatformFileSystem.h"

const char KOVPathSeparator = '/';

const std::size_t KOVPathLimit = PATH_MAX;

void KOVOpenStream(std::ofstream& stream, const char* path, std::ios_base::openmode mode) {
  if (!path) {
    stream.setstate(std::ios_base::failbit);
    return;
  }
  stream.open(path, mode);
}

namespace {

// True when the folder open as `fd` matches names byte for byte: its file
// system folds case nowhere, or only in folders whose case-folding flag is
// set, and this one's is not. A file system not known here may fold case.
bool MatchesNamesExactly(int fd) {
#ifdef __linux__
  struct statfs info;
  if (::fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case BTRFS_SUPER_MAGIC:
      return true;
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC: {
      const int kCaseFoldFlag = 0x40000000;  // FS_CASEFOLD_FL
      int flags = 0;
      if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) return (flags & kCaseFoldFlag) == 0;
      // A kernel whose tmpfs has no folder flags has no case folding either.
      return errno == ENOTTY;
    }
    default:
      return false;
  }
#else
  (void)fd;
  return false;
#endif
}

template <typename Call>
auto RetryOnInterrupt(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

int OpenDescriptor(const char* path, int flags, int* fd) {
  *fd = RetryOnInterrupt([&] { return ::open(path, flags | O_CLOEXEC, 0666); });
  return *fd < 0 ? errno : 0;
}

// Opens `path` (relative to the folder open as `at`, or AT_FDCWD) for
// `flags` without waiting on a FIFO or a device, and keeps it only when it
// is a regular file (a folder: EISDIR), then lets its reads and writes wait
// as usual.
int OpenRegularAt(int at, const char* path, int flags, int* fd) {
  *fd = RetryOnInterrupt([&] { return ::openat(at, path, flags | O_NONBLOCK | O_CLOEXEC, 0666); });
  if (*fd < 0) return errno;
  struct stat st;
  int error = ::fstat(*fd, &st) < 0                            ? errno
              : S_ISDIR(st.st_mode)                            ? EISDIR
              : !S_ISREG(st.st_mode)                           ? KOVErrNotRegularFile
              : ::fcntl(*fd, F_SETFL, flags & ~O_NONBLOCK) < 0 ? errno
                                                               : 0;
  if (error) {
    ::close(*fd);
    *fd = -1;
  }
  return error;
}

int OpenRegular(const char* path, int flags, int* fd) {
  return OpenRegularAt(AT_FDCWD, path, flags, fd);
}

// Closes once; close is not retried on EINTR, since Linux has released the
// descriptor already and a retry could close another thread's new file.
int CloseDescriptor(int* fd) {
  if (*fd < 0) return 0;
  int result = ::close(*fd);
  *fd = -1;
  return result < 0 && errno != EINTR ? errno : 0;
}

// Calls `visit(folder, entry)` for each entry of the folder open as `fd`
// but "." and "..", taking `fd` over (closed at the end). 0, or the errno
// value of the listing or the first non-zero answer of `visit`, which ends it.
template <typename Visit>
int ForEachEntry(int fd, Visit visit) {
  DIR* folder = ::fdopendir(fd);
  if (!folder) {
    int error = errno;
    CloseDescriptor(&fd);
    return error;
  }
  int error = 0;
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(folder);
    if (!entry) {
      error = errno;
      break;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    if ((error = visit(folder, *entry)) != 0) break;
  }
  ::closedir(folder);  // closes fd
  return error;
}

class PosixReadFile : public KOVReadFile {
 public:
  explicit PosixReadFile(int fd) : fd_(fd) {}
  ~PosixReadFile() override { CloseDescriptor(&fd_); }

  long long Read(char* buffer, std::size_t n, int* error) override {
    ssize_t got = RetryOnInterrupt([&] { return ::read(fd_, buffer, n); });
    if (got < 0 && error) *error = errno;
    return got;
  }

 private:
  int fd_;
};

class PosixWriteFile : public KOVWriteFile {
 public:
  explicit PosixWriteFile(int fd) : fd_(fd) {}
  ~PosixWriteFile() override { CloseDescriptor(&fd_); }

  int Append(const char* data, std::size_t n) override {
    if (fd_ < 0) return EBADF;
    while (n > 0) {
      ssize_t put = RetryOnInterrupt([&] { return ::write(fd_, data, n); });
      if (put < 0) return errno;
      data += put;
      n -= static_cast<std::size_t>(put);
    }
    return 0;
  }

  int Sync() override {
    if (fd_ < 0) return EBADF;
    return RetryOnInterrupt([&] { return ::fsync(fd_); }) < 0 ? errno : 0;
  }

  int Close() override { return CloseDescriptor(&fd_); }

 private:
  int fd_;
};

// Creates or truncates `path` (relative to `at`) for writing: a link at the
// name is never followed, and what is no regular file, or a file with
// another name too (a hard link), is refused, never truncated.
int OpenForWriting(int at, const char* path, std::unique_ptr<KOVWriteFile>* file) {
  int fd;
  if (int error = OpenRegularAt(at, path, O_WRONLY | O_CREAT | O_NOFOLLOW, &fd)) return error;
  // Truncated only once it is known to be this name's file alone: a hard
  // link planted at the name would else empty a file elsewhere.
  struct stat st;
  int error = ::fstat(fd, &st) < 0                                       ? errno
              : st.st_nlink > 1                                          ? EMLINK
              : RetryOnInterrupt([&] { return ::ftruncate(fd, 0); }) < 0 ? errno
                                                                         : 0;
  if (error) {
    CloseDescriptor(&fd);
    return error;
  }
  file->reset(new PosixWriteFile(fd));
  return 0;
}

// The mode of `st` with the owner's write permission taken away or given.
mode_t ReadOnlyMode(const struct stat& st, bool read_only) {
  return read_only ? (st.st_mode & 07777 & ~mode_t(0222)) : (st.st_mode & 07777) | S_IWUSR;
}

// Gives the regular file `name` of the folder `at` (or AT_FDCWD) the mode
// `mode`: opened, not named, so that fchmod changes the file the name held
// when it was opened, never what a link at the name leads to.
int SetModeAt(int at, const char* name, unsigned mode) {
  if (mode > 0777) return EINVAL;
  int fd;
  if (int error = OpenRegularAt(at, name, O_RDONLY | O_NOFOLLOW, &fd)) return error;
  const int error =
      RetryOnInterrupt([&] { return ::fchmod(fd, static_cast<mode_t>(mode)); }) < 0 ? errno : 0;
  CloseDescriptor(&fd);
  return error;
}

// The lock file goes while the lock is still held, then closing the
// descriptor releases the lock. A waiter that opened the file before it went
// finds, once it holds the lock, that the name no longer leads to its file,
// and starts again on a new one (LockFile).
class PosixFileLock : public KOVFileLock {
 public:
  PosixFileLock(int fd, const char* path) : fd_(fd), path_(path) {}
  ~PosixFileLock() override {
    ::unlink(path_.c_str());
    CloseDescriptor(&fd_);
  }

 private:
  int fd_;
  std::string path_;
};

// The holder's process id into its lock file, for those who wait (flock does
// not say who holds a lock). Only informative: a failure is no reason to let
// the lock go.
void WriteHolder(int fd) {
  const std::string pid = std::to_string(static_cast<long long>(::getpid())) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
  }
}

// Locks the file `path`, created when missing; without `wait`, EWOULDBLOCK
// when another holds it. flock locks belong to the open file, so two opens in
// one process exclude each other as two processes do.
int LockFile(const char* path, bool wait, std::unique_ptr<KOVFileLock>* lock) {
  for (;;) {
    int fd;
    // Never unlinked first: a waiter holding the old file would lock another
    // one than a newcomer. A link or a FIFO at the name is refused instead.
    if (int error = OpenRegular(path, O_RDWR | O_CREAT | O_NOFOLLOW, &fd)) return error;
    const int operation = wait ? LOCK_EX : LOCK_EX | LOCK_NB;
    if (RetryOnInterrupt([&] { return ::flock(fd, operation); }) < 0) {
      int error = errno == EAGAIN ? EWOULDBLOCK : errno;
      CloseDescriptor(&fd);
      return error;
    }
    struct stat held, named;
    if (::fstat(fd, &held) != 0) {
      int error = errno;
      CloseDescriptor(&fd);
      return error;
    }
    const int error = ::lstat(path, &named) == 0 ? 0 : errno;
    if (error == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      // The holder's id truncates the file: it must be this name's alone,
      // as for any file written in place, or a hard link planted at the
      // name would have a file elsewhere emptied.
      if (held.st_nlink > 1) {
        CloseDescriptor(&fd);
        return EMLINK;
      }
      WriteHolder(fd);
      lock->reset(new PosixFileLock(fd, path));
      return 0;
    }
    // The holder before removed the file (another may have made it anew):
    // start again on what the name leads to now.
    CloseDescriptor(&fd);
    if (error != 0 && error != ENOENT) return error;
  }
}

// A folder resolved once: its steps are relative to its descriptor, which
// needs no read permission on the folder where O_PATH exists.
// Whether `name` names one entry of a folder: a name with a separator
// would reach into a folder below, which nothing checked.
bool OneName(const char* name) {
  return name && *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
         std::strchr(name, '/') == nullptr;
}

class PosixFolder : public KOVBeneathFolder, public KOVBeneathFiles, public KOVFileModes {
 public:
  explicit PosixFolder(int fd) : fd_(fd) {}
  ~PosixFolder() override { CloseDescriptor(&fd_); }
  PosixFolder(const PosixFolder&) = delete;
  PosixFolder& operator=(const PosixFolder&) = delete;

  int Remove(const char* name) override {
    return RetryOnInterrupt([&] { return ::unlinkat(fd_, name, 0); }) < 0 ? errno : 0;
  }
  int Rename(const char* from, const char* to) override {
    return RetryOnInterrupt([&] { return ::renameat(fd_, from, fd_, to); }) < 0 ? errno : 0;
  }
  int ResetAttributes(const char*) override { return 0; }
  int CreateNew(const char* name, std::unique_ptr<KOVWriteFile>* file) override {
    if (!OneName(name)) return EINVAL;
    // O_EXCL: a new regular file or nothing; a link at the name is not followed.
    // Its owner's alone until SetMode gives it its mode, so that the copy of
    // a secret is never open to others on the way.
    const int fd = RetryOnInterrupt([&] {
      return ::openat(fd_, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
    if (fd < 0) return errno;
    file->reset(new PosixWriteFile(fd));
    return 0;
  }
  int OpenRead(const char* name, std::unique_ptr<KOVReadFile>* file) override {
    if (!OneName(name)) return EINVAL;
    int fd;
    if (int error = OpenRegularAt(fd_, name, O_RDONLY | O_NOFOLLOW, &fd)) return error;
    file->reset(new PosixReadFile(fd));
    return 0;
  }
  int SetReadOnly(const char* name, bool read_only) override {
    // Opened, not named, so that fchmod changes the file the name held when
    // it was opened, never what a link at the name leads to.
    if (!OneName(name)) return EINVAL;
    int fd;
    if (int error = OpenRegularAt(fd_, name, O_RDONLY | O_NOFOLLOW, &fd)) return error;
    struct stat st;
    int error = ::fstat(fd, &st) < 0 ? errno : 0;
    if (error == 0 &&
        RetryOnInterrupt([&] { return ::fchmod(fd, ReadOnlyMode(st, read_only)); }) < 0) {
      error = errno;
    }
    CloseDescriptor(&fd);
    return error;
  }
  int SetMode(const char* name, unsigned mode) override {
    if (!OneName(name)) return EINVAL;
    return SetModeAt(fd_, name, mode);
  }
  int Type(const char* name, KOVEntryType* type) override {
    struct stat st;
    if (::fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      *type = KOVEntryType::kMissing;
      return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    }
    *type = S_ISREG(st.st_mode)   ? KOVEntryType::kFile
            : S_ISDIR(st.st_mode) ? KOVEntryType::kFolder
            : S_ISLNK(st.st_mode) ? KOVEntryType::kLink
                                  : KOVEntryType::kOther;
    return 0;
  }
  int ListOthers(std::vector<std::pair<std::string, KOVEntryType>>* others) override {
    others->clear();
    // The held descriptor may not read the folder: a new one does.
    const int fd =
        RetryOnInterrupt([&] { return ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return ENOSYS;
    const int error = ForEachEntry(fd, [&](DIR*, const struct dirent& entry) {
      if (entry.d_type == DT_REG) return 0;
      KOVEntryType type = entry.d_type == DT_DIR   ? KOVEntryType::kFolder
                          : entry.d_type == DT_LNK ? KOVEntryType::kLink
                                                   : KOVEntryType::kOther;
      if (entry.d_type == DT_UNKNOWN && Type(entry.d_name, &type) != 0) type = KOVEntryType::kOther;
      if (type != KOVEntryType::kFile) others->emplace_back(entry.d_name, type);
      return 0;
    });
    return error != 0 ? ENOSYS : 0;
  }
  int Identity(std::uint64_t* device, std::uint64_t* file) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno;
    *device = static_cast<std::uint64_t>(st.st_dev);
    *file = static_cast<std::uint64_t>(st.st_ino);
    return 0;
  }

 private:
  int fd_;
};

#ifdef O_PATH
const int kFolderHandle = O_PATH | O_DIRECTORY;
#else
const int kFolderHandle = O_RDONLY | O_DIRECTORY;
#endif

// Opens the folder `relative` below the folder open as `baseFd`, a component
// at a time, where the kernel cannot resolve beneath a folder itself, as
// openat2's RESOLVE_BENEATH resolves: a link is followed where what it names
// is relative and stays beneath the base folder; an absolute link, or a
// ".." (of the path or of a link) above the base folder, is refused (EXDEV);
// more than 40 links, ELOOP. The folders of the way are held open from the
// base folder down, so that a ".." goes to the folder the walk came from,
// and each step opens one name in the folder held, no link followed.
int WalkBeneath(int baseFd, const char* relative, int* fd) {
  // The names of `path`, pushed last first: the walk takes them from the back.
  const auto split = [](const std::string& path, std::vector<std::string>* parts) {
    std::vector<std::string> names;
    for (std::size_t start = 0;;) {
      const std::size_t end = path.find('/', start);
      names.push_back(path.substr(start, end == std::string::npos ? end : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    parts->insert(parts->end(), names.rbegin(), names.rend());
  };
  std::vector<int> held;  // the base folder's copy, then each folder of the way
  const auto fail = [&held](int error) {
    for (int open : held) ::close(open);
    return error;
  };
  held.push_back(::dup(baseFd));
  if (held.back() < 0) {
    held.pop_back();
    return errno;
  }
  std::vector<std::string> parts;
  split(relative, &parts);
  int links = 0;
  while (!parts.empty()) {
    const std::string part = std::move(parts.back());
    parts.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (held.size() == 1) return fail(EXDEV);
      ::close(held.back());
      held.pop_back();
      continue;
    }
    // O_PATH with O_NOFOLLOW would open a link itself: its type is asked.
    struct stat st;
    if (::fstatat(held.back(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) < 0) return fail(errno);
    if (S_ISLNK(st.st_mode)) {
      if (++links > 40) return fail(ELOOP);
      char target[4096];
      const ssize_t length = ::readlinkat(held.back(), part.c_str(), target, sizeof target);
      if (length < 0) return fail(errno);
      if (static_cast<std::size_t>(length) == sizeof target) return fail(ENAMETOOLONG);
      if (length == 0 || target[0] == '/') return fail(EXDEV);
      split(std::string(target, static_cast<std::size_t>(length)), &parts);
      continue;
    }
    const int next = RetryOnInterrupt([&] {
      return ::openat(held.back(), part.c_str(), kFolderHandle | O_NOFOLLOW | O_CLOEXEC);
    });
    // A link swapped in since its type was asked: refused as one out.
    if (next < 0) return fail(errno == ELOOP ? EXDEV : errno);
    held.push_back(next);
  }
  *fd = held.back();
  held.pop_back();
  fail(0);
  return 0;
}

int OpenBeneath(int baseFd, const char* relative, int* fd) {
#if defined(__linux__) && defined(SYS_openat2)
  struct open_how how = {};
  how.flags = static_cast<std::uint64_t>(kFolderHandle | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH;
  // EAGAIN: a rename or mount elsewhere on the machine raced the lookup,
  // which the kernel asks to try again; a few tries, then the walk, which
  // no such race can fail.
  for (int tries = 0; tries < 4; ++tries) {
    *fd = static_cast<int>(RetryOnInterrupt(
        [&] { return ::syscall(SYS_openat2, baseFd, relative, &how, sizeof how); }));
    if (*fd >= 0) return 0;
    if (errno != EAGAIN) break;
  }
  if (errno != ENOSYS && errno != EPERM && errno != EAGAIN) return errno;
#endif
  return WalkBeneath(baseFd, relative, fd);
}

// The flags of the file or folder `path` that stop a change of it or of
// its entries (Linux: immutable, append-only); 0 where none can be read.
struct ChangeFlags {
  bool immutable = false;
  bool append_only = false;
};

ChangeFlags FlagsOf(const char* path) {
  ChangeFlags found;
#ifdef __linux__
  const int fd = RetryOnInterrupt(
      [&] { return ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC); });
  if (fd < 0) return found;
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    found.immutable = (flags & FS_IMMUTABLE_FL) != 0;
    found.append_only = (flags & FS_APPEND_FL) != 0;
  }
  ::close(fd);
#else
  (void)path;
#endif
  return found;
}

// What a new entry in `folder`, or with `takes` one taken from it, answers
// for this caller.
int FolderAllows(const char* folder, bool takes) {
  if (::faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) != 0) return errno;
  const ChangeFlags flags = FlagsOf(folder);
  return flags.immutable || (takes && flags.append_only) ? EPERM : 0;
}

int ProbeTake(const char* path) {
  struct stat st;
  if (::lstat(path, &st) != 0) return 0;  // the call itself tells
  const char* cut = std::strrchr(path, '/');
  const std::string folder = cut == nullptr ? "." : cut == path ? "/" : std::string(path, cut);
  if (const int error = FolderAllows(folder.c_str(), true)) return error;
  if (!S_ISLNK(st.st_mode)) {
    const ChangeFlags flags = FlagsOf(path);
    if (flags.immutable || flags.append_only) return EPERM;
  }
  // A sticky folder lets only the file's owner, the folder's and root take it.
  struct stat holder;
  if (::stat(folder.c_str(), &holder) != 0 || !(holder.st_mode & S_ISVTX)) return 0;
  const uid_t caller = ::geteuid();
  return caller != 0 && caller != st.st_uid && caller != holder.st_uid ? EPERM : 0;
}

int ProbeWrite(const char* path) {
  struct stat st;
  if (::lstat(path, &st) != 0) return 0;
  if (!S_ISREG(st.st_mode)) return 0;  // the open refuses it itself
  if (::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return errno;
  const ChangeFlags flags = FlagsOf(path);
  if (flags.immutable || flags.append_only) return EPERM;
  return st.st_nlink > 1 ? EMLINK : 0;
}

// As LockFile would answer, without creating, writing or holding the file:
// a shared lock, released at once, tells or waits for an exclusive holder.
int ProbeLockFile(const char* path, bool wait) {
  for (;;) {
    struct stat st;
    if (::lstat(path, &st) != 0) {
      if (errno != ENOENT) return errno;
      const char* cut = std::strrchr(path, '/');
      const std::string folder = cut == nullptr ? "." : cut == path ? "/" : std::string(path, cut);
      return FolderAllows(folder.c_str(), false);
    }
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return KOVErrNotRegularFile;
    if (::faccessat(AT_FDCWD, path, R_OK | W_OK, AT_EACCESS) != 0) return errno;
    const ChangeFlags flags = FlagsOf(path);
    if (flags.immutable || flags.append_only) return EPERM;
    int fd;
    if (int error = OpenRegular(path, O_RDONLY | O_NOFOLLOW, &fd)) {
      if (error == ENOENT) continue;  // its holder just let it go
      return error;
    }
    const int operation = wait ? LOCK_SH : LOCK_SH | LOCK_NB;
    int error = RetryOnInterrupt([&] { return ::flock(fd, operation); }) < 0 ? errno : 0;
    if (error == EAGAIN) error = EWOULDBLOCK;
    struct stat held, named;
    const bool same = error == 0 && ::fstat(fd, &held) == 0 && ::lstat(path, &named) == 0 &&
                      held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    CloseDescriptor(&fd);  // releases the shared lock
    if (error != 0 || same) return error;
    // The holder waited for removed its file: what the name leads to now.
  }
}

class PosixFileSystem : public KOVFileSystem,
                        public KOVFolderReader,
                        public brimcore::BeneathOpener,
                        public KOVBatchFileSystem,
                        public KOVFileSlotCounter,
                        public KOVChangeProbe,
                        public KOVFileModes,
                        public KOVFolderRemover {
 public:
  int ProbeChange(const char* path, Change change) override {
    switch (change) {
      case kAddEntry:
        return FolderAllows(path, false);
      case kTakeFile:
        return ProbeTake(path);
      case kWriteFile:
        return ProbeWrite(path);
    }
    return EINVAL;
  }

  int ProbeLock(const char* path, bool wait) override { return ProbeLockFile(path, wait); }

  int Access(const char* path, int mode) override {
    return RetryOnInterrupt([&] { return ::access(path, mode); }) == 0 ? 0 : -1;
  }

  int Stat(const char* path, KOVFileInfo* info) override {
    *info = KOVFileInfo();
    struct stat st;
    if (RetryOnInterrupt([&] { return ::stat(path, &st); }) < 0) {
      return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    }
    info->exists = true;
    info->is_directory = S_ISDIR(st.st_mode);
    info->size = static_cast<std::uint64_t>(st.st_size);
    info->modified_ns =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return 0;
  }

  int OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) override {
    int fd;
    if (int error = OpenRegular(path, O_RDONLY, &fd)) return error;
    file->reset(new PosixReadFile(fd));
    return 0;
  }

  int OpenWrite(const char* path, std::unique_ptr<KOVWriteFile>* file) override {
    return OpenForWriting(AT_FDCWD, path, file);
  }

  int Remove(const char* path) override {
    return RetryOnInterrupt([&] { return ::unlink(path); }) < 0 ? errno : 0;
  }

  int Rename(const char* from, const char* to) override {
    return RetryOnInterrupt([&] { return ::rename(from, to); }) < 0 ? errno : 0;
  }

  int RemoveEmptyFolder(const char* path) override {
    return RetryOnInterrupt([&] { return ::rmdir(path); }) < 0 ? errno : 0;
  }

  // rename() replaces the target in one step already.
  int RenameOver(const char* from, const char* to) override { return Rename(from, to); }

  // A file's own mode never stops its deletion or a rename over it on POSIX.
  int ResetAttributes(const char*) override { return 0; }

  int CreateFolder(const char* path) override {
    if (RetryOnInterrupt([&] { return ::mkdir(path, 0777); }) == 0) return 0;
    int error = errno;
    struct stat st;
    if (error == EEXIST && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    return error;
  }

  int SyncFolder(const char* path) override {
    int fd;
    if (int error = OpenDescriptor(path, O_RDONLY | O_DIRECTORY, &fd)) return error;
    int error = RetryOnInterrupt([&] { return ::fsync(fd); }) < 0 ? errno : 0;
    CloseDescriptor(&fd);
    // Some file systems cannot sync a folder; their entries need no sync.
    return error == EINVAL ? 0 : error;
  }

  int OpenFolder(const char* path, std::unique_ptr<KOVFolder>* folder) override {
    int fd;
    if (int error = OpenDescriptor(path, kFolderHandle, &fd)) return error;
    folder->reset(new PosixFolder(fd));
    return 0;
  }

  int OpenFolderBeneath(const char* base, const char* relative,
                        std::unique_ptr<KOVBeneathFolder>* folder) override {
    int baseFd;
    if (int error = OpenDescriptor(base, kFolderHandle, &baseFd)) return error;
    int fd = -1;
    int error = OpenBeneath(baseFd, relative, &fd);
    CloseDescriptor(&baseFd);
    if (error) return error;
    folder->reset(new PosixFolder(fd));
    return 0;
  }

  int ListFolder(const char* path, KOVFolderListing* listing) override {
    listing->Clear();
    int fd;
    if (int error = OpenDescriptor(path, O_RDONLY | O_DIRECTORY, &fd)) return error;
    bool complete = MatchesNamesExactly(fd);
    const int error = ForEachEntry(fd, [&](DIR* folder, const struct dirent& entry) {
      bool link = entry.d_type == DT_LNK;
      if (entry.d_type == DT_UNKNOWN) {
        // Some file systems do not tell the type in the listing.
        struct stat st;
        link = ::fstatat(::dirfd(folder), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
               S_ISLNK(st.st_mode);
      }
      if (link) {
        complete = false;
      } else {
        listing->Add(entry.d_name);
      }
      return 0;
    });
    if (error) {
      listing->Clear();
    } else {
      listing->complete = complete;
    }
    return error;
  }

  int SyncFiles(const std::vector<std::string>& paths) override {
#ifdef __linux__
    // One syncfs per file system holding the files: the kernel writes them
    // back together, and reports a write-back error of any of them.
    std::vector<dev_t> done;
    std::string lastFolder;  // files of one folder lie on one file system
    for (const std::string& path : paths) {
      const std::string folder = path.substr(0, path.rfind('/') + 1);
      if (!lastFolder.empty() && folder == lastFolder) continue;
      lastFolder = folder;
      struct stat st;
      if (RetryOnInterrupt([&] { return ::stat(path.c_str(), &st); }) < 0) return errno;
      bool seen = false;
      for (dev_t dev : done) seen = seen || dev == st.st_dev;
      if (seen) continue;
      int fd;
      if (int error = OpenDescriptor(path.c_str(), O_RDONLY, &fd)) return error;
      const int error = ::syncfs(fd) < 0 ? errno : 0;
      CloseDescriptor(&fd);
      if (error) return error;
      done.push_back(st.st_dev);
    }
    return 0;
#else
    for (const std::string& path : paths) {
      int fd;
      if (int error = OpenDescriptor(path.c_str(), O_RDONLY, &fd)) return error;
      const int error = RetryOnInterrupt([&] { return ::fsync(fd); }) < 0 ? errno : 0;
      CloseDescriptor(&fd);
      if (error) return error;
    }
    return 0;
#endif
  }

  int SyncFileSystemsOf(const std::vector<std::string>& folders, std::string* failed) override {
#ifdef __linux__
    // The device is read from the folder opened, not from its path again,
    // so the file system flushed is the one that holds the folder.
    std::vector<dev_t> done;
    for (const std::string& path : folders) {
      int fd;
      int error = OpenDescriptor(path.c_str(), O_RDONLY | O_DIRECTORY, &fd);
      struct stat st;
      bool seen = false;
      if (error == 0) {
        if (::fstat(fd, &st) < 0) error = errno;
        for (dev_t dev : done) seen = seen || (error == 0 && dev == st.st_dev);
        if (error == 0 && !seen && ::syncfs(fd) < 0) error = errno;
        CloseDescriptor(&fd);
      }
      if (error != 0) {
        if (failed) *failed = path;
        return error;
      }
      if (!seen) done.push_back(st.st_dev);
    }
    return 0;
#else
    (void)folders;
    (void)failed;
    return ENOSYS;
#endif
  }

  int FreeSpace(const char* path, std::uint64_t* bytes) override {
    struct statvfs st;
    if (RetryOnInterrupt([&] { return ::statvfs(path, &st); }) < 0) return errno;
    *bytes = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    return 0;
  }

  int FreeFileSlots(const char* path, std::uint64_t* slots) override {
    struct statvfs st;
    if (RetryOnInterrupt([&] { return ::statvfs(path, &st); }) < 0) return errno;
    // A file system that counts no files at all (btrfs, procfs) has no limit.
    *slots = st.f_files == 0 ? KOVNoSlotLimit : static_cast<std::uint64_t>(st.f_favail);
    return 0;
  }

  int SetReadOnly(const char* path, bool read_only) override {
    struct stat st;
    if (RetryOnInterrupt([&] { return ::stat(path, &st); }) < 0) return errno;
    return RetryOnInterrupt([&] { return ::chmod(path, ReadOnlyMode(st, read_only)); }) < 0 ? errno
                                                                                            : 0;
  }

  int SetMode(const char* path, unsigned mode) override { return SetModeAt(AT_FDCWD, path, mode); }

  int ReadFolder(const char* path, std::vector<KOVFolderEntry>* entries) override {
    entries->clear();
    int fd;
    if (int error = OpenDescriptor(path, O_RDONLY | O_DIRECTORY, &fd)) return error;
    const int error = ForEachEntry(fd, [&](DIR* folder, const struct dirent& found) {
      struct stat st;
      if (::fstatat(::dirfd(folder), found.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 0 : errno;  // gone since the listing: passed over
      }
      KOVFolderEntry entry;
      entry.name = found.d_name;
      entry.kind = S_ISREG(st.st_mode)   ? KOVFolderEntry::kFile
                   : S_ISDIR(st.st_mode) ? KOVFolderEntry::kFolder
                   : S_ISLNK(st.st_mode) ? KOVFolderEntry::kLink
                                         : KOVFolderEntry::kOther;
      if (entry.kind == KOVFolderEntry::kFile) {
        entry.size = static_cast<std::uint64_t>(st.st_size);
        entry.read_only = (st.st_mode & S_IWUSR) == 0;
        entry.mode = static_cast<std::uint16_t>(st.st_mode & 07777);
      }
      entries->push_back(std::move(entry));
      return 0;
    });
    if (error) entries->clear();
    return error;
  }

  int Lock(const char* path, std::unique_ptr<KOVFileLock>* lock) override {
    return LockFile(path, true, lock);
  }

  int TryLock(const char* path, std::unique_ptr<KOVFileLock>* lock) override {
    return LockFile(path, false, lock);
  }
};

}  // namespace

unsigned KOVKeptModeBits() { return 07777; }

KOVFileSystem* brimcore::NewPlatformFileSystem() { return new PosixFileSystem; }

int KOVLockIsHeld(const char* path) {
  const int fd = RetryOnInterrupt(
      [&] { return ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) return 0;
  const bool held = RetryOnInterrupt([&] { return ::flock(fd, LOCK_SH | LOCK_NB); }) < 0 &&
                    (errno == EWOULDBLOCK || errno == EAGAIN);
  ::close(fd);  // releases the shared lock
  return held ? 1 : 0;
}
