// A program of an outside project that uses the installed package: it
// constructs the installation object, calls the exported C function and
// fetches a catalog message. KOVMsgCatalogPath names the installed catalogs.
//
// Exit status 0 when all of it works, 1 otherwise (with the reason).
#include <cstdio>
#include <cstring>

#include "KOVInsData.h"
#include "KOVInsMsg.h"
#include "KOVMsgCatalog.h"

int main() {
  KOVInsData data;  // touches no file

  if (ORVELLA_ZEB2_INTERNAL_QXINSTDATA() != 1) {
    std::fprintf(stderr, "consumer: ORVELLA_ZEB2_INTERNAL_QXINSTDATA did not answer 1\n");
    return 1;
  }

  KOVMsgCatalog catalog;
  if (catalog.LoadMsgCatalog("KOVInsData", nullptr) != 1) {
    std::fprintf(stderr, "consumer: the installed catalog KOVInsData was not loaded from %s\n",
                 CONSUMER_CATALOG_DIR);
    return 1;
  }

  // An unknown key gives the default text back, unchanged.
  const char* fallback = "Default for a key no catalog has";
  KOVUnicodeString missing = KOVInsMsg("KOVInsData", "Consumer.NoSuchKey", fallback, nullptr, 0);
  if (std::strcmp(missing.ConvertToChar(), fallback) != 0) {
    std::fprintf(stderr, "consumer: KOVInsMsg gave \"%s\" for an unknown key\n",
                 missing.ConvertToChar());
    return 1;
  }

  KOVUnicodeString french = KOVInsMsg("KOVInsData", "GetLanguages.French", "French", nullptr, 0);
  std::printf("GetLanguages.French = %s\n", french.ConvertToChar());
  return french.GetLengthInChar() > 0 ? 0 : 1;
}
