// The folder of the file that holds the framework: its shared library (DLL),
// or the program when the framework is linked into it. A copy that was moved
// or unpacked elsewhere finds its own data from there.
#ifndef KOV_BRIMCORE_LIBRARYFOLDER_H
#define KOV_BRIMCORE_LIBRARYFOLDER_H

#include <string>

namespace kovcatalog {

// The folder as an absolute path without a trailing separator (POSIX: with
// symbolic links resolved), or "" when the platform cannot tell. Asked of the
// system once; the file does not move while it is loaded.
std::string LibraryFolder();

}  // namespace kovcatalog

#endif  // KOV_BRIMCORE_LIBRARYFOLDER_H
