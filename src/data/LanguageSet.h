// The language set of an installation: the bits that the whole lines of its
// NLS.txt set, and the display texts of each bit.
#ifndef KOVINS_LANGUAGESET_H
#define KOVINS_LANGUAGESET_H

struct KOVInsLanguage {
  int bit;
  const char* line;  // the line of NLS.txt that sets the bit
  const char* key;   // its display text in the catalog "KOVInsData"
};

// The font option, then the languages in the order they are listed.
enum { kKOVInsFontBit = 1, kKOVInsAllLanguages = 127, kKOVInsLanguageCount = 7 };
extern const KOVInsLanguage kKOVInsLanguages[kKOVInsLanguageCount];

// The set that <folder><sep>NLS.txt gives: one bit per line equal, byte for
// byte, to a line of the table (lines over 1023 characters match nothing).
// kKOVInsAllLanguages when the file cannot be read.
int KOVInsReadLanguageSet(const char* folder);

#endif  // KOVINS_LANGUAGESET_H
