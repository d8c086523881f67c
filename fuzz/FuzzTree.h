// Files for the fuzz targets, in an in-memory file system (the overlay
// without a base), so that a target never touches the real disk.
#ifndef KOV_FUZZ_FUZZTREE_H
#define KOV_FUZZ_FUZZTREE_H

#include <memory>
#include <string>

#include "KOVFileSystem.h"
#include "KOVOverlayFileSystem.h"

namespace kovfuzz {

// Writes `content` to `path` in `fs`, creating the folders above it (cut at
// `separator`). False when the overlay refuses the path.
inline bool AddFile(KOVOverlayFileSystem& fs, const std::string& path, const std::string& content,
                    char separator) {
  for (std::size_t cut = path.find(separator, 1); cut != std::string::npos;
       cut = path.find(separator, cut + 1)) {
    fs.CreateFolder(path.substr(0, cut).c_str());
  }
  std::unique_ptr<KOVWriteFile> file;
  if (fs.OpenWrite(path.c_str(), &file) != 0) return false;
  const bool written = file->Append(content.data(), content.size()) == 0;
  return file->Close() == 0 && written;
}

}  // namespace kovfuzz

#endif  // KOV_FUZZ_FUZZTREE_H
