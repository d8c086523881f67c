#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <climits>

#include "WideText.h"

namespace brimcore {

bool ToWide(const char* text, std::wstring* wide) {
  wide->clear();
  if (!text) return false;
  if (!*text) return true;
  // Length -1 makes the count include the NUL: "ab" needs 3 units, trimmed to 2 below.
  int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (needed <= 0) return false;
  wide->resize(static_cast<std::size_t>(needed));
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, &(*wide)[0], needed) != needed) {
    wide->clear();
    return false;
  }
  wide->resize(static_cast<std::size_t>(needed) - 1);  // the NUL
  return true;
}

namespace {

// The whole path of the plain form `path`, as the system resolves it; empty
// when it cannot be had or is longer than `limit` units.
std::wstring WholePath(const std::wstring& path, std::size_t limit) {
  std::wstring whole(path.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(whole.size()), &whole[0], nullptr);
    if (n == 0 || n >= limit) return std::wstring();
    if (n < whole.size()) {
      whole.resize(n);
      return whole;
    }
    whole.assign(n, L'\0');  // n counts the NUL when the room was short
  }
}

}  // namespace

bool ToWidePath(const char* path, std::wstring* wide) {
  // CreateDirectoryW's limit: 12 characters under MAX_PATH, for a file name.
  const std::size_t kPlainLimit = MAX_PATH - 12;
  const std::size_t kLongLimit = 32767;  // UTF-16 units, the NUL included
  if (!ToWide(path, wide)) return false;
  if (wide->size() < kPlainLimit) return true;
  // A path in a form of the system's own is taken as it stands.
  const bool systemForm =
      wide->compare(0, 4, L"\\\\?\\") == 0 || wide->compare(0, 4, L"\\\\.\\") == 0;
  if (!systemForm) {
    const std::wstring whole = WholePath(*wide, kLongLimit);
    const bool unc = whole.compare(0, 2, L"\\\\") == 0;
    *wide = whole.empty() ? whole : unc ? L"\\\\?\\UNC" + whole.substr(1) : L"\\\\?\\" + whole;
  }
  if (!wide->empty() && wide->size() < kLongLimit) return true;
  wide->clear();
  return false;
}

std::string FromWide(const wchar_t* wide, std::size_t length) {
  std::string text;
  // The system call takes an int length, so a longer text yields an empty result instead of a
  // truncated count.
  if (length == 0 || length > INT_MAX) return text;
  int n = static_cast<int>(length);
  int needed = WideCharToMultiByte(CP_UTF8, 0, wide, n, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return text;
  text.resize(static_cast<std::size_t>(needed));
  WideCharToMultiByte(CP_UTF8, 0, wide, n, &text[0], needed, nullptr, nullptr);
  return text;
}

}  // namespace brimcore
