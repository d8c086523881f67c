// The Windows file system: the wide API on UTF-16 paths converted from UTF-8
// at every call, so that non-ASCII names work whatever the ANSI code page.
// System errors are mapped to errno values for the callers' strerror texts.
// Folders are walked, and held open beneath a base, by FolderWindows.cpp.
//
// Every call may be made from several threads at once: the file system keeps
// no state of its own between calls (no cache, no static buffer).
#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "FolderWindows.h"
#include "KOVSystem.h"
#include "NamesWindows.h"
#include "PlatformFileSystem.h"
#include "WideText.h"

const char KOVPathSeparator = '\\';

// The long form's 32,767 UTF-16 units, less the 6 that "\\?\UNC" adds and the
// NUL: a UTF-8 byte is never less than one UTF-16 unit.
const std::size_t KOVPathLimit = 32760;

void KOVOpenStream(std::ofstream& stream, const char* path, std::ios_base::openmode mode) {
  std::wstring wide;
  if (!brimcore::ToWidePath(path, &wide)) {
    stream.setstate(std::ios_base::failbit);
    return;
  }
  stream.open(wide.c_str(), mode);
}

namespace {

using brimcore::ErrnoFrom;
using brimcore::LastErrno;

// The result of a BOOL system call as an errno value.
int Result(BOOL ok) { return ok ? 0 : LastErrno(); }

// Each read or write moves at most this much, since the calls take a DWORD.
constexpr std::size_t kMaxTransfer = 1u << 30;

class WindowsReadFile : public KOVReadFile {
 public:
  explicit WindowsReadFile(HANDLE handle) : handle_(handle) {}
  ~WindowsReadFile() override { CloseHandle(handle_); }

  long long Read(char* buffer, std::size_t n, int* error) override {
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(n < kMaxTransfer ? n : kMaxTransfer);
    if (!ReadFile(handle_, buffer, want, &got, nullptr)) {
      if (error) *error = LastErrno();
      return -1;
    }
    return got;
  }

 private:
  HANDLE handle_;
};

class WindowsWriteFile : public KOVWriteFile {
 public:
  explicit WindowsWriteFile(HANDLE handle) : handle_(handle) {}
  ~WindowsWriteFile() override { Close(); }

  int Append(const char* data, std::size_t n) override {
    if (handle_ == INVALID_HANDLE_VALUE) return EBADF;
    while (n > 0) {
      DWORD put = 0;
      DWORD want = static_cast<DWORD>(n < kMaxTransfer ? n : kMaxTransfer);
      if (!WriteFile(handle_, data, want, &put, nullptr)) return LastErrno();
      if (put == 0) return EIO;
      data += put;
      n -= put;
    }
    return 0;
  }

  int Sync() override {
    if (handle_ == INVALID_HANDLE_VALUE) return EBADF;
    return Result(FlushFileBuffers(handle_));
  }

  int Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return 0;
    BOOL ok = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return Result(ok);
  }

 private:
  HANDLE handle_;
};

// The lock file is opened without FILE_SHARE_DELETE, so it cannot be deleted
// while anyone holds it open: the releasing holder's deletion fails while
// another process waits for the lock, and the last one deletes it.
// The locked range: one byte far beyond the file's end, so that the holder's
// process id at its start stays readable by those who wait.
OVERLAPPED LockRange() {
  OVERLAPPED range = {};
  range.OffsetHigh = 0x40000000;
  return range;
}

class WindowsFileLock : public KOVFileLock {
 public:
  WindowsFileLock(HANDLE handle, std::wstring path) : handle_(handle), path_(std::move(path)) {}
  ~WindowsFileLock() override {
    OVERLAPPED overlapped = LockRange();
    UnlockFileEx(handle_, 0, 1, 0, &overlapped);
    CloseHandle(handle_);
    // Refused while another process holds the file open to wait: that one
    // removes it when it lets go.
    brimcore::RemoveName(path_);
  }

 private:
  HANDLE handle_;
  std::wstring path_;
};

// How often a lock file that is being deleted is opened again, a millisecond
// apart, before the failure is given.
constexpr int kLockOpenAttempts = 1000;

// Others may read, replace or delete a file that we hold open, as on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class WindowsFileSystem : public KOVFileSystem,
                          public KOVFolderReader,
                          public brimcore::BeneathOpener,
                          public KOVBatchFileSystem,
                          public KOVFileSlotCounter,
                          public KOVChangeProbe,
                          public KOVFileModes,
                          public KOVFolderRemover {
 public:
  // The real run resets a file's read-only attribute before it changes the
  // file, and a folder's rights show only when a change is tried.
  int ProbeChange(const char*, Change) override { return 0; }

  // As LockFile would answer, without creating, writing or holding the file:
  // a shared range lock, released at once, tells or waits for the holder's.
  int ProbeLock(const char* path, bool wait) override {
    std::wstring wide;
    if (!brimcore::ToWidePath(path, &wide)) return EINVAL;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD code = GetLastError();
      if (code != ERROR_FILE_NOT_FOUND) return ErrnoFrom(code);
      // Made by the real run: its folder must be there.
      const std::wstring::size_type cut = wide.find_last_of(L"\\/");
      if (cut == std::wstring::npos) return 0;
      const DWORD folder = GetFileAttributesW(wide.substr(0, cut).c_str());
      if (folder == INVALID_FILE_ATTRIBUTES) return ErrnoFrom(GetLastError());
      return (folder & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ENOTDIR;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return ELOOP;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EACCES;
    if (attributes & FILE_ATTRIBUTE_READONLY) return EACCES;
    // The holder's sharing allows this open; deletion is shared, so that the
    // holder's release can delete the file while it is open here.
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (int error = brimcore::OpenName(wide, GENERIC_READ, kShareAll, false, &handle)) {
      // Being deleted by its last holder: free in a moment.
      return error == EACCES || error == ENOENT ? 0 : error;
    }
    OVERLAPPED overlapped = LockRange();
    const DWORD flags = wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY;
    int error = 0;
    if (LockFileEx(handle, flags, 0, 1, 0, &overlapped)) {
      UnlockFileEx(handle, 0, 1, 0, &overlapped);
    } else {
      const DWORD code = GetLastError();
      error =
          code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? EWOULDBLOCK : ErrnoFrom(code);
    }
    CloseHandle(handle);
    return error;
  }

  int Access(const char* path, int mode) override {
    std::wstring wide;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!brimcore::ToWidePath(path, &wide)) return -1;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
      return IsOther(wide) ? 0 : -1;
    }
    // As _waccess: every existing path is readable; a read-only file is not
    // writable.
    bool read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) &&
                     !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    return (mode & 2) && read_only ? -1 : 0;
  }

  int Stat(const char* path, KOVFileInfo* info) override {
    *info = KOVFileInfo();
    std::wstring wide;
    if (!brimcore::ToWidePath(path, &wide)) return EINVAL;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
      int error = LastErrno();
      if (error != ENOENT && IsOther(wide)) {
        info->exists = true;  // an empty file that no open reads as one
        return 0;
      }
      return error == ENOENT ? 0 : error;
    }
    info->exists = true;
    info->is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info->size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // FILETIME counts 100 ns from 1601-01-01.
    std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime);
    info->modified_ns = (ticks - 116444736000000000LL) * 100;
    return 0;
  }

  int OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) override {
    std::wstring wide;
    if (!brimcore::ToWidePath(path, &wide)) return EINVAL;
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      int error = LastErrno();
      // A folder cannot be opened as a file: say so rather than "denied".
      DWORD attributes = GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return EISDIR;
      }
      return error;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
      CloseHandle(handle);
      return KOVErrNotRegularFile;
    }
    file->reset(new WindowsReadFile(handle));
    return 0;
  }

  int OpenWrite(const char* path, std::unique_ptr<KOVWriteFile>* file) override {
    std::wstring wide;
    if (!brimcore::ToWidePath(path, &wide)) return EINVAL;
    // Opened as itself when it is a link, and emptied only once it is known
    // to be a plain file of this one name.
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (int error = brimcore::OpenName(wide, GENERIC_WRITE, kShareAll, true, &handle)) return error;
    int error = brimcore::PlainFile(handle, true);
    if (!error) error = Result(SetEndOfFile(handle));
    if (error) {
      CloseHandle(handle);
      return error;
    }
    file->reset(new WindowsWriteFile(handle));
    return 0;
  }

  int Remove(const char* path) override {
    std::wstring wide;
    if (!brimcore::ToWidePath(path, &wide)) return EINVAL;
    return brimcore::RemoveName(wide);
  }

  int Rename(const char* from, const char* to) override { return Move(from, to, false); }

  int RemoveEmptyFolder(const char* path) override {
    std::wstring wide;
    if (!brimcore::ToWidePath(path, &wide)) return EINVAL;
    return Result(RemoveDirectoryW(wide.c_str()));
  }

  int RenameOver(const char* from, const char* to) override { return Move(from, to, true); }

  int ResetAttributes(const char* path) override {
    std::wstring wide;
    if (!brimcore::ToWidePath(path, &wide)) return EINVAL;
    return Result(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL));
  }

  int CreateFolder(const char* path) override {
    std::wstring wide;
    if (!brimcore::ToWidePath(path, &wide)) return EINVAL;
    if (CreateDirectoryW(wide.c_str(), nullptr)) return 0;
    int error = LastErrno();
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (error == EEXIST && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return 0;
    }
    return error;
  }

  // Windows has no flush of a whole volume for a caller without
  // administrator rights: one pass of FlushFileBuffers over the files.
  int SyncFiles(const std::vector<std::string>& paths) override {
    for (const std::string& path : paths) {
      std::wstring wide;
      if (!brimcore::ToWidePath(path.c_str(), &wide)) return EINVAL;
      HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) return LastErrno();
      const int error = Result(FlushFileBuffers(handle));
      CloseHandle(handle);
      if (error) return error;
    }
    return 0;
  }

  // Flushing a volume (FlushFileBuffers on its \\.\C: handle) needs
  // administrator rights: the caller flushes each folder instead.
  int SyncFileSystemsOf(const std::vector<std::string>&, std::string*) override { return ENOSYS; }

  int FreeSpace(const char* path, std::uint64_t* bytes) override {
    std::wstring wide;
    if (!brimcore::ToWidePath(path, &wide)) return EINVAL;
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr)) return LastErrno();
    *bytes = available.QuadPart;
    return 0;
  }

  // NTFS keeps no fixed count of files: its file table grows with the
  // volume's free space, which FreeSpace tells (FAT's limits are per folder,
  // not per volume).
  int FreeFileSlots(const char*, std::uint64_t* slots) override {
    *slots = KOVNoSlotLimit;
    return 0;
  }

  int SetReadOnly(const char* path, bool read_only) override {
    std::wstring wide;
    if (!brimcore::ToWidePath(path, &wide)) return EINVAL;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
    DWORD wanted = read_only ? attributes | FILE_ATTRIBUTE_READONLY
                             : attributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
    if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
    return Result(SetFileAttributesW(wide.c_str(), wanted));
  }

  // Windows keeps the owner's write bit only, as the read-only flag.
  int SetMode(const char* path, unsigned mode) override {
    return mode > 0777 ? EINVAL : SetReadOnly(path, (mode & 0200) == 0);
  }

  int ReadFolder(const char* path, std::vector<KOVFolderEntry>* entries) override {
    entries->clear();
    std::wstring wide;
    if (!brimcore::ToWidePath(path, &wide)) return EINVAL;
    const int error = brimcore::ForEachEntry(wide, [&](const WIN32_FIND_DATAW& data) {
      KOVFolderEntry entry;
      entry.name = brimcore::FromWide(data.cFileName, wcslen(data.cFileName));
      const DWORD a = data.dwFileAttributes;
      entry.kind = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? KOVFolderEntry::kLink
                   : (a & FILE_ATTRIBUTE_DIRECTORY)   ? KOVFolderEntry::kFolder
                   : (a & FILE_ATTRIBUTE_DEVICE)      ? KOVFolderEntry::kOther
                                                      : KOVFolderEntry::kFile;
      if (entry.kind == KOVFolderEntry::kFile) {
        entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        entry.read_only = (a & FILE_ATTRIBUTE_READONLY) != 0;
        entry.mode = entry.read_only ? 0444 : 0644;
      }
      entries->push_back(std::move(entry));
      return 0;
    });
    if (error) entries->clear();
    return error;
  }

  // Names match without regard to case on Windows: a listing never answers
  // for the names it lacks.
  int ListFolder(const char* path, KOVFolderListing* listing) override {
    listing->Clear();
    std::wstring wide;
    if (!brimcore::ToWidePath(path, &wide)) return EINVAL;
    std::string name;
    const int error = brimcore::ForEachEntry(wide, [&](const WIN32_FIND_DATAW& data) {
      if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return 0;
      name = brimcore::FromWide(data.cFileName, wcslen(data.cFileName));
      listing->Add(name.c_str());
      return 0;
    });
    if (error) listing->Clear();
    return error;
  }

  // A folder's entries are flushed through a handle on the folder itself
  // (a folder opens only with backup semantics): deletions and plain renames
  // are not written through. A file system that cannot
  // flush a folder needs no flush.
  int SyncFolder(const char* path) override {
    std::wstring wide;
    if (!brimcore::ToWidePath(path, &wide)) return EINVAL;
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastErrno();
    const BOOL flushed = FlushFileBuffers(handle);
    const DWORD code = flushed ? ERROR_SUCCESS : GetLastError();
    CloseHandle(handle);
    return code == ERROR_INVALID_FUNCTION ? 0 : ErrnoFrom(code);
  }

  int OpenFolderBeneath(const char* base, const char* relative,
                        std::unique_ptr<KOVBeneathFolder>* folder) override {
    return brimcore::OpenHeldFolder(base, relative, folder);
  }

  int Lock(const char* path, std::unique_ptr<KOVFileLock>* lock) override {
    return LockFile(path, true, lock);
  }

  int TryLock(const char* path, std::unique_ptr<KOVFileLock>* lock) override {
    return LockFile(path, false, lock);
  }

 private:
  // Byte-range locks belong to the handle: two handles in one process
  // exclude each other as two processes do.
  static int LockFile(const char* path, bool wait, std::unique_ptr<KOVFileLock>* lock) {
    std::wstring wide;
    if (!brimcore::ToWidePath(path, &wide)) return EINVAL;
    HANDLE handle = INVALID_HANDLE_VALUE;
    // While the last holder's deletion of the file is under way, opening it
    // is denied for a moment; after that the name is free again.
    for (int attempt = 0;; ++attempt) {
      const int error = brimcore::OpenName(wide, GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, true, &handle);
      if (error == 0) break;
      if ((error != EACCES && error != EBUSY) || attempt == kLockOpenAttempts) return error;
      Sleep(1);
    }
    // The holder's id truncates the file: it must be this name's alone (no
    // hard link planted at the name).
    if (int error = brimcore::PlainFile(handle, true)) {
      CloseHandle(handle);
      return error;
    }
    OVERLAPPED overlapped = LockRange();
    DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (!LockFileEx(handle, flags, 0, 1, 0, &overlapped)) {
      DWORD code = GetLastError();
      CloseHandle(handle);
      return code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? EWOULDBLOCK
                                                                      : ErrnoFrom(code);
    }
    // The holder's process id, for those who wait; only informative.
    const std::string pid = std::to_string(GetCurrentProcessId()) + "\r\n";
    DWORD written = 0;
    if (SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == 0 && SetEndOfFile(handle)) {
      WriteFile(handle, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
    }
    lock->reset(new WindowsFileLock(handle, std::move(wide)));
    return 0;
  }

  static int Move(const char* from, const char* to, bool replace) {
    std::wstring wide_from, wide_to;
    if (!brimcore::ToWidePath(from, &wide_from) || !brimcore::ToWidePath(to, &wide_to))
      return EINVAL;
    return brimcore::RenameName(wide_from, wide_to, replace);
  }

  // Whether `path`, which has no attributes to tell, opens as something that
  // is no disk file: a host's FIFO or socket under Wine.
  static bool IsOther(const std::wstring& path) {
    HANDLE handle =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool other = GetFileType(handle) != FILE_TYPE_DISK;
    CloseHandle(handle);
    return other;
  }
};

}  // namespace

namespace brimcore {

std::unique_ptr<KOVReadFile> ReadFileOver(HANDLE handle) {
  return std::unique_ptr<KOVReadFile>(new WindowsReadFile(handle));
}

std::unique_ptr<KOVWriteFile> WriteFileOver(HANDLE handle) {
  return std::unique_ptr<KOVWriteFile>(new WindowsWriteFile(handle));
}

}  // namespace brimcore

unsigned KOVKeptModeBits() { return 0200; }

KOVFileSystem* brimcore::NewPlatformFileSystem() { return new WindowsFileSystem; }

int KOVLockIsHeld(const char* path) {
  std::wstring wide;
  if (!brimcore::ToWidePath(path, &wide)) return 0;
  // The holder's access and sharing (read and write, no deletion) allow this
  // open; the holder's range lock then refuses a shared one.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  OVERLAPPED overlapped = LockRange();
  const bool locked = LockFileEx(handle, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped) != 0;
  const bool held = !locked && GetLastError() == ERROR_LOCK_VIOLATION;
  if (locked) UnlockFileEx(handle, 0, 1, 0, &overlapped);
  CloseHandle(handle);
  return held ? 1 : 0;
}
