// KOVFilePermissions on Windows: the access-allowed entries of the file's DACL
// for the groups that take in every user (Everyone, Users, Authenticated
// Users). Entries that only pass on to children are left out; a missing
// DACL grants everyone everything.
#include <windows.h>

#include <aclapi.h>

#include <cerrno>
#include <string>

#include "KOVFilePermissions.h"
#include "WideText.h"

namespace {

// What lets a trustee change a file or a folder's entries, or its rights.
const ACCESS_MASK kWrite = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                           WRITE_DAC | WRITE_OWNER | DELETE | GENERIC_WRITE | GENERIC_ALL;
const ACCESS_MASK kRead = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;

}  // namespace

// The security descriptor is read first and Windows errors become errno values. `access` is reset
// and filled only after that read has succeeded, so on an error return it still holds whatever the
// caller had in it.
int KOVGetFilePermissions(const char* path, KOVFilePermissions* access) {
  std::wstring wide;
  if (!brimcore::ToWidePath(path, &wide)) return EINVAL;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD got = GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, &dacl, nullptr, &descriptor);
  if (got == ERROR_FILE_NOT_FOUND || got == ERROR_PATH_NOT_FOUND) return ENOENT;
  if (got == ERROR_ACCESS_DENIED) return EACCES;
  if (got != ERROR_SUCCESS) return EIO;
  *access = KOVFilePermissions();
  access->owner_trusted = true;
  if (dacl == nullptr) {
    access->others_write = "Everyone";
    access->others_read = true;
  }
  struct Group {
    WELL_KNOWN_SID_TYPE type;
    const char* name;
  } const groups[] = {{WinWorldSid, "Everyone"},
                      {WinBuiltinUsersSid, "Users"},
                      {WinAuthenticatedUserSid, "Authenticated Users"}};
  // With a null DACL the loop runs zero times and the answers set just above stand.
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) continue;
    const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
    // The cast below fits only this entry type, so the type has to be checked before the mask and
    // SID are read.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
      continue;
    }
    const ACCESS_ALLOWED_ACE* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    // The SID lies inside the entry itself: SidStart is its first DWORD, so its address, not its
    // value, is the SID.
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    for (const Group& group : groups) {
      BYTE known[SECURITY_MAX_SID_SIZE];
      DWORD size = sizeof known;
      if (!CreateWellKnownSid(group.type, nullptr, known, &size) || !EqualSid(sid, known)) continue;
      // The first matching entry in DACL order gives the name: write for Users at entry 0 and for
      // Everyone at entry 2 gives "Users".
      if ((allowed->Mask & kWrite) && access->others_write.empty()) {
        access->others_write = group.name;
      }
      if (allowed->Mask & kRead) access->others_read = true;
    }
  }
  // `dacl` points into this descriptor, so it is released only after the loop.
  LocalFree(descriptor);
  return 0;
}

// Accepts "C:\x", "C:/x" and "\\server\share", but not "C:x", "C:" or "\x". The tests run left to
// right and stop at the first mismatch, so a short string is never read past its NUL.
bool KOVIsAbsolutePath(const char* path) {
  if (path == nullptr) return false;
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && separator(path[2]);
  return drive || (separator(path[0]) && separator(path[1]));
}
