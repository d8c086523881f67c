// message: one catalog message with a default text, as KOVInsMsg gives it.
#include <string>
#include <vector>

#include "Commands.h"
#include "KOVInsMsg.h"
#include "KOVMsgCatalog.h"

namespace kovinst {

Outcome RunMessage(const Options& options) {
  Outcome out = NewOutcome("message");
  out.json["catalog"] = options.catalog;
  out.json["key"] = options.key;
  std::vector<KOVUnicodeString> params;
  for (const std::string& param : options.params) params.emplace_back(param.c_str());
  const int count = static_cast<int>(params.size());
  const KOVUnicodeString text = KOVInsMsg(
      KOVString(options.catalog.c_str()), KOVString(options.key.c_str()),
      KOVUnicodeString(options.default_text.c_str()), count ? params.data() : nullptr, count);
  out.json["result"] = text.ConvertToChar();
  out.lines = MessageLines(text.ConvertToChar());

  // KOVInsMsg answers "No message" for a catalog it found but could not read;
  // say which.
  KOVMsgCatalog catalog;
  const int loaded = catalog.LoadMsgCatalog(KOVString(options.catalog.c_str()), nullptr);
  out.json["catalog_found"] = loaded != 0;
  if (loaded != 0 && loaded != 1) {
    out.Fail(kExitFailed, "the catalog " + options.catalog +
                              " was found on the catalog path but cannot be read");
  }
  return out;
}

}  // namespace kovinst
