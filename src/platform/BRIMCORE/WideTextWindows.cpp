/*
 * Both conversions call the system twice for non-empty text: once to measure, once to fill a
 * string of that size.
 */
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
