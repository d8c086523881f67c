// The language set and the font option as display texts of the catalog.
#include "KOVInsData.h"
#include "data/LanguageSet.h"
#include "messages/DefaultTexts.h"

namespace {

// The language and font texts have no places for parameters, hence the null list and the count 0.
// A key without a catalog text shows the default text of the library.
KOVUnicodeString DisplayText(const KOVInsLanguage& entry) {
  return KOVInsMessage(entry.key, nullptr, 0);
}

}  // namespace

int KOVInsData::GetLanguages(KOVUnicodeString& text) {
  // An empty set leaves the caller's `text` as it was. A set that holds the font bit alone goes
  // on, clears `text` and returns 0 as well.
  if (Languages == 0) return 0;
  text = "";
  bool listed = false;
  for (const KOVInsLanguage& entry : kKOVInsLanguages) {
    // The font option shares the table and the bit set with the languages but is not one of them;
    // GetFonts reports it.
    if (entry.bit == kKOVInsFontBit || (Languages & entry.bit) == 0) continue;
    // The comma goes before each name but the first, so none is left at the end. With Languages 6
    // and the default texts the result is "French,German", in table order.
    if (listed) text.Append(KOVUnicodeString(","));
    text.Append(DisplayText(entry));
    listed = true;
  }
  return listed ? 1 : 0;
}

int KOVInsData::GetFonts(KOVUnicodeString& text) {
  if ((Languages & kKOVInsFontBit) == 0) return 0;
  // Index 0 is the row of kKOVInsFontBit, the bit tested above. Without that bit `text` is left
  // alone.
  text = DisplayText(kKOVInsLanguages[0]);
  return 1;
}
