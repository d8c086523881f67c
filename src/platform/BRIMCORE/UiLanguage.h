// The user's interface language as the platform reports it: the ISO 639 code
// ("fr", "de"), or "" when the platform has none to tell. On POSIX the locale
// environment says it all, so there it is always "".
#ifndef KOV_BRIMCORE_UILANGUAGE_H
#define KOV_BRIMCORE_UILANGUAGE_H

#include <string>

namespace kovcatalog {

std::string UiLanguage();

}  // namespace kovcatalog

#endif  // KOV_BRIMCORE_UILANGUAGE_H
