// UTF-8 <-> UTF-16 conversion for the Windows system calls: the framework's
// texts are UTF-8 inside, the wide API takes UTF-16 whatever the code page.
#ifndef BRIMCORE_WIDETEXT_H
#define BRIMCORE_WIDETEXT_H

#include <string>

namespace brimcore {

// Converts NUL-terminated UTF-8 `text` into `*wide`. False (and `*wide`
// empty) when `text` is null or not valid UTF-8.
bool ToWide(const char* text, std::wstring* wide);

// Converts the UTF-8 `path` into `*wide` as the system's file functions take
// it: as it stands when shorter than 248 characters (the plain form's limit,
// a folder's included); longer, in its long form (\\?\C:\... or
// \\?\UNC\server\share\...), made whole with its '/', '.' and '..' resolved as
// the plain form resolves them. False (and `*wide` empty) when `path` is
// null, is not valid UTF-8, or is longer than the long form holds.
bool ToWidePath(const char* path, std::wstring* wide);

// Converts UTF-16 `wide` to UTF-8; unpaired surrogates become U+FFFD.
std::string FromWide(const wchar_t* wide, std::size_t length);

}  // namespace brimcore

#endif  // BRIMCORE_WIDETEXT_H
