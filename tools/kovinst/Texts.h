// The tool's own texts (headers, summaries, errors, help): the English text
// is written where it is used, and the catalog "kovinst" (catalog/kovinst.msg,
// translations in catalog/<language>/kovinst.msg) gives it in the language
// that the library's catalogs use (KOVLanguage, --lang, the locale).
#ifndef KOVINST_TEXTS_H
#define KOVINST_TEXTS_H

#include <string>
#include <vector>

namespace kovinst {

// The text of `key` in the tool's catalog, else `english`, with {1}, {2}, ...
// replaced by `params`. Never fails. The catalog is read once, at the first
// call: the language must be settled by then.
std::string Say(const char* key, const char* english, const std::vector<std::string>& params = {});

}  // namespace kovinst

#endif  // KOVINST_TEXTS_H
