// The platform's own file system, defined once per platform
// (FileSystemPosix.cpp or FileSystemWindows.cpp, picked by CMake).
#ifndef BRIMCORE_PLATFORMFILESYSTEM_H
#define BRIMCORE_PLATFORMFILESYSTEM_H

#include "KOVFileSystem.h"

namespace brimcore {

// A new instance of the platform implementation; the caller owns it.
KOVFileSystem* NewPlatformFileSystem();

}  // namespace brimcore

#endif  // BRIMCORE_PLATFORMFILESYSTEM_H
