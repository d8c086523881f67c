#include "KOVInsMsg.h"

#include "KOVMsg.h"
#include "KOVMsgCatalog.h"

KOVUnicodeString KOVInsMsg(const KOVString& catalog, const KOVString& key,
                           const KOVUnicodeString& defaultText, KOVUnicodeString* params,
                           const int& count) {
  KOVMsgCatalog messages;
  const int loaded = messages.LoadMsgCatalog(catalog, nullptr);
  if (loaded == 1) {
    const KOVMsg message = messages.GetCatalogMsg(key);
    if (!message.IsEmpty()) {
      // The count goes along with the array, so that a catalog text asking for
      // more parameters than were given never reads past it.
      return count > 0 ? message.BuildMessage(params, count) : message.BuildMessage(nullptr, 0);
    }
    return defaultText.GetLengthInChar() != 0 ? defaultText
                                              : KOVUnicodeString("No default message ");
  }
  if (loaded == 0) {
    return defaultText.GetLengthInChar() != 0 ? defaultText
                                              : KOVUnicodeString("No default message");
  }
  return KOVUnicodeString("No message");
}
