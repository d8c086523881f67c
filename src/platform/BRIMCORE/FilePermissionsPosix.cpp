// KOVFilePermissions on POSIX: the owner and the mode bits of the file a path
// leads to.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "KOVFilePermissions.h"

int KOVGetFilePermissions(const char* path, KOVFilePermissions* access) {
  struct stat st;
  if (::stat(path, &st) != 0) return errno;
  *access = KOVFilePermissions();
  access->owner_trusted = st.st_uid == 0 || st.st_uid == ::geteuid();
  access->owner = std::to_string(st.st_uid);
  access->others_write = (st.st_mode & S_IWOTH)   ? "others"
                         : (st.st_mode & S_IWGRP) ? "its group"
                                                  : "";
  access->others_read = (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
  return 0;
}

bool KOVIsAbsolutePath(const char* path) { return path != nullptr && path[0] == '/'; }
