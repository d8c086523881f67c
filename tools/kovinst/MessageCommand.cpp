// message: one catalog message with a default text, as KOVInsMsg gives it.
#include <string>
#include <vector>

#include "Commands.h"
#include "KOVInsMsg.h"
#include "KOVMsgCatalog.h"
#include "Texts.h"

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
  std::string result = text.ConvertToChar();
  // As the text output shows it: without the blanks and line ends at its end.
  const std::size_t last = result.find_last_not_of(" \t\r\n");
  result.erase(last == std::string::npos ? 0 : last + 1);
  out.json["result"] = result;
  out.lines = MessageLines(result);

  // KOVInsMsg answers the default for a catalog it did not find and "No
  // message" for one it found but could not read; say which.
  KOVMsgCatalog catalog;
  const int loaded = catalog.LoadMsgCatalog(KOVString(options.catalog.c_str()), nullptr);
  out.json["catalog_found"] = loaded != 0;
  if (loaded == 1) {
    out.json["meaning"] =
        catalog.GetCatalogMsg(KOVString(options.key.c_str())).IsEmpty()
            ? Say("Message.NoText", "the catalog has no text for the key: the default text")
            : Say("Message.Text", "the catalog's text");
  } else if (loaded == 0) {
    out.json["meaning"] = Say("Message.NoCatalog", "no catalog found: the default text");
    out.warning = Say("Message.NotFound",
                      "no catalog {1} was found on the catalog path: the default text is shown",
                      {options.catalog});
  } else {
    out.json["meaning"] = Say("Message.Unreadable", "the catalog cannot be read");
    out.Fail(kExitFailed, Say("Message.Unreadable.Error",
                              "the catalog {1} was found on the catalog path but cannot be read",
                              {options.catalog}));
  }
  return out;
}

}  // namespace kovinst
