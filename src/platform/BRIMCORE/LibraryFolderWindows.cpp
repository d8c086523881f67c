#include "LibraryFolder.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "WideText.h"

namespace kovcatalog {
namespace {

// An address inside the framework's own file.
const char kAnchor = 0;

// The longest path the wide API takes, in UTF-16 units.
const DWORD kMaxPath = 32768;

std::string FindLibraryFolder() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&kAnchor), &module)) {
    return std::string();
  }
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD n = GetModuleFileNameW(module, &path[0], size);
    if (n == 0) return std::string();
    // A name that fills the buffer may have been cut short.
    if (n < size) {
      path.resize(n);
      break;
    }
    if (size >= kMaxPath) return std::string();
    path.resize(size * 2 < kMaxPath ? size * 2 : kMaxPath);
  }
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return std::string();
  return brimcore::FromWide(path.data(), separator);
}

}  // namespace

std::string LibraryFolder() {
  static const std::string folder = FindLibraryFolder();
  return folder;
}

}  // namespace kovcatalog
