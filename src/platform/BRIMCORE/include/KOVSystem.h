// The framework's environment and file services: plain functions on narrow,
// NUL-terminated UTF-8 paths. Each file function goes through the current
// KOVFileSystem (KOVFileSystem.h), so that a test or a dry run can stand in.
#ifndef KOVSYSTEM_H
#define KOVSYSTEM_H

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "BRIMCORE_export.h"

#if defined(__GNUC__)
#define KOV_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define KOV_PRINTF_FORMAT(fmt, args)
#endif

// The platform's path separator: '\\' on Windows, '/' on POSIX.
BRIMCORE_EXPORT extern const char KOVPathSeparator;

// The size of a path buffer of the public interface, the terminating NUL
// included: the Windows limit of a path in its plain form.
enum { KOV_MAX_PATH = 260 };

// The size of the longest path the platform's file functions take, in bytes
// of UTF-8, the terminating NUL included: PATH_MAX on POSIX (4,096 on
// Linux); 32,760 on Windows, where a path of 248 characters or more is
// handed to the system in its \\?\ form (at most 32,767 UTF-16 units). The
// library composes its own paths up to this size and refuses a longer one;
// a public buffer of KOV_MAX_PATH holds only what fits it.
BRIMCORE_EXPORT extern const std::size_t KOVPathLimit;

// The value of environment variable `name` (UTF-8), or null when it is not set.
// The text belongs to the framework and stays valid until the same variable is
// asked for again; callers copy it and never release it.
BRIMCORE_EXPORT const char* KOVGetEnv(const char* name);

// Sets environment variable `name` to `value` (UTF-8) for this process; a null
// value unsets it. 0 on success, an errno value otherwise.
BRIMCORE_EXPORT int KOVSetEnv(const char* name, const char* value);

// 0 when `path` is accessible, -1 when not. Mode 0 asks whether it exists, 4
// whether it can be read.
BRIMCORE_EXPORT int KOVFileAccess(const char* path, int mode);

// 1 when a transaction holds the lock file `path` (KOVFileSystem::Lock) now,
// 0 when it is free or there is no such file. Creates nothing and takes no
// lock that outlives the call: a shared try on the file as it exists, for a
// query that must not wait or write.
BRIMCORE_EXPORT int KOVLockIsHeld(const char* path);

// 0 when the file was deleted, another value (an errno value) when not.
BRIMCORE_EXPORT int KOVDeleteFile(const char* path);

// Renames `from` to `to` with the platform's rename: on POSIX an existing `to`
// is replaced, on Windows the rename fails when `to` exists. 0 on success, an
// errno value otherwise.
BRIMCORE_EXPORT int KOVRenameFile(const char* from, const char* to);

// Resets the file's attributes to normal so that a read-only file can be
// deleted or renamed over (SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL) on
// Windows). On POSIX a file's own mode never stops that, so it does nothing
// and makes no system call. Returns 0, or an errno value.
BRIMCORE_EXPORT int KOVResetFileAttributes(const char* path);

// Composes a path with the printf-style `format` into `buffer` of `size`
// characters. Returns 1 when the whole text fits, the NUL included. Otherwise
// returns 0 and leaves `buffer` empty: a path is never cut, since a cut path
// names another file. Callers pass KOVPathSeparator for each %c.
BRIMCORE_EXPORT int KOVComposePath(char* buffer, size_t size, const char* format, ...)
    KOV_PRINTF_FORMAT(3, 4);

// The folders that environment variable `name` lists: its ';'-separated
// entries, empty ones left out (an empty entry would name the root or the
// current folder, which no one means), or `fallback` when the variable is
// unset or empty.
BRIMCORE_EXPORT std::vector<std::string> KOVFoldersFromEnv(
    const char* name, const std::vector<std::string>& fallback);

// Opens `stream` on the UTF-8 `path` with `mode` (through the wide API on
// Windows). A failed open sets the stream's fail flag, as std::ofstream::open.
BRIMCORE_EXPORT void KOVOpenStream(std::ofstream& stream, const char* path,
                                   std::ios_base::openmode mode);

#endif  // KOVSYSTEM_H
