// The meaning of the words of the control files: which words of a control
// list are numbers to skip, which are file entries and what they name, and
// which words of a service-pack list are acceptable list names.
#ifndef KOV_TRANSACTIONS_CONTROLWORDS_H
#define KOV_TRANSACTIONS_CONTROLWORDS_H

namespace kovtxn {

// A control-list word is numeric, and skipped, when the C library's atol gives
// a value other than 0 for it (an optional sign, then decimal digits not all
// 0: 12, -3, 7abc), or when it is exactly "0". Every other word (00, +0, 0x1F,
// a path) is a file entry.
bool IsNumericWord(const char* word);

// A file entry is a two-character lead followed by the path of a file
// relative to the base folder. The relative path: the entry without its lead;
// empty for an entry of two characters or fewer.
const char* RelativePath(const char* entry);

// Copies `text`, read from a control file, to `out` with each backslash made
// the platform's separator (on Windows it stays). `out` holds as many
// characters as `text`, and its NUL.
void CopyWithPlatformSeparators(const char* text, char* out);

// Why the path `path` of a file entry (separators already the platform's) is
// left alone, or null when it may be used: it is empty, absolute, or has a
// ".." step, all of which would name a file outside the installation.
const char* UnsafePathReason(const char* path);

// True when a word of the service-pack list, or a hot-fix name, can name a
// control list: a list name has 1 to 255 characters of A-Z a-z
// 0-9 . _ + -, does not begin with '.', is neither PRESENT nor SPK.list, does
// not end with .toc (all three in any case, as the tree may lie on a file
// system that ignores case), and is no name that the platform reserves.
bool IsListName(const char* name);

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_CONTROLWORDS_H
