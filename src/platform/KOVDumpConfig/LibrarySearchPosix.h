// Finding a system library on Linux the way the loader would, without loading
// it: the folders of LD_LIBRARY_PATH, of /etc/ld.so.conf and the files it
// includes, the multiarch folders and the loader's built-in folders, in this
// order. The first regular ELF file of this process's class and machine
// counts.
#ifndef KOVDUMPCONFIG_LIBRARYSEARCHPOSIX_H
#define KOVDUMPCONFIG_LIBRARYSEARCHPOSIX_H

#include <string>

// Reads a small system file (not a file of the installation tree) whole.
bool KOVReadSystemFile(const char* path, std::string* text);

// Finds `name`; true with its version and its real path (symbolic links
// resolved) when found. The version comes from the real file's name
// ("libstdc++.so.6.0.30" gives 6.0.30, "libc-2.31.so" gives 2.31), else from
// the digits of `name` after ".so." ("" when it has none).
bool KOVFindSystemLibrary(const std::string& name, std::string* version, std::string* location);

#endif  // KOVDUMPCONFIG_LIBRARYSEARCHPOSIX_H
