/*
 * Looks up message texts by catalog name and key and fills in their parameters. LoadMsgCatalog
 * finds a catalog and keeps its table; GetCatalogMsg reads that table, so it gives empty messages
 * until a load has answered 1. BuildMessage does both on an object of its own.
 */
#include "KOVMsgCatalog.h"

#include "CatalogCache.h"
#include "CatalogParser.h"
#include "CatalogSearch.h"

KOVMsgCatalog::KOVMsgCatalog() = default;
KOVMsgCatalog::~KOVMsgCatalog() = default;

int KOVMsgCatalog::LoadMsgCatalog(const KOVString& name, const char* /*reserved*/) {
  // Dropped first, so that after a failed load no key of the earlier catalog is still found.
  table_.reset();
  // A name that could step out of the search folders names no catalog at all.
  if (!kovcatalog::IsCatalogName(name.CastToCharPtr())) return 0;
  const kovcatalog::FoundCatalog found = kovcatalog::FindCatalog(name.CastToCharPtr());
  if (found.answer != 1) return found.answer;
  table_ = kovcatalog::CachedCatalog(found.path, found.info);
  return table_ ? 1 : -1;
}

KOVMsg KOVMsgCatalog::GetCatalogMsg(const KOVString& key) const {
  if (!table_) return KOVMsg();
  auto it = table_->entries.find(key.CastToCharPtr());
  if (it == table_->entries.end()) return KOVMsg();
  return KOVMsg(KOVUnicodeString(it->second.c_str()));
}

KOVUnicodeString KOVMsgCatalog::BuildMessage(const KOVString& catalog, const KOVString& key,
                                             const KOVUnicodeString* params, int count,
                                             const KOVUnicodeString& defaultText) {
  KOVMsgCatalog messages;
  if (messages.LoadMsgCatalog(catalog, nullptr) != 1) return defaultText;
  const KOVMsg message = messages.GetCatalogMsg(key);
  // A missing key and an entry with an empty text look alike here: both give the default.
  if (message.IsEmpty()) return defaultText;
  return message.BuildMessage(params, count);
}

std::vector<KOVMsgCatalog::Problem> KOVMsgCatalog::Validate(const std::string& text) {
  std::vector<Problem> problems;
  kovcatalog::ParseCatalog(text, nullptr, &problems);
  return problems;
}
