// Platform rules for the control files: what makes an entry's path absolute,
// which file names the platform reserves, and how a text file ends its lines.
// One implementation per platform (PlatformRulesPosix.cpp,
// PlatformRulesWindows.cpp), so that the logic above stays free of platform
// tests.
#ifndef KOV_TRANSACTIONS_PLATFORMRULES_H
#define KOV_TRANSACTIONS_PLATFORMRULES_H

namespace kovtxn {

// True when `path` (a relative path of a file entry, its separators already
// the platform's) would leave the folder it is joined to: on POSIX a leading
// '/', on Windows a leading '\' or '/' or a drive ("C:").
bool IsAbsolutePath(const char* path);

// True when the platform gives `name` a meaning of its own, so that it cannot
// name a plain file of the control folder: on Windows the device names (CON,
// PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with or without an extension, in
// any case) and names ending in '.', which Windows strips. None on POSIX.
bool IsReservedFileName(const char* name);

// True when the platform's rename replaces an existing file in one step, and
// a file's own attributes never stop that (POSIX): a backup then takes its
// file's place with one call. False on Windows, where the rename fails onto
// an existing file and a read-only one must have its attributes reset first.
extern const bool kRenameReplacesFile;

// The line end of a text file written in text mode: "\n" on POSIX, "\r\n" on
// Windows.
extern const char kTextLineEnd[];

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_PLATFORMRULES_H
