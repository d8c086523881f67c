// The one rule for every name the Windows file system changes by its path.
// Why each form:
//
// - A name is opened as itself (FILE_FLAG_OPEN_REPARSE_POINT): a symbolic
//   link or junction is then the handle's file, and deleting or renaming
//   through the handle (SetFileInformationByHandle) acts on the link.
// - Wine follows a link made by its host even so, and a step on the handle
//   then acts on what the link leads to (deleting it, or moving it into the
//   tree). The handle's final path (GetFinalPathNameByHandleW) is compared
//   with the name's own: the final path of its folder (a linked
//   installation folder is the administrator's and trusted) and its name.
//   A handle that leads elsewhere is never changed. What stands at a name
//   but cannot be opened as itself (a followed link, a dangling one, a
//   host's FIFO) is removed by renaming a new empty file over it, as a
//   rename replaces the name and never follows it, and deleting that file.
// - A file is created with CREATE_NEW only, once the name is known to be
//   free, so that nothing is ever created through a dangling link.
// - A deletion is verified once the handle is closed: with the classic
//   disposition the name stays while another program (a scanner, an
//   indexer) holds the file open, and a file system may refuse the change
//   while the call answers success (Wine over a host folder the user cannot
//   write, or an immutable file). A name still there is KOVErrStillPresent.
//   A replacing rename is verified alike.
// - The new name of a rename is an NT path (\??\...): the form the system
//   takes when no folder handle is given.
#include "NamesWindows.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "KOVFileSystem.h"

namespace brimcore {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kAsItself = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

// How often a name that is not there when opened but there when created
// (another process creating it meanwhile) is tried again before it counts
// as something that cannot be opened (a dangling link).
constexpr int kCreateAttempts = 8;

// A handle closed when it goes.
class Owned {
 public:
  explicit Owned(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Owned() { Reset(); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }
  void Close() { Reset(); }

 private:
  HANDLE handle_;
};

// The absolute form of `path`; false when the system cannot make one.
bool FullPath(const std::wstring& path, std::wstring* full) {
  std::vector<wchar_t> room(MAX_PATH);
  for (;;) {
    const DWORD n =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(room.size()), room.data(), nullptr);
    if (n == 0) return false;
    if (n < room.size()) {
      full->assign(room.data(), n);
      return true;
    }
    if (n > 32768) return false;
    room.resize(n);
  }
}

// The folder of the absolute path `full` (a drive's root keeps its
// separator) and its last name.
void Split(const std::wstring& full, std::wstring* folder, std::wstring* name) {
  const std::wstring::size_type cut = full.find_last_of(L"\\/");
  if (cut == std::wstring::npos) {
    folder->clear();
    *name = full;
    return;
  }
  *folder = full.substr(0, cut);
  if (!folder->empty() && folder->back() == L':') *folder += L'\\';
  *name = full.substr(cut + 1);
}

// Whether `handle` holds the name `full` itself: its final path is the
// final path of the name's folder and the name. A file system that names
// no final path cannot send a step elsewhere by a link, and passes.
bool IsItself(HANDLE handle, const std::wstring& full) {
  const std::wstring final = FinalPath(handle);
  if (final.empty()) return true;
  std::wstring folder, name;
  Split(full, &folder, &name);
  Owned parent(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!parent.valid()) return false;
  std::wstring expected = FinalPath(parent.get());
  if (expected.empty()) return false;
  if (expected.back() != L'\\') expected += L'\\';
  expected += name;
  return CompareStringOrdinal(final.c_str(), static_cast<int>(final.size()), expected.c_str(),
                              static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

// Whether nothing is at `full` any more.
bool Gone(const std::wstring& full) {
  if (GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD code = GetLastError();
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// The volume and file index of what `handle` holds.
bool IdentityOf(HANDLE handle, std::uint64_t* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  id[0] = info.dwVolumeSerialNumber;
  id[1] = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// The NT form of the absolute path `full`, as a rename without a folder
// handle takes its new name.
std::wstring NtPath(const std::wstring& full) {
  if (full.compare(0, 4, L"\\\\?\\") == 0) return L"\\??\\" + full.substr(4);
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

// Renames the file open as `handle` (with DELETE access) to `full`.
int RenameThrough(HANDLE handle, const std::wstring& full, bool replace) {
  const std::wstring target = NtPath(full);
  const DWORD bytes = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::vector<std::uint64_t> room((sizeof(FILE_RENAME_INFO) + bytes + sizeof(std::uint64_t)) /
                                  sizeof(std::uint64_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(room.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = bytes;
  std::memcpy(info->FileName, target.data(), bytes);
  return SetFileInformationByHandle(handle, FileRenameInfo, info,
                                    static_cast<DWORD>(room.size() * sizeof(std::uint64_t)))
             ? 0
             : LastErrno();
}

// A name of the folder of `full` that no one else uses: a new file of this
// process, which goes again at once.
std::wstring FreshName(const std::wstring& full) {
  static std::atomic<unsigned> counter{0};
  std::wstring folder, name;
  Split(full, &folder, &name);
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder + L".kovgone-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter.fetch_add(1, std::memory_order_relaxed));
}

// Removes what stands at `full` but cannot be opened as itself: a new empty
// file is renamed over it (replacing the name, following nothing) and
// deleted. `reason` is the answer when the name cannot be replaced.
int ReplaceName(const std::wstring& full, int reason) {
  const std::wstring fresh = FreshName(full);
  Owned file(CreateFileW(fresh.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return LastErrno();
  const int renamed = RenameThrough(file.get(), full, true);
  const int disposed = Dispose(file.get());
  file.Close();
  if (renamed != 0) return reason;
  if (disposed != 0) return disposed;
  return Gone(full) ? 0 : KOVErrStillPresent;
}

}  // namespace

int OpenName(const std::wstring& path, DWORD access, DWORD share, bool create, HANDLE* handle) {
  *handle = INVALID_HANDLE_VALUE;
  std::wstring full;
  if (!FullPath(path, &full)) return LastErrno();
  Owned opened;
  for (int attempt = 0;; ++attempt) {
    opened.Reset(
        CreateFileW(full.c_str(), access, share, nullptr, OPEN_EXISTING, kAsItself, nullptr));
    if (opened.valid()) break;
    DWORD code = GetLastError();
    if (!create || code != ERROR_FILE_NOT_FOUND) return ErrnoFrom(code);
    opened.Reset(CreateFileW(full.c_str(), access, share, nullptr, CREATE_NEW, kAsItself, nullptr));
    if (opened.valid()) break;
    code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return ErrnoFrom(code);
    if (attempt == kCreateAttempts) return ELOOP;
  }
  if (!IsItself(opened.get(), full)) return ELOOP;
  *handle = opened.release();
  return 0;
}

int PlainFile(HANDLE handle, bool alone) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return KOVErrNotRegularFile;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return LastErrno();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EISDIR;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return ELOOP;
  if (alone && info.nNumberOfLinks > 1) return EMLINK;
  return 0;
}

int RemoveName(const std::wstring& path) {
  std::wstring full;
  if (!FullPath(path, &full)) return LastErrno();
  Owned file(CreateFileW(full.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll,
                         nullptr, OPEN_EXISTING, kAsItself, nullptr));
  if (!file.valid()) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) return ErrnoFrom(code);
    // Nothing that opens; a dangling link is there all the same when the
    // name cannot be created (the probe goes when its handle closes).
    Owned probe(CreateFileW(full.c_str(), DELETE, kShareAll, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    const DWORD why = probe.valid() ? ERROR_SUCCESS : GetLastError();
    if (why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS) return ReplaceName(full, ELOOP);
    return ENOENT;
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    file.Close();
    return ReplaceName(full, KOVErrNotRegularFile);
  }
  if (!IsItself(file.get(), full)) {
    file.Close();
    return ReplaceName(full, ELOOP);
  }
  if (int error = Dispose(file.get())) return error;
  file.Close();
  return Gone(full) ? 0 : KOVErrStillPresent;
}

int RenameName(const std::wstring& from, const std::wstring& to, bool replace) {
  std::wstring fullFrom, fullTo;
  if (!FullPath(from, &fullFrom) || !FullPath(to, &fullTo)) return LastErrno();
  Owned file(CreateFileW(fullFrom.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll,
                         nullptr, OPEN_EXISTING, kAsItself | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return LastErrno();
  if (!IsItself(file.get(), fullFrom)) return ELOOP;
  if (int error = RenameThrough(file.get(), fullTo, replace)) return error;
  if (!replace) return 0;
  // A name spelled again in another case is the same name: only `to` tells.
  const bool sameName =
      CompareStringOrdinal(fullFrom.c_str(), static_cast<int>(fullFrom.size()), fullTo.c_str(),
                           static_cast<int>(fullTo.size()), TRUE) == CSTR_EQUAL;
  if (!sameName && !Gone(fullFrom)) return KOVErrStillPresent;
  Owned now(CreateFileW(fullTo.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, nullptr,
                        OPEN_EXISTING, kAsItself | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  std::uint64_t moved[2], there[2];
  if (!now.valid() || !IdentityOf(file.get(), moved) || !IdentityOf(now.get(), there) ||
      moved[0] != there[0] || moved[1] != there[1]) {
    return KOVErrStillPresent;
  }
  return 0;
}

}  // namespace brimcore
