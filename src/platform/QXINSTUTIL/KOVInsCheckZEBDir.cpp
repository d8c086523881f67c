/*
 * Composes the SDK folder's path from a parent and copies it to the caller's buffer, returning 1,
 * only if that folder exists; otherwise returns 0, buffer untouched.
 */
#include <cstring>

#include "KOVFileSystem.h"
#include "KOVInsUtil.h"
#include "KOVSystem.h"
#include "TreeLayout.h"

int KOVInsCheckZEBDir(char* parent, char* buffer) {
  if (parent == nullptr || buffer == nullptr) return 0;
  char path[KOV_MAX_PATH];
  if (!kovlayout::ComposePath(kovlayout::PathKind::kSdkFolder, path, sizeof path, parent)) {
    return 0;
  }
  KOVFileInfo info;
  if (KOVFileSystem::Current()->Stat(path, &info) != 0 || !info.exists || !info.is_directory) {
    return 0;
  }
  std::memcpy(buffer, path, std::strlen(path) + 1);
  return 1;
}
