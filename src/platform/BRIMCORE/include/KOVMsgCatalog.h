// KOVMsgCatalog: a message catalog, the file <name>.msg found on the catalog
// search path.
//
// Search path: the ';'-separated folders of KOVMsgCatalogPath (empty entries
// left out), or, when it is unset or empty, the folder where the catalogs are
// installed. In each folder, in order, <folder>/<lang>/<name>.msg is tried
// before <folder>/<name>.msg; the first path that exists decides: a file is
// the catalog, a folder in its place answers -1. <lang> comes from KOVLanguage,
// else from the first of LC_ALL, LC_MESSAGES, LANG that is set and not empty
// (its part before '_', '.' or '@'; "C" and "POSIX" mean no language, and so
// does a part holding anything but A-Z a-z 0-9 '-'); on Windows, without
// those, from the user's UI language.
//
// File format (UTF-8), one entry a line:  Key = "text";
// Keys are A-Z a-z 0-9 _ . ; inside the quotes \n \t \" \\ are escapes; {1}
// to {9} mark the parameters. Empty lines and lines starting with '#' are
// ignored; a malformed line is passed over and the rest loads. An entry with an
// empty text counts as no message.
//
// A catalog name is made of A-Z a-z 0-9 _ . - without ".."; any other name
// finds no file. A read catalog is kept for the whole process while its file's
// size and modification time stay the same, so that fetching messages again
// and again does not read the file again; a changed file is read anew.
#ifndef KOVMSGCATALOG_H
#define KOVMSGCATALOG_H

#include <memory>
#include <string>
#include <vector>

#include "BRIMCORE_export.h"
#include "KOVMsg.h"
#include "KOVString.h"
#include "KOVUnicodeString.h"

class BRIMCORE_EXPORT KOVMsgCatalog {
 public:
  KOVMsgCatalog();
  ~KOVMsgCatalog();
  KOVMsgCatalog(const KOVMsgCatalog&) = delete;
  KOVMsgCatalog& operator=(const KOVMsgCatalog&) = delete;

  // Finds and reads the catalog `name`. `reserved` is always null.
  // Returns 1 when a catalog was found and read, 0 when no file was found, -1
  // when the file found cannot be opened or read as a file.
  int LoadMsgCatalog(const KOVString& name, const char* reserved);

  // The message of `key`; an empty message when the catalog is not loaded or
  // has no text for the key.
  KOVMsg GetCatalogMsg(const KOVString& key) const;

  // The message of `key` in catalog `catalog` with the first `count` strings of
  // `params` put into it, or `defaultText` when there is no such message (no
  // catalog, or no text for the key).
  static KOVUnicodeString BuildMessage(const KOVString& catalog, const KOVString& key,
                                       const KOVUnicodeString* params, int count,
                                       const KOVUnicodeString& defaultText);

  // One malformed line of a catalog file, for translators' checks.
  struct Problem {
    int line;            // 1-based line number
    std::string reason;  // what is wrong, in English
  };
  // Parses `text` as a catalog file and lists its malformed lines.
  static std::vector<Problem> Validate(const std::string& text);

  struct Table;  // the entries of one loaded catalog file

 private:
  std::shared_ptr<const Table> table_;
};

#endif  // KOVMSGCATALOG_H
