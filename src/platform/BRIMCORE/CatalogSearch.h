// Where a catalog's file lies: the catalog language, the search folders, and
// the first <folder>/<lang>/<name>.msg or <folder>/<name>.msg that exists.
#ifndef KOV_BRIMCORE_CATALOGSEARCH_H
#define KOV_BRIMCORE_CATALOGSEARCH_H

#include <string>
#include <vector>

#include "KOVFileSystem.h"

namespace kovcatalog {

// The language part of a locale value: the text before the first '_', '.' or
// '@' ("fr_FR.UTF-8" gives "fr"). "" for "C", "POSIX", or a value whose
// language part is empty or holds anything but A-Z a-z 0-9 '-', since the
// language names a folder.
std::string LanguageOf(const std::string& locale);

// The catalog language: from KOVLanguage, else from the first of LC_ALL,
// LC_MESSAGES, LANG that is set and not empty (the later ones are not looked
// at), else from the platform's user interface language. "" means none: only
// the folders themselves are searched.
std::string CatalogLanguage();

// The search folders: the ';'-separated entries of KOVMsgCatalogPath, empty
// entries left out. When the variable is unset or empty, the installed catalog
// folder of the copy that holds this framework (found from the framework's own
// file, so that a moved or unpacked copy finds its catalogs), then the folder
// where the catalogs were meant to be installed (compiled in).
std::vector<std::string> CatalogFolders();

// True when `name` can name a catalog: not empty, only A-Z a-z 0-9 _ . -, and
// no "..", so that no name reaches a file outside the search folders.
bool IsCatalogName(const std::string& name);

struct FoundCatalog {
  int answer = 0;    // 1 a file found, 0 none, -1 found but not a readable file
  std::string path;  // what was found (answers 1 and -1)
  KOVFileInfo info;  // its size and modification time (answer 1)
};

// Looks for catalog `name` (already checked with IsCatalogName) in each folder
// in turn, the language subfolder first. The first path that exists decides: a
// file gives 1, a folder in its place or a path that cannot be looked at -1.
// A path too long to compose is passed over like a missing one.
FoundCatalog FindCatalog(const std::string& name);

}  // namespace kovcatalog

#endif  // KOV_BRIMCORE_CATALOGSEARCH_H
