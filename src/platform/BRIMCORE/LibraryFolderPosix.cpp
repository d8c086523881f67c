#include "LibraryFolder.h"

#include <dlfcn.h>
#include <stdlib.h>

namespace kovcatalog {
namespace {

// An address inside the framework's own file.
const char kAnchor = 0;

// `path` with its symbolic links and dot steps resolved, or "".
std::string RealPath(const char* path) {
  char* real = realpath(path, nullptr);
  if (real == nullptr) return std::string();
  std::string resolved(real);
  free(real);
  return resolved;
}

std::string FindLibraryFolder() {
  std::string file;
  Dl_info info = {};
  // A relative name would be relative to a folder that may have changed since
  // the loader used it; the program itself has an empty name here.
  if (dladdr(&kAnchor, &info) != 0 && info.dli_fname != nullptr && info.dli_fname[0] == '/') {
    file = RealPath(info.dli_fname);
  }
  if (file.empty()) file = RealPath("/proc/self/exe");
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

}  // namespace

std::string LibraryFolder() {
  static const std::string folder = FindLibraryFolder();
  return folder;
}

}  // namespace kovcatalog
