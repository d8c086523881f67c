// hello: prints the display names of the languages and of the font option
// that an installation can hold, in English and in French, as an installation
// tool shows them. The texts come from the message catalog "KOVInsData"
// (found on KOVMsgCatalogPath, else in the installed catalog folder), with the
// English names as default texts.
//
// Exit status 0 when the catalog was found and read, 1 otherwise.
#include <cstdio>

#include "KOVInsMsg.h"
#include "KOVMsgCatalog.h"
#include "KOVSystem.h"

namespace {

struct Entry {
  const char* key;
  const char* english;
};

const Entry kEntries[] = {
    {"GetLanguages.French", "French"},
    {"GetLanguages.German", "German"},
    {"GetLanguages.Italian", "Italian"},
    {"GetLanguages.Japanese", "Japanese"},
    {"GetLanguages.Chinese", "Simplified Chinese"},
    {"GetLanguages.Korean", "Korean"},
    {"GetFonts", "Language-indexed fonts"},
};

const char* const kCatalog = "KOVInsData";

// Loads the catalog once to tell the user plainly why only default texts
// would show; KOVInsMsg itself never fails.
bool CatalogFound() {
  KOVMsgCatalog catalog;
  switch (catalog.LoadMsgCatalog(kCatalog, nullptr)) {
    case 1:
      return true;
    case 0: {
      const char* path = KOVGetEnv("KOVMsgCatalogPath");
      std::fprintf(stderr,
                   "hello: no catalog %s.msg in KOVMsgCatalogPath (%s) nor in the installed "
                   "catalog folder\n",
                   kCatalog, path ? path : "not set");
      return false;
    }
    default:
      std::fprintf(stderr, "hello: the catalog %s.msg was found but cannot be read\n", kCatalog);
      return false;
  }
}

}  // namespace

int main() {
  const char* const languages[] = {"en", "fr"};
  for (const char* language : languages) {
    if (KOVSetEnv("KOVLanguage", language) != 0) {
      std::fprintf(stderr, "hello: cannot set KOVLanguage=%s\n", language);
      return 1;
    }
    if (!CatalogFound()) return 1;
    std::printf("KOVLanguage=%s\n", language);
    for (const Entry& entry : kEntries) {
      KOVUnicodeString text = KOVInsMsg(kCatalog, entry.key, entry.english, nullptr, 0);
      std::printf("  %-22s %s\n", entry.key, text.ConvertToChar());
    }
  }
  return 0;
}
