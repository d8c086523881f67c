// What the catalog tests share: every locale variable under the test's
// control, and the text a catalog gives for a key.
#ifndef KOV_TESTS_BRIMCORE_CATALOGTESTSUPPORT_H
#define KOV_TESTS_BRIMCORE_CATALOGTESTSUPPORT_H

#include <string>

#include "KOVMsgCatalog.h"
#include "TempTree.h"

namespace kovtest {

// Sets the four variables that choose the catalog language (null unsets).
struct ScopedLocale {
  ScopedLocale(const char* kov, const char* all = nullptr, const char* messages = nullptr,
               const char* lang = nullptr)
      : kov_("KOVLanguage", kov),
        all_("LC_ALL", all),
        messages_("LC_MESSAGES", messages),
        lang_("LANG", lang) {}
  ScopedEnv kov_, all_, messages_, lang_;
};

// What catalog `name` gives for `key`: the text as it stands, "<empty>" for
// no message, or "<load N>" when the load answered N other than 1.
inline std::string CatalogText(const char* name, const char* key) {
  KOVMsgCatalog catalog;
  const int loaded = catalog.LoadMsgCatalog(name, nullptr);
  if (loaded != 1) return "<load " + std::to_string(loaded) + ">";
  const KOVMsg message = catalog.GetCatalogMsg(key);
  if (message.IsEmpty()) return "<empty>";
  return message.BuildMessage(nullptr, 0).CastToCharPtr();
}

}  // namespace kovtest

#endif  // KOV_TESTS_BRIMCORE_CATALOGTESTSUPPORT_H
