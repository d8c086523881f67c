// KOVFilePermissions: who besides its owner may change or read a file or folder,
// as the platform's own permissions say (the mode and owner on POSIX, the
// DACL on Windows), one implementation file per platform. For the files
// whose trust rests on who can write them (the folders of trusted keys and
// their key files, as sshd judges authorized_keys) and for a private key
// that should be its owner's alone.
//
// The answer comes from the platform's file itself, not through the
// file-system interface: it is about the real file's permissions, which no
// wrapper has.
#ifndef KOVFILEPERMISSIONS_H
#define KOVFILEPERMISSIONS_H

#include <string>

#include "BRIMCORE_export.h"

struct KOVFilePermissions {
  // POSIX: owned by root or by the user running the program; Windows: true
  // (the DACL decides there).
  bool owner_trusted = false;
  std::string owner;  // the owner's user id (POSIX), for a message
  // Who else may write it, for a message: "its group", "others" (POSIX);
  // "Everyone", "Users", "Authenticated Users" (Windows); empty for no one.
  std::string others_write;
  // Someone besides the owner may read it: the group or others (POSIX),
  // Everyone, Users or Authenticated Users (Windows).
  bool others_read = false;
};

// The access of `path` (a link followed, so that a folder reached through a
// link is judged as the folder it leads to). 0, or an errno value (ENOENT
// for a path that does not exist).
BRIMCORE_EXPORT int KOVGetFilePermissions(const char* path, KOVFilePermissions* access);

// True when `path` is absolute: it begins with '/' (POSIX), or with a drive
// and a separator or two separators (Windows).
BRIMCORE_EXPORT bool KOVIsAbsolutePath(const char* path);

#endif  // KOVFILEPERMISSIONS_H
