// The platform's own file system, defined once per platform
// (FileSystemPosix.cpp or FileSystemWindows.cpp, picked by CMake).
#ifndef BRIMCORE_PLATFORMFILESYSTEM_H
#define BRIMCORE_PLATFORMFILESYSTEM_H

#include <memory>
#include <string>

#include "KOVFileSystem.h"

namespace brimcore {

// A new instance of the platform implementation; the caller owns it.
KOVFileSystem* NewPlatformFileSystem();

// What the platform's file system does beside the seam's calls: opening a
// folder beneath a base (KOVOpenFolderBeneath asks for it by this type).
class BeneathOpener {
 public:
  virtual ~BeneathOpener();
  virtual int OpenFolderBeneath(const char* base, const char* relative,
                                std::unique_ptr<KOVBeneathFolder>* folder) = 0;
};

// A folder whose steps are `fs`'s calls on the composed paths; its types and
// identity are those of `names` when given, else types come from Stat.
std::unique_ptr<KOVBeneathFolder> NewPathFolder(KOVFileSystem* fs, const std::string& path,
                                                std::unique_ptr<KOVBeneathFolder> names);

}  // namespace brimcore

#endif  // BRIMCORE_PLATFORMFILESYSTEM_H
