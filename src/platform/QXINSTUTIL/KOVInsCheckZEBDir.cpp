/*
 * Composes the SDK folder's path below a parent and hands it out only if a directory stands there,
 * as a string or in a caller's buffer; both return 1 or 0.
 */
#include <cstring>
#include <string>
#include <utility>

#include "KOVFileSystem.h"
#include "KOVInsUtil.h"
#include "KOVSystem.h"
#include "TreeLayout.h"

int KOVInsFindZEBDir(const char* parent, std::string* folder) {
  if (parent == nullptr || folder == nullptr) return 0;
  kovlayout::TreePath path;
  if (!kovlayout::ComposePath(kovlayout::PathKind::kSdkFolder, &path, parent)) return 0;
  KOVFileInfo info;
  // Stat can succeed for a missing path, so exists is tested too.
  if (KOVFileSystem::Current()->Stat(path.c_str(), &info) != 0 || !info.exists ||
      !info.is_directory) {
    return 0;
  }
  *folder = std::move(path.text);
  return 1;
}

int KOVInsCheckZEBDir(char* parent, char* buffer) {
  if (parent == nullptr || buffer == nullptr) return 0;
  // A folder the caller's buffer cannot hold is refused, never cut, and
  // not looked at.
  if (kovlayout::PathLength(kovlayout::PathKind::kSdkFolder, parent) >= KOV_MAX_PATH) return 0;
  std::string folder;
  if (KOVInsFindZEBDir(parent, &folder) != 1) return 0;
  // The extra byte is the terminating NUL; buffer must have room for KOV_MAX_PATH bytes.
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return 1;
}
