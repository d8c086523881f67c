// The one rule for every name the Windows file system creates, truncates,
// locks, renames or deletes by its path (NamesWindows.cpp): the name is
// opened as itself (FILE_FLAG_OPEN_REPARSE_POINT), a handle whose final path
// is not the name's own is refused, and the change goes through that same
// handle, so that a link is removed or replaced as a name and never
// followed. Deletions and replacing renames are verified. Windows only;
// nothing here keeps state between calls.
#ifndef BRIMCORE_NAMESWINDOWS_H
#define BRIMCORE_NAMESWINDOWS_H

#include <string>

#include "FolderWindows.h"

namespace brimcore {

// Opens the file at `path` as itself with `access` and `share`; with
// `create`, a missing name is created as a new file (what stands at the
// name but cannot be opened, such as a dangling link, is ELOOP, never
// created through). A handle that leads elsewhere (a link that was followed
// even so, as Wine follows its host's) is refused with ELOOP before it is
// used. 0 and the handle in `*handle`, which the caller closes, or an errno
// value and INVALID_HANDLE_VALUE.
int OpenName(const std::wstring& path, DWORD access, DWORD share, bool create, HANDLE* handle);

// 0 when `handle` holds a plain file on a disk: no pipe or device, no
// folder, no reparse point (a link opened as itself), and, with `alone`, no
// other name (a hard link). Else the errno value that refuses it.
int PlainFile(HANDLE handle, bool alone);

// Deletes the file `path` as a name: a link goes as the link; what cannot
// be opened as itself (a followed link) is replaced by a new empty file of
// its own, which then goes. 0 once the name is gone; KOVErrStillPresent
// when it is still there after the deletion was accepted; else an errno
// value, nothing deleted.
int RemoveName(const std::wstring& path);

// Renames `from` to `to` through `from`'s handle, replacing `to` with
// `replace`, else failing when it exists. A replacing rename is verified:
// `from` must be gone and `to` must be the renamed file (else
// KOVErrStillPresent). 0 or an errno value.
int RenameName(const std::wstring& from, const std::wstring& to, bool replace);

}  // namespace brimcore

#endif  // BRIMCORE_NAMESWINDOWS_H
