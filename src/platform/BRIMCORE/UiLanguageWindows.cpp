#include "UiLanguage.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kovcatalog {

std::string UiLanguage() {
  const LANGID language = GetUserDefaultUILanguage();
  wchar_t name[16];
  const int n = GetLocaleInfoW(MAKELCID(language, SORT_DEFAULT), LOCALE_SISO639LANGNAME, name,
                               static_cast<int>(sizeof name / sizeof name[0]));
  if (n <= 1) return std::string();
  std::string code;
  for (int i = 0; i < n - 1; ++i) {
    // ISO 639 codes are ASCII letters; anything else is not a code we can use.
    if (name[i] >= 0x80) return std::string();
    code += static_cast<char>(name[i]);
  }
  return code;
}

}  // namespace kovcatalog
