// The Windows file system's folders: the walk over a folder's entries and
// the folder held open beneath a base, whose steps are relative to its
// handle. Why each form:
//
// - The walk is FindFirstFileExW with FindExInfoBasic (no short names) and
//   FIND_FIRST_EX_LARGE_FETCH (larger batches from the file system); a
//   system that refuses either (ERROR_INVALID_PARAMETER before Windows 7) is
//   walked with the plain form.
// - An entry is opened relative to the held folder's handle with
//   NtCreateFile (OBJECT_ATTRIBUTES.RootDirectory): no relative open exists
//   in the Win32 API. It is opened as itself when it is a reparse point, as
//   DeleteFileW opens it. ntdll's entry points are looked up by name; a
//   system without them (none is known) holds no folder (ENOSYS).
// - A rename is NtSetInformationFile(FileRenameInformation) with the held
//   folder as RootDirectory and no replacing (the platform's rename rule).
//   Not SetFileInformationByHandle(FileRenameInfo): Wine 8.0's takes the name
//   as a path of its own and loses RootDirectory (ERROR_FILE_NOT_FOUND).
// - A deletion sets the handle's disposition: first with POSIX semantics
//   (FileDispositionInformationEx, as DeleteFileW does on Windows 10 1709
//   and later: the name goes at once even while others hold the file open),
//   then, where that is refused (older systems, FAT volumes, Wine, which
//   answers STATUS_NOT_IMPLEMENTED), the plain disposition. Read-only files
//   are not deleted, as DeleteFileW does not delete them.
// - Wine follows a link made by its host even where a reparse point is
//   asked for, and a step on such a handle acts on what the link leads to:
//   an entry whose final path lies in another folder is refused
//   (KOVErrNotRegularFile) before any change. Wine also names a handle's
//   file by the path it was opened by, so that a step relative to a folder
//   that was moved would act by its old path: each changing step first
//   checks that the folder's path still leads to the held folder (its file
//   index, NtQueryInformationFile: cheap, where the volume's serial costs a
//   query of the volume), and refuses it else (EXDEV), as a swapped folder
//   (a junction planted at its name) must not be stepped in. On Windows
//   itself the steps act on the held folder wherever it went, as on POSIX;
//   the check then only refuses what a moved folder would have allowed.
//
// Thread safety: the ntdll entry points are looked up once (a function-local
// static); the deletion's choice of disposition is an atomic flag; a held
// folder changes no member after it is opened. Several threads may step at
// once, in one folder or in many.
#include "FolderWindows.h"

#include <winternl.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

#include "KOVSystem.h"
#include "WideText.h"

namespace brimcore {

int ErrnoFrom(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      return EIO;
  }
}

int ForEachEntry(const std::wstring& folder,
                 const std::function<int(const WIN32_FIND_DATAW&)>& visit) {
  std::wstring pattern = folder;
  if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER) {
    find = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch,
                            nullptr, 0);
  }
  if (find == INVALID_HANDLE_VALUE) {
    // Why the walk did not start: asked only then, so a listing costs no
    // extra call.
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
    return code == ERROR_FILE_NOT_FOUND ? 0 : ErrnoFrom(code);  // no entry at all
  }
  int error = 0;
  for (;;) {
    const wchar_t* name = data.cFileName;
    const bool dots = name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
    if (!dots && (error = visit(data)) != 0) break;
    if (!FindNextFileW(find, &data)) {
      if (GetLastError() != ERROR_NO_MORE_FILES) error = LastErrno();
      break;
    }
  }
  FindClose(find);
  return error;
}

namespace {

// Status codes of ntdll (ntstatus.h clashes with windows.h).
constexpr NTSTATUS kNotImplemented = static_cast<NTSTATUS>(0xC0000002);
constexpr NTSTATUS kInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003);
constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS kNotSupported = static_cast<NTSTATUS>(0xC00000BB);

// Information classes that winternl.h leaves out.
constexpr int kDispositionEx = 64;  // FileDispositionInformationEx
constexpr int kInternal = 6;        // FileInternalInformation: the file index
constexpr ULONG kDispositionDelete = 0x1;
constexpr ULONG kDispositionPosix = 0x2;

// FILE_RENAME_INFORMATION: the new name follows the fixed part.
struct RenameInformation {
  BOOLEAN ReplaceIfExists;
  HANDLE RootDirectory;
  ULONG FileNameLength;
  WCHAR FileName[1];
};

// Others may read, replace or delete what we hold open, as on POSIX.
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The entry points of ntdll, in every Windows NT and in Wine; looked up once.
struct NtCalls {
  decltype(&::NtCreateFile) create = nullptr;
  decltype(&::NtSetInformationFile) set = nullptr;
  decltype(&::NtQueryInformationFile) query = nullptr;
  decltype(&::RtlNtStatusToDosError) toDos = nullptr;
  bool usable() const { return create && set && query && toDos; }
};

template <typename Function>
void Find(HMODULE ntdll, const char* name, Function* function) {
  FARPROC proc = ntdll ? GetProcAddress(ntdll, name) : nullptr;
  *function = reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(proc));
}

const NtCalls& Nt() {
  static const NtCalls calls = [] {
    NtCalls found;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");  // in every process: nothing is loaded
    Find(ntdll, "NtCreateFile", &found.create);
    Find(ntdll, "NtSetInformationFile", &found.set);
    Find(ntdll, "NtQueryInformationFile", &found.query);
    Find(ntdll, "RtlNtStatusToDosError", &found.toDos);
    return found;
  }();
  return calls;
}

int ErrnoFromStatus(NTSTATUS status) { return status == 0 ? 0 : ErrnoFrom(Nt().toDos(status)); }

// Whether the system refuses the POSIX disposition as a whole (not only on
// one volume): then it is not asked again.
std::atomic<bool> g_posixDispositionRefused{false};

// The volume and file index of what `handle` holds: its identity whatever
// the spelling of its path.
bool IdentityOf(HANDLE handle, std::uint64_t* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  id[0] = info.dwVolumeSerialNumber;
  id[1] = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// Opens `path` (a file or a folder) for its attributes, following links.
HANDLE OpenForAttributes(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// True when the final path `inner` lies in the folder `folder` (both final
// paths), without regard to case.
bool LiesIn(const std::wstring& inner, const std::wstring& folder) {
  const std::size_t cut = inner.rfind(L'\\');
  if (cut == std::wstring::npos) return false;
  return CompareStringOrdinal(inner.c_str(), static_cast<int>(cut), folder.c_str(),
                              static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

// A handle closed when it goes.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_ = nullptr;
};

// A name of one entry as ntdll takes it: no separator, no "." or "..", and
// short enough for a UNICODE_STRING. EINVAL else.
int EntryName(const char* name, std::wstring* wide) {
  if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
      std::strpbrk(name, "\\/") != nullptr || !ToWide(name, wide)) {
    return EINVAL;
  }
  return wide->size() > 32767 ? ENAMETOOLONG : 0;
}

class HeldFolder : public KOVBeneathFolder, public KOVBeneathFiles, public KOVFileModes {
 public:
  HeldFolder(HANDLE handle, std::wstring path, std::wstring final, const std::uint64_t* id)
      : handle_(handle), path_(std::move(path)), final_(std::move(final)), id_{id[0], id[1]} {}
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // Verified: a name that is still there once the handle is closed (the
  // file system refused silently, or another program holds the file open
  // and the deletion is pending) is KOVErrStillPresent.
  int Remove(const char* name) override {
    {
      Handle entry;
      if (int error = OpenToChange(name, DELETE, FILE_NON_DIRECTORY_FILE, &entry)) return error;
      if (int error = Dispose(entry.get())) return error;
    }
    Handle again;
    return Open(name, FILE_READ_ATTRIBUTES, FILE_OPEN_REPARSE_POINT, &again) == ENOENT
               ? 0
               : KOVErrStillPresent;
  }

  int Rename(const char* from, const char* to) override {
    std::wstring target;
    if (int error = EntryName(to, &target)) return error;
    Handle entry;
    if (int error = OpenToChange(from, DELETE, 0, &entry)) return error;
    const ULONG bytes = static_cast<ULONG>(target.size() * sizeof(WCHAR));
    std::vector<std::uint64_t> room(
        (offsetof(RenameInformation, FileName) + bytes + sizeof(std::uint64_t)) /
        sizeof(std::uint64_t));
    auto* info = reinterpret_cast<RenameInformation*>(room.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = handle_.get();
    info->FileNameLength = bytes;
    std::memcpy(info->FileName, target.data(), bytes);
    IO_STATUS_BLOCK io;
    return ErrnoFromStatus(Nt().set(entry.get(), &io, info,
                                    static_cast<ULONG>(room.size() * sizeof(std::uint64_t)),
                                    FileRenameInformation));
  }

  int ResetAttributes(const char* name) override {
    Handle entry;
    if (int error = OpenToChange(name, FILE_WRITE_ATTRIBUTES, 0, &entry)) return error;
    FILE_BASIC_INFO info = {};  // times of 0 stay as they are
    info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(entry.get(), FileBasicInfo, &info, sizeof info) ? 0
                                                                                      : LastErrno();
  }

  int Type(const char* name, KOVEntryType* type) override {
    *type = KOVEntryType::kMissing;
    Handle entry;
    const int error = Open(name, FILE_READ_ATTRIBUTES, FILE_OPEN_REPARSE_POINT, &entry);
    if (error == ENOENT) return 0;
    if (error) return error;
    // A host's FIFO or socket under Wine: no disk file, and no attributes to
    // ask for either.
    if (GetFileType(entry.get()) != FILE_TYPE_DISK) {
      *type = KOVEntryType::kOther;
      return 0;
    }
    // The attributes alone: the whole information queries the volume too.
    FILE_BASIC_INFO info;
    if (!GetFileInformationByHandleEx(entry.get(), FileBasicInfo, &info, sizeof info)) {
      return LastErrno();
    }
    if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      *type = KOVEntryType::kFolder;
    } else if (LeadsElsewhere(entry.get())) {
      *type = KOVEntryType::kOther;
    } else if (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // A link to a file: what it leads to decides, as for a host's link.
      Handle followed;
      *type = Open(name, FILE_READ_ATTRIBUTES, 0, &followed) == 0 && LeadsElsewhere(followed.get())
                  ? KOVEntryType::kOther
                  : KOVEntryType::kFile;
    } else {
      *type = KOVEntryType::kFile;
    }
    return 0;
  }

  int Identity(std::uint64_t* device, std::uint64_t* file) override {
    *device = id_[0];
    *file = id_[1];
    return 0;
  }

  // A new regular file or nothing: FILE_CREATE opens nothing that is at the
  // name already, a link included.
  int CreateNew(const char* name, std::unique_ptr<KOVWriteFile>* file) override {
    if (int error = StillHeld()) return error;
    Handle entry;
    if (int error = Open(name, GENERIC_WRITE, FILE_NON_DIRECTORY_FILE, &entry, FILE_CREATE)) {
      return error;
    }
    *file = WriteFileOver(entry.release());
    return 0;
  }

  int OpenRead(const char* name, std::unique_ptr<KOVReadFile>* file) override {
    Handle entry;
    if (int error = OpenRegular(name, GENERIC_READ, &entry)) return error;
    *file = ReadFileOver(entry.release());
    return 0;
  }

  // Through the file's handle, so that the flag goes to the file the name
  // held when it was opened, never to what a link leads to.
  int SetReadOnly(const char* name, bool read_only) override {
    Handle entry;
    if (int error = OpenRegular(name, FILE_WRITE_ATTRIBUTES, &entry)) return error;
    FILE_BASIC_INFO info;
    if (!GetFileInformationByHandleEx(entry.get(), FileBasicInfo, &info, sizeof info)) {
      return LastErrno();
    }
    DWORD wanted = read_only ? info.FileAttributes | FILE_ATTRIBUTE_READONLY
                             : info.FileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
    if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
    FILE_BASIC_INFO change = {};  // times of 0 stay as they are
    change.FileAttributes = wanted;
    return SetFileInformationByHandle(entry.get(), FileBasicInfo, &change, sizeof change)
               ? 0
               : LastErrno();
  }

  // Windows keeps the owner's write bit only, as the read-only flag.
  int SetMode(const char* name, unsigned mode) override {
    return mode > 0777 ? EINVAL : SetReadOnly(name, (mode & 0200) == 0);
  }

  // From a walk of the folder's path, taken only when the path leads to the
  // held folder before and after it. A reparse point that is no folder is
  // asked for by Type (where it leads decides). Under Wine a host's link to
  // a file is listed as the file: the step on it refuses it.
  int ListOthers(std::vector<std::pair<std::string, KOVEntryType>>* others) override {
    others->clear();
    if (StillHeld() != 0) return ENOSYS;
    const int error = ForEachEntry(path_, [&](const WIN32_FIND_DATAW& data) {
      const DWORD a = data.dwFileAttributes;
      // Wine lists a host's FIFO or socket as an empty plain file: the empty
      // ones are asked for, few in a tree.
      const bool empty = data.nFileSizeHigh == 0 && data.nFileSizeLow == 0;
      if (!(a &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) &&
          !empty) {
        return 0;
      }
      std::string name = FromWide(data.cFileName, std::wcslen(data.cFileName));
      KOVEntryType type = (a & FILE_ATTRIBUTE_DIRECTORY) ? KOVEntryType::kFolder
                          : (a & FILE_ATTRIBUTE_DEVICE)  ? KOVEntryType::kOther
                                                         : KOVEntryType::kLink;
      if (type == KOVEntryType::kLink && Type(name.c_str(), &type) != 0)
        type = KOVEntryType::kOther;
      if (type != KOVEntryType::kFile && type != KOVEntryType::kMissing) {
        others->emplace_back(std::move(name), type);
      }
      return 0;
    });
    if (error != 0 || StillHeld() != 0) {
      others->clear();
      return ENOSYS;
    }
    return 0;
  }

 private:
  // Opens (or with FILE_CREATE creates) the entry `name` relative to the
  // held folder with `access`.
  int Open(const char* name, ACCESS_MASK access, ULONG options, Handle* entry,
           ULONG disposition = FILE_OPEN) const {
    std::wstring wide;
    if (int error = EntryName(name, &wide)) return error;
    UNICODE_STRING text;
    text.Buffer = &wide[0];
    text.Length = text.MaximumLength = static_cast<USHORT>(wide.size() * sizeof(WCHAR));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, handle_.get(), nullptr);
    IO_STATUS_BLOCK io;
    const NTSTATUS status = Nt().create(
        entry->out(), access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &io, nullptr,
        FILE_ATTRIBUTE_NORMAL, kShareAll, disposition,
        options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr, 0);
    if (status != 0) *entry->out() = nullptr;
    return ErrnoFromStatus(status);
  }

  // Opens the entry for a change, as itself when it is a reparse point,
  // once the folder is known to be still the held one and the entry to lie
  // in it.
  int OpenToChange(const char* name, ACCESS_MASK access, ULONG options, Handle* entry) const {
    if (int error = StillHeld()) return error;
    if (int error = Open(name, access, options | FILE_OPEN_REPARSE_POINT, entry)) return error;
    return GetFileType(entry->get()) != FILE_TYPE_DISK || LeadsElsewhere(entry->get())
               ? KOVErrNotRegularFile
               : 0;
  }

  // Opens a regular file of the folder to use it: a folder is EISDIR, a
  // link ELOOP, anything else no disk file KOVErrNotRegularFile, as on POSIX.
  int OpenRegular(const char* name, ACCESS_MASK access, Handle* entry) const {
    if (int error = OpenToChange(name, access, 0, entry)) return error;
    FILE_BASIC_INFO info;
    if (!GetFileInformationByHandleEx(entry->get(), FileBasicInfo, &info, sizeof info)) {
      return LastErrno();
    }
    if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EISDIR;
    if (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return ELOOP;
    return GetFileType(entry->get()) == FILE_TYPE_DISK ? 0 : KOVErrNotRegularFile;
  }

  // 0 when the folder's path leads to the held folder still; EXDEV when it
  // leads to another (a folder moved there, a junction), else why not. By
  // the file index alone: the volume's serial costs a query of the volume
  // at each step (a fifth of a millisecond under Wine), and a folder planted
  // from another volume would need the held folder's very index.
  int StillHeld() const {
    Handle now(OpenForAttributes(path_));
    if (!now.valid()) return LastErrno();
    LARGE_INTEGER index;
    IO_STATUS_BLOCK io;
    const NTSTATUS status = Nt().query(now.get(), &io, &index, sizeof index,
                                       static_cast<FILE_INFORMATION_CLASS>(kInternal));
    if (status != 0) return ErrnoFromStatus(status);
    return static_cast<std::uint64_t>(index.QuadPart) == id_[1] ? 0 : EXDEV;
  }

  // Whether the entry open as `entry` lies, by its final path, in another
  // folder: reached through a link that was followed.
  bool LeadsElsewhere(HANDLE entry) const {
    const std::wstring final = FinalPath(entry);
    return !final.empty() && !final_.empty() && !LiesIn(final, final_);
  }

  Handle handle_;
  std::wstring path_;   // the folder's path as it was opened
  std::wstring final_;  // and its final path then
  std::uint64_t id_[2];
};

}  // namespace

std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(handle, &path[0], static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED);
    if (n == 0) return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (n > 32768) return std::wstring();
    path.assign(n, L'\0');  // n counts the NUL when the room was short
  }
  if (path.compare(0, 4, L"\\\\?\\") == 0) path.erase(0, 4);
  return path;
}

int Dispose(HANDLE entry) {
  IO_STATUS_BLOCK io;
  if (Nt().usable() && !g_posixDispositionRefused.load(std::memory_order_relaxed)) {
    ULONG flags = kDispositionDelete | kDispositionPosix;
    const NTSTATUS status = Nt().set(entry, &io, &flags, sizeof flags,
                                     static_cast<FILE_INFORMATION_CLASS>(kDispositionEx));
    if (status == kNotImplemented || status == kInvalidInfoClass) {
      g_posixDispositionRefused.store(true, std::memory_order_relaxed);
    } else if (status != kInvalidParameter && status != kNotSupported) {
      return ErrnoFromStatus(status);
    }
  }
  FILE_DISPOSITION_INFO dispose = {TRUE};
  return SetFileInformationByHandle(entry, FileDispositionInfo, &dispose, sizeof dispose)
             ? 0
             : LastErrno();
}

int OpenHeldFolder(const char* base, const char* relative,
                   std::unique_ptr<KOVBeneathFolder>* folder) {
  if (!Nt().usable()) return ENOSYS;
  const std::string composed = std::string(base) + KOVPathSeparator + relative;
  std::wstring wideBase, wide;
  if (!ToWidePath(base, &wideBase) || !ToWidePath(composed.c_str(), &wide)) return EINVAL;
  // A reparse point on the way may be followed: the folder is then held
  // only when its final path still lies below the base's. The check is on
  // the handle that is kept, so nothing can be swapped in between.
  Handle held(OpenForAttributes(wide));
  if (!held.valid()) return LastErrno();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(held.get(), &info)) return LastErrno();
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
  std::uint64_t id[2];
  Handle baseHandle(OpenForAttributes(wideBase));
  const std::wstring finalBase = baseHandle.valid() ? FinalPath(baseHandle.get()) : std::wstring();
  const std::wstring final = FinalPath(held.get());
  if (finalBase.empty() || final.empty() || !IdentityOf(held.get(), id)) return EACCES;
  const std::size_t n = finalBase.size();
  const bool beneath = final.size() >= n &&
                       CompareStringOrdinal(final.c_str(), static_cast<int>(n), finalBase.c_str(),
                                            static_cast<int>(n), TRUE) == CSTR_EQUAL &&
                       (final.size() == n || final[n] == L'\\' || finalBase.back() == L'\\');
  if (!beneath) return EXDEV;
  HANDLE handle = held.get();
  *held.out() = nullptr;  // the folder owns it now
  folder->reset(new HeldFolder(handle, std::move(wide), final, id));
  return 0;
}

}  // namespace brimcore
