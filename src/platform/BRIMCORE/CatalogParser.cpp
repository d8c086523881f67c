/*
 * Walks the catalog text once, line by line. ParseCatalog strips the line end and applies the
 * length limit, then passes the line to CheckEncoding and on to ParseLine; a stage that rejects
 * the line gives a reason, which is reported, and the walk goes on. Rejected and blank lines are
 * numbered too, so reported numbers match the file. An accepted key must still be new before its
 * text enters the table.
 */
#include "CatalogParser.h"

#include "Utf8.h"

namespace kovcatalog {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

// Empty when the line is well-formed UTF-8 without a NUL, else the reason.
std::string CheckEncoding(const std::string& line) {
  // Steps over whole sequences, yet columns count bytes from 1: a NUL after "a" and a two-byte
  // character is at column 4.
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\0') return "NUL character at column " + std::to_string(i + 1);
    const std::size_t length = kovutf8::SequenceLength(line, i);
    if (length == 0) return "invalid UTF-8 at column " + std::to_string(i + 1);
    i += length;
  }
  return std::string();
}

// Reads one entry line. Returns false with `*reason` set when it is malformed;
// true with an empty `*key` for a line without an entry (blank or comment).
bool ParseLine(const std::string& line, std::string* key, std::string* value, std::string* reason) {
  key->clear();
  value->clear();
  std::size_t p = 0;
  const std::size_t end = line.size();
  while (p < end && IsBlank(line[p])) ++p;
  if (p == end || line[p] == '#') return true;

  const std::size_t key_begin = p;
  while (p < end && IsKeyChar(line[p])) ++p;
  if (p == key_begin) {
    *reason = line[p] == '=' ? "no key before '='" : "no key (a key is made of A-Z a-z 0-9 _ .)";
    return false;
  }
  // Kept in a local until the whole line is accepted, so a malformed line leaves `*key` empty.
  const std::string name = line.substr(key_begin, p - key_begin);
  // Catches a key such as a-b here, where the scan stopped after "a"; the check for '=' below
  // would otherwise blame a missing '='.
  if (p < end && !IsBlank(line[p]) && line[p] != '=') {
    *reason = "the key " + name + " is followed by a character that is not allowed in a key";
    return false;
  }
  while (p < end && IsBlank(line[p])) ++p;
  if (p == end || line[p] != '=') {
    *reason = "no '=' after the key " + name;
    return false;
  }
  ++p;
  while (p < end && IsBlank(line[p])) ++p;
  if (p == end || line[p] != '"') {
    *reason = "no opening quote after '='";
    return false;
  }
  ++p;

  std::string text;
  bool closed = false;
  while (p < end) {
    const char c = line[p++];
    if (c == '"') {
      closed = true;
      break;
    }
    if (c != '\\') {
      text += c;
      continue;
    }
    // A backslash as the last character has nothing to escape, and this test must come before the
    // read of line[p].
    if (p == end) {
      *reason = "a '\\' ends the line inside the text";
      return false;
    }
    // Taking the escaped character here keeps \" from reaching the closing-quote test: "a\"b"
    // gives a"b.
    const char e = line[p++];
    switch (e) {
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case '"':
        text += '"';
        break;
      case '\\':
        text += '\\';
        break;
      default:
        *reason = std::string("unknown escape \\") + e + " (known: \\n \\t \\\" \\\\)";
        return false;
    }
  }
  if (!closed) {
    *reason = "no closing quote";
    return false;
  }
  while (p < end && IsBlank(line[p])) ++p;
  if (p < end && line[p] == ';') ++p;
  while (p < end && IsBlank(line[p])) ++p;
  if (p != end) {
    *reason = "text after the closing quote";
    return false;
  }
  *key = name;
  *value = std::move(text);
  return true;
}

}  // namespace

void ParseCatalog(const std::string& text, KOVMsgCatalog::Table* table,
                  std::vector<KOVMsgCatalog::Problem>* problems) {
  auto report = [problems](int line, std::string reason) {
    if (problems != nullptr) problems->push_back({line, std::move(reason)});
  };
  // Kept apart from the table so that duplicates are found even when `table` is null.
  std::unordered_map<std::string, int> first_line;  // key -> the line that holds it
  std::size_t begin = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) begin = 3;
  std::string key;
  std::string value;
  std::string reason;
  for (int number = 1; begin < text.size(); ++number) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::size_t stop = end;
    // The test against `begin` keeps an empty line from looking at the character before it. Only
    // one CR is dropped.
    if (stop > begin && text[stop - 1] == '\r') --stop;
    const std::size_t length = stop - begin;
    // On a last line without a line end this is one past the text's size, which ends the loop.
    const std::size_t next = end + 1;
    if (length > kMaxLineBytes) {
      report(number, "line longer than 64 KiB (" + std::to_string(length) + " bytes)");
      begin = next;
      continue;
    }
    const std::string line = text.substr(begin, length);
    begin = next;
    reason = CheckEncoding(line);
    if (!reason.empty()) {
      report(number, reason);
      continue;
    }
    if (!ParseLine(line, &key, &value, &reason)) {
      report(number, reason);
      continue;
    }
    if (key.empty()) continue;
    // Reached only by well-formed lines, so a malformed line does not claim its key and a later
    // correct one still counts.
    auto inserted = first_line.emplace(key, number);
    if (!inserted.second) {
      report(number, "the key " + key + " is given already on line " +
                         std::to_string(inserted.first->second));
      continue;
    }
    if (table != nullptr) table->entries.emplace(key, std::move(value));
  }
}

}  // namespace kovcatalog
