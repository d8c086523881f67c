// What the Windows file system (FileSystemWindows.cpp) shares with its
// folder code (FolderWindows.cpp): the mapping of system errors to errno
// values, the one walk over a folder's entries, and the folder held open
// beneath a base. Windows only; nothing here keeps state between calls.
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

// Holds the folder `relative` below `base` open for steps relative to its
// handle; its final path must lie below the base's (EXDEV). 0 or an errno
// value; on success `*folder` owns the handle.
int OpenHeldFolder(const char* base, const char* relative,
                   std::unique_ptr<KOVBeneathFolder>* folder);

}  // namespace brimcore

#endif  // BRIMCORE_FOLDERWINDOWS_H
