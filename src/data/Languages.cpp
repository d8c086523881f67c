// The language set and the font option as display texts of the catalog.
#include "KOVInsData.h"
#include "KOVInsMsg.h"
#include "data/LanguageSet.h"

namespace {

KOVUnicodeString DisplayText(const KOVInsLanguage& entry) {
  return KOVInsMsg(KOVString("KOVInsData"), KOVString(entry.key),
                   KOVUnicodeString(entry.defaultText), nullptr, 0);
}

}  // namespace

// With no bit set, `text` is left untouched. With the font bit alone it is emptied and the result
// is still 0. A set of 7 gives the texts for French and German joined by a comma, since the font
// bit is passed over.
int KOVInsData::GetLanguages(KOVUnicodeString& text) {
  if (Languages == 0) return 0;
  text = "";
  bool listed = false;
  for (const KOVInsLanguage& entry : kKOVInsLanguages) {
    if (entry.bit == kKOVInsFontBit || (Languages & entry.bit) == 0) continue;
    if (listed) text.Append(KOVUnicodeString(","));
    text.Append(DisplayText(entry));
    listed = true;
  }
  return listed ? 1 : 0;
}

int KOVInsData::GetFonts(KOVUnicodeString& text) {
  if ((Languages & kKOVInsFontBit) == 0) return 0;
  // Entry 0 of the table is the font option.
  text = DisplayText(kKOVInsLanguages[0]);
  return 1;
}
