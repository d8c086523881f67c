// LoadedTable: a table of contents that keeps the bytes of the PRESENT file it
// was loaded from (or last wrote), so that a transaction can tell, once it
// holds the lock, whether another process has rewritten the file since. The
// bytes cost one more copy of the file in memory; a size and a time would be
// fooled by a rewrite of the same size within the clock's resolution.
#ifndef KOV_DATA_LOADEDTABLE_H
#define KOV_DATA_LOADEDTABLE_H

#include <string>

#include "KOVINSToc.h"

class LoadedTable : public KOVINSInstToc {
 public:
  // Loads `presentPath` through the current file system, as KOVINSInstToc
  // does (an unreadable file gives a table whose GetNbToc() is -1).
  explicit LoadedTable(const char* presentPath);
  // Loads `text`, the content just read from `presentPath`.
  LoadedTable(const char* presentPath, std::string text);

  // The file's bytes as the table knows them.
  const std::string& fileText() const { return fileText_; }
  // The table was written to its file as `text`: that is the file now.
  void Wrote(std::string text) { fileText_ = std::move(text); }

 private:
  std::string fileText_;
};

// True when `table` is known to hold what `text` (its file's bytes now) says:
// a LoadedTable whose bytes are `text`. A table of unknown origin is not.
bool TableMatches(const KOVINSToc* table, const std::string& text);

#endif  // KOV_DATA_LOADEDTABLE_H
