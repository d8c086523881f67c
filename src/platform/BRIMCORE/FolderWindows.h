// What the Windows file system (FileSystemWindows.cpp) shares with its
// folder code (FolderWindows.cpp): the mapping of system errors to errno
// values, the one walk over a folder's entries, the folder held open
// beneath a base, and the file objects over a handle. Windows only; nothing here keeps state
// between calls.
#ifndef BRIMCORE_FOLDERWINDOWS_H
#define BRIMCORE_FOLDERWINDOWS_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "KOVFileSystem.h"

namespace brimcore {

// The errno value of a system error code (0 for ERROR_SUCCESS).
int ErrnoFrom(DWORD code);
inline int LastErrno() { return ErrnoFrom(GetLastError()); }

// Calls `visit(entry)` for each entry of the folder `folder` but "." and
// "..", from one FindFirstFileExW walk that fetches the entries in large
// batches. 0, or the errno value of the walk (ENOTDIR for a file) or the
// first non-zero answer of `visit`, which ends it.
int ForEachEntry(const std::wstring& folder,
                 const std::function<int(const WIN32_FIND_DATAW&)>& visit);

// The final path of the file or folder open as `handle`, without the
// "\\?\" lead; empty when it cannot be had.
std::wstring FinalPath(HANDLE handle);

// Deletes what `handle` (opened with DELETE access) holds, through the
// handle: with POSIX semantics where the system offers them (the name goes
// at once, even while others hold the file open), else with the classic
// disposition (the name goes when the last handle closes). 0 or an errno
// value. The caller checks that the name is gone once the handle is closed.
int Dispose(HANDLE handle);

// Holds the folder `relative` below `base` open for steps relative to its
// handle; its final path must lie below the base's (EXDEV). 0 or an errno
// value; on success `*folder` owns the handle.
int OpenHeldFolder(const char* base, const char* relative,
                   std::unique_ptr<KOVBeneathFolder>* folder);

// The file system's own file objects over an open file's handle, which they
// own from then on (FileSystemWindows.cpp), so that a file opened relative
// to a held folder reads and writes as any other.
std::unique_ptr<KOVReadFile> ReadFileOver(HANDLE handle);
std::unique_ptr<KOVWriteFile> WriteFileOver(HANDLE handle);

}  // namespace brimcore

#endif  // BRIMCORE_FOLDERWINDOWS_H
