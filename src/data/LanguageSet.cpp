/*
 * Turns the lines of an installation's language file into a set of bits by comparing each one with
 * a fixed table. The path is composed, tested for access and opened first, and a failure at any of
 * these steps gives the full set, so that a missing file hides no language. After that the lines
 * are read one by one and the bits of the matching ones are joined into the result.
 */
#include "data/LanguageSet.h"

#include <cstring>
#include <memory>
#include <string>

#include "KOVFileSystem.h"
#include "KOVSystem.h"
#include "TreeLayout.h"
#include "data/KOVLineReader.h"

// The font row has to stay first, because KOVInsData::GetFonts takes its text from index 0. The
// bits are distinct powers of two and add up to kKOVInsAllLanguages: 1 + 2 + 4 + 8 + 16 + 32 + 64
// = 127. A new row therefore needs kKOVInsLanguageCount and kKOVInsAllLanguages raised with it.
// The key need not follow the spelling of the line, as the Chinese row shows.
const KOVInsLanguage kKOVInsLanguages[kKOVInsLanguageCount] = {
    {kKOVInsFontBit, "Language-indexed fonts", "GetFonts"},
    {2, "French", "GetLanguages.French"},
    {4, "German", "GetLanguages.German"},
    {8, "Italian", "GetLanguages.Italian"},
    {16, "Japanese", "GetLanguages.Japanese"},
    {32, "Simplified_Chinese", "GetLanguages.Chinese"},
    {64, "Korean", "GetLanguages.Korean"},
};

int KOVInsReadLanguageSet(const char* folder) {
  kovlayout::TreePath composed;
  if (!kovlayout::ComposePath(kovlayout::PathKind::kLanguageFile, &composed, folder)) {
    return kKOVInsAllLanguages;
  }
  const char* path = composed.c_str();
  if (KOVFileAccess(path, 4) != 0) return kKOVInsAllLanguages;
  // A folder in the file's place passes the access test but cannot be read.
  std::unique_ptr<KOVReadFile> file;
  if (KOVFileSystem::Current()->OpenRead(path, &file) != 0 || file == nullptr) {
    return kKOVInsAllLanguages;
  }
  // From here on the set is built up from nothing: a file that opens but has no matching line
  // gives 0, not the 127 of a file that does not open.
  int set = 0;
  // The reader borrows the file without owning it; `file` is declared before it and so is
  // destroyed after it.
  KOVLineReader reader(file.get(), 1023);
  std::string line;
  bool overlong = false;
  while (reader.Next(&line, &overlong)) {
    // `line` holds just the first 1024 characters of an overlong line, so it is passed over
    // without a comparison. The next call goes on at the line that follows.
    if (overlong) continue;
    for (const KOVInsLanguage& language : kKOVInsLanguages) {
      // The whole line has to be equal, letter case and trailing blanks included. A repeated line
      // sets the same bit again and changes nothing. A file with the lines French and Korean gives
      // 2 | 64 = 66.
      if (line == language.line) set |= language.bit;
    }
  }
  return set;
}
