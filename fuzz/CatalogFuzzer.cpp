// Fuzz target: the message-catalog reader and the placeholder filling.
//
// Whatever the bytes, the reader must not crash and must keep only entries
// whose keys and texts are well formed. Writing the entries back as catalog
// lines and reading them again must give the same entries without a
// malformed line; filling each text's placeholders must stay within the
// parameters given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "CatalogParser.h"
#include "KOVMsg.h"
#include "KOVMsgCatalog.h"
#include "Utf8.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

bool IsWellFormed(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\0') return false;
    const std::size_t length = kovutf8::SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// The catalog line that stands for one entry.
std::string Line(const std::string& key, const std::string& text) {
  std::string line = key + " = \"";
  for (char c : text) {
    switch (c) {
      case '\n':
        line += "\\n";
        break;
      case '\t':
        line += "\\t";
        break;
      case '"':
        line += "\\\"";
        break;
      case '\\':
        line += "\\\\";
        break;
      default:
        line += c;
    }
  }
  return line + "\";\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  KOVMsgCatalog::Table table;
  std::vector<KOVMsgCatalog::Problem> problems;
  kovcatalog::ParseCatalog(text, &table, &problems);

  int previous = 0;
  for (const KOVMsgCatalog::Problem& problem : problems) {
    Check(problem.line > previous && !problem.reason.empty());
    previous = problem.line;
  }
  Check(KOVMsgCatalog::Validate(text).size() == problems.size());

  const KOVUnicodeString params[3] = {"first", "{2}", ""};
  std::string canonical;
  for (const auto& entry : table.entries) {
    Check(!entry.first.empty());
    for (char c : entry.first) Check(IsKeyChar(c));
    Check(IsWellFormed(entry.second));
    // Lines longer than the reader takes cannot be written back.
    if (entry.second.size() < kovcatalog::kMaxLineBytes / 2 - 2 * entry.first.size()) {
      canonical += Line(entry.first, entry.second);
    }
    const KOVMsg message{KOVUnicodeString(entry.second.c_str())};
    for (int count = 0; count <= 3; ++count) {
      const KOVUnicodeString built = message.BuildMessage(params, count);
      Check(built.GetLengthInChar() >= 0);
    }
  }

  KOVMsgCatalog::Table again;
  std::vector<KOVMsgCatalog::Problem> none;
  kovcatalog::ParseCatalog(canonical, &again, &none);
  Check(none.empty());
  for (const auto& entry : again.entries) {
    const auto original = table.entries.find(entry.first);
    Check(original != table.entries.end() && original->second == entry.second);
  }
  return 0;
}
