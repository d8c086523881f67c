// The catalog file reader: turns the text of a <name>.msg file into its
// entries, passing over malformed lines.
//
// Format, one entry a line:  Key = "text";
// Keys are A-Z a-z 0-9 _ . ; inside the quotes \n \t \" \\ are escapes; the
// ';' after the closing quote may be left out. Blank lines and lines whose
// first non-blank character is '#' are ignored; a UTF-8 byte-order mark at the
// start of the file and the CR of CR LF line ends are dropped. A line that is
// malformed (no key, no '=', no opening or closing quote, a bad escape, text
// after the entry, invalid UTF-8 or a NUL, over 64 KiB) is passed over, and so
// is a second entry for a key already given: the first entry holds.
#ifndef KOV_BRIMCORE_CATALOGPARSER_H
#define KOV_BRIMCORE_CATALOGPARSER_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "KOVMsgCatalog.h"

// The entries of one catalog file, key to text (escapes resolved). An entry
// with an empty text is kept: it stands for "no message".
struct KOVMsgCatalog::Table {
  std::unordered_map<std::string, std::string> entries;
};

namespace kovcatalog {

// The longest line read, its line end not counted.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

// Reads `text` into `table` (may be null) and lists each malformed line in
// `problems` (may be null), in file order. Never fails.
void ParseCatalog(const std::string& text, KOVMsgCatalog::Table* table,
                  std::vector<KOVMsgCatalog::Problem>* problems);

}  // namespace kovcatalog

#endif  // KOV_BRIMCORE_CATALOGPARSER_H
