#include <cstring>

#include "PlatformRules.h"

namespace kovtxn {

const bool kRenameReplacesFile = false;

const char kTextLineEnd[] = "\r\n";

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// True when the first `n` characters of `stem` equal `device`, ignoring case.
bool StemIs(const char* stem, std::size_t n, const char* device) {
  if (std::strlen(device) != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (Upper(stem[i]) != device[i]) return false;
  }
  return true;
}

}  // namespace

bool IsAbsolutePath(const char* path) {
  if (path[0] == '\\' || path[0] == '/') return true;
  return path[0] != '\0' && path[1] == ':';
}

bool IsReservedFileName(const char* name) {
  std::size_t length = std::strlen(name);
  if (length > 0 && name[length - 1] == '.') return true;
  // A device name keeps its meaning whatever extension follows it.
  const char* dot = std::strchr(name, '.');
  std::size_t stem = dot ? static_cast<std::size_t>(dot - name) : length;
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  for (const char* device : kDevices) {
    if (StemIs(name, stem, device)) return true;
  }
  if (stem == 4 && (StemIs(name, 3, "COM") || StemIs(name, 3, "LPT")) && name[3] >= '1' &&
      name[3] <= '9') {
    return true;
  }
  return false;
}

}  // namespace kovtxn
