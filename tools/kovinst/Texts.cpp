/*
 * Picks the catalog's message or the English one, then has BuildMessage fill in the parameters, so
 * both take the same path.
 */
#include "Texts.h"

#include <memory>

#include "KOVMsg.h"
#include "KOVMsgCatalog.h"

namespace kovinst {

std::string Say(const char* key, const char* english, const std::vector<std::string>& params) {
  // One catalog for the whole run; none found leaves every text English.
  static const std::unique_ptr<KOVMsgCatalog> catalog = [] {
    auto loaded = std::make_unique<KOVMsgCatalog>();
    // A failed load leaves a null pointer in the static, so it is not tried again.
    if (loaded->LoadMsgCatalog(KOVString("kovinst"), nullptr) != 1) loaded.reset();
    return loaded;
  }();
  std::vector<KOVUnicodeString> values;
  for (const std::string& param : params) values.emplace_back(param.c_str());
  KOVMsg message;
  if (catalog) message = catalog->GetCatalogMsg(KOVString(key));
  // Also covers a single key that the loaded catalog lacks.
  if (message.IsEmpty()) message = KOVMsg(KOVUnicodeString(english));
  return message
      .BuildMessage(values.empty() ? nullptr : values.data(), static_cast<int>(values.size()))
      .ConvertToChar();
}

}  // namespace kovinst
