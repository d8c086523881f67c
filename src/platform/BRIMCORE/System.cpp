#include "KOVSystem.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "KOVFileSystem.h"

int KOVFileAccess(const char* path, int mode) {
  if (!path) return -1;
  return KOVFileSystem::Current()->Access(path, mode);
}

int KOVDeleteFile(const char* path) {
  if (!path) return EINVAL;
  return KOVFileSystem::Current()->Remove(path);
}

int KOVRenameFile(const char* from, const char* to) {
  if (!from || !to) return EINVAL;
  return KOVFileSystem::Current()->Rename(from, to);
}

int KOVResetFileAttributes(const char* path) {
  if (!path) return EINVAL;
  return KOVFileSystem::Current()->ResetAttributes(path);
}

std::vector<std::string> KOVFoldersFromEnv(const char* name,
                                           const std::vector<std::string>& fallback) {
  const char* value = KOVGetEnv(name);
  const std::string list = value != nullptr ? value : "";
  if (list.empty()) return fallback;
  std::vector<std::string> folders;
  std::size_t begin = 0;
  while (begin <= list.size()) {
    std::size_t end = list.find(';', begin);
    if (end == std::string::npos) end = list.size();
    if (end > begin) folders.push_back(list.substr(begin, end - begin));
    begin = end + 1;
  }
  return folders;
}

int KOVComposePath(char* buffer, size_t size, const char* format, ...) {
  if (!buffer || size == 0) return 0;
  if (!format) {
    buffer[0] = '\0';
    return 0;
  }
  va_list args;
  va_start(args, format);
  int needed = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  if (needed < 0 || static_cast<size_t>(needed) >= size) {
    // A cut path names another file: leave nothing that could be used.
    buffer[0] = '\0';
    return 0;
  }
  return 1;
}
