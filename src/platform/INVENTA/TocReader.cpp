// The PRESENT reader: one pass over the text, line by line, without an
// allocation per line (fields are views into the text; the texts kept are
// copied once into the table's name storage, sized up front).
//
// The first fault ends the load: the information message then names the file
// and the line, and the table is emptied so that it answers like an empty one.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "InfoMessage.h"
#include "TocTable.h"

namespace {

using Table = KOVINSToc::Table;
using TocKind = Table::TocKind;

constexpr std::size_t kMaxLine = 4096;
constexpr std::size_t kMaxName = 255;
constexpr std::uint32_t kMaxSPLevel = 999999;
constexpr std::uint32_t kMaxHFLevel = 255;
// Offsets and indices are 32 bits, item indices below Table::kTocRef.
constexpr std::size_t kMaxText = 0x7FFFFFFF;
// One more than the most fields a record has, to tell "too many".
constexpr int kMaxFields = 5;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits `line` at runs of blanks and tabs into at most kMaxFields fields.
int Split(std::string_view line, std::string_view* fields) {
  int count = 0;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (count < kMaxFields) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i == n) break;
    const std::size_t start = i;
    while (i < n && !IsBlank(line[i])) ++i;
    fields[count++] = line.substr(start, i - start);
  }
  return count;
}

// The characters of names, as a table: names are most of a file's bytes.
struct NameChars {
  bool allowed[256] = {};
  constexpr NameChars() {
    for (int c = 'A'; c <= 'Z'; ++c) allowed[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) allowed[c] = true;
    for (int c = '0'; c <= '9'; ++c) allowed[c] = true;
    for (char c : {'.', '_', '+', '-'}) allowed[static_cast<unsigned char>(c)] = true;
  }
};
constexpr NameChars kNameChars;

// A name (or GA level): 1 to 255 characters of A-Z a-z 0-9 . _ + -, not
// beginning with '.', so that no name can step out of the control folder.
bool IsName(std::string_view text) {
  if (text.empty() || text.size() > kMaxName || text[0] == '.') return false;
  for (char c : text) {
    if (!kNameChars.allowed[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

// A decimal level from 1 to `max`, digits only.
bool ParseLevel(std::string_view text, std::uint32_t max, std::uint32_t* level) {
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > max) return false;
  *level = static_cast<std::uint32_t>(value);
  return true;
}

// The KOVINSPkg value of an item kind word, or 0.
std::uint8_t ItemKind(std::string_view word) {
  if (word == "component") return KOVINSPkgComponent;
  if (word == "product") return KOVINSPkgProduct;
  if (word == "config") return KOVINSPkgConfig;
  if (word == "package") return KOVINSPkgPackage;
  return 0;
}

// A field shown in a message: quoted, shortened, control characters as '?'.
std::string Quote(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string shown = "\"";
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    shown += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  }
  if (text.size() > kShown) shown += "...";
  return shown + "\"";
}

class Reader {
 public:
  Reader(Table& table, std::string_view text) : table_(table), text_(text) {}

  // Reads the whole text into the table. False on a fault, described by
  // line() and what().
  bool Run();
  std::size_t line() const { return line_; }
  const std::string& what() const { return what_; }

 private:
  // Sets the fault, unless the name still waiting for the index turns out to
  // be a duplicate: its line comes first.
  bool Fail(std::string what) {
    if (IndexPending()) what_ = std::move(what);
    return false;
  }
  // Indexes the names that wait for it, oldest first; false (with the fault)
  // at the first that the file already used.
  bool IndexPending();
  bool IndexOldest();
  bool Magic(const std::string_view* fields, int count);
  bool Record(const std::string_view* fields, int count);
  bool TocRecord(const std::string_view* fields, int count);
  bool ItemRecord(const std::string_view* fields, int count);
  // Copies `text` into the name storage; returns its offset.
  std::uint32_t Store(std::string_view text);
  // Stores `name` for `ref` and starts fetching its index slot; it is
  // indexed a few names later, or at a fault or the end (false, with the
  // fault, when an earlier name turns out to be a duplicate).
  bool StoreName(std::string_view name, std::uint32_t ref, std::uint32_t* offset);

  Table& table_;
  std::string_view text_;
  std::size_t line_ = 0;
  std::string what_;
  bool hasHotFix_ = false;
  std::vector<bool> spLevels_;  // SP levels seen, indexed by level
  // Names stored but not yet indexed, in file order: a ring of kPending.
  struct Pending {
    std::uint32_t hash, offset, ref, size;
    std::size_t line;
  };
  static constexpr std::size_t kPending = 8;
  Pending pending_[kPending];
  std::size_t pendingFirst_ = 0;
  std::size_t pendingCount_ = 0;
};

bool Reader::Run() {
  if (text_.size() > kMaxText) {
    line_ = 1;
    return Fail("the file is too large (over 2 GiB)");
  }
  // Every record is a line, and every kept text is a field followed by a
  // blank or a line end (or the text's end): both bounds hold for the whole
  // load, so nothing is reallocated on the way.
  const std::size_t lines =
      static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n')) + 1;
  table_.names.reset(new char[text_.size() + 1]);
  table_.namesUsed = 0;
  table_.items.reserve(lines);
  table_.index.Reset(table_.names.get(), lines);

  const char* p = text_.data();
  const char* const end = p + text_.size();
  std::string_view fields[kMaxFields];
  while (p < end) {
    ++line_;
    const char* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
    const char* stop = newline ? newline : end;
    std::string_view line(p, stop - p);
    p = newline ? newline + 1 : end;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLine) return Fail("line longer than 4096 characters");
    if (std::memchr(line.data(), '\0', line.size())) return Fail("NUL byte in the line");
    const int count = Split(line, fields);
    if (line_ == 1) {
      if (!Magic(fields, count)) return false;
      continue;
    }
    if (count == 0 || fields[0][0] == '#') continue;
    if (!Record(fields, count)) return false;
  }
  if (!IndexPending()) return false;
  if (line_ == 0) {
    line_ = 1;
    return Fail("empty file: the first line must be \"KOVINS-PRESENT 1\"");
  }
  if (!table_.GA()) {
    if (text_.back() == '\n') ++line_;  // the end of the file is on the next line
    return Fail("end of file before the GA table of contents");
  }
  return true;
}

bool Reader::Magic(const std::string_view* fields, int count) {
  if (count >= 1 && fields[0] == "KOVINS-PRESENT") {
    if (count == 2 && fields[1] == "1") return true;
    if (count == 2) return Fail("unsupported format version " + Quote(fields[1]) + ", expected 1");
  }
  return Fail("not a PRESENT file: the first line must be \"KOVINS-PRESENT 1\"");
}

bool Reader::Record(const std::string_view* fields, int count) {
  if (fields[0] == "toc") return TocRecord(fields, count);
  if (fields[0] == "item") return ItemRecord(fields, count);
  return Fail("unknown record " + Quote(fields[0]));
}

bool Reader::TocRecord(const std::string_view* fields, int count) {
  const std::string_view kind = count >= 2 ? fields[1] : std::string_view();
  if (kind == "GA") {
    if (count != 3) return Fail("a GA table of contents has 3 fields: toc GA <level>");
    if (table_.GA()) return Fail("second GA table of contents");
    if (!IsName(fields[2])) return Fail("bad GA level " + Quote(fields[2]));
    table_.tocs.push_back(Table::Toc{TocKind::GA, false, 0, Store(fields[2]), 0, 0, 0});
    return true;
  }
  const bool sp = kind == "SP";
  if (!sp && kind != "HF") return Fail("unknown table-of-contents kind " + Quote(kind));
  if (count != 4)
    return Fail("a " + std::string(kind) + " table of contents has 4 fields: toc " +
                std::string(kind) + " <level> <name>");
  if (!table_.GA()) return Fail("the GA table of contents must come first");
  std::uint32_t level = 0;
  if (!ParseLevel(fields[2], sp ? kMaxSPLevel : kMaxHFLevel, &level)) {
    return Fail("bad " + std::string(kind) + " level " + Quote(fields[2]) + " (1 to " +
                std::to_string(sp ? kMaxSPLevel : kMaxHFLevel) + ")");
  }
  if (sp) {
    if (spLevels_.empty()) spLevels_.resize(kMaxSPLevel + 1);
    if (spLevels_[level])
      return Fail("second SP table of contents at level " + std::to_string(level));
    spLevels_[level] = true;
  } else {
    if (hasHotFix_) return Fail("second HF table of contents");
    hasHotFix_ = true;
  }
  if (!IsName(fields[3])) return Fail("bad name " + Quote(fields[3]));
  const auto index = static_cast<std::uint32_t>(table_.tocs.size());
  std::uint32_t name = 0;
  if (!StoreName(fields[3], index | Table::kTocRef, &name)) return false;
  const auto first = static_cast<std::uint32_t>(table_.items.size());
  table_.tocs.push_back(
      Table::Toc{sp ? TocKind::SP : TocKind::HF, false, level, name, first, 0, 0});
  return true;
}

bool Reader::ItemRecord(const std::string_view* fields, int count) {
  if (table_.tocs.empty()) return Fail("item before the first table of contents");
  if (count != 3 && count != 4)
    return Fail("an item has 3 or 4 fields: item <kind> <name> [<product>]");
  const std::uint8_t kind = ItemKind(fields[1]);
  if (kind == 0) return Fail("unknown item kind " + Quote(fields[1]));
  if (count == 4 && kind != KOVINSPkgPackage) return Fail("only a package names a product");
  Table::Toc& toc = table_.tocs.back();
  if (toc.kind == TocKind::HF && kind != KOVINSPkgPackage) {
    return Fail("a hot fix holds packages only");
  }
  if (!IsName(fields[2])) return Fail("bad name " + Quote(fields[2]));
  if (count == 4 && !IsName(fields[3])) return Fail("bad product name " + Quote(fields[3]));
  const auto index = static_cast<std::uint32_t>(table_.items.size());
  std::uint32_t name = 0;
  if (!StoreName(fields[2], index, &name)) return false;
  const std::uint32_t product = count == 4 ? Store(fields[3]) : Table::kNoText;
  const auto tocIndex = static_cast<std::uint32_t>(table_.tocs.size() - 1);
  table_.items.push_back(Table::Item{name, product, tocIndex, kind, false});
  ++toc.itemCount;
  ++toc.liveItems;
  return true;
}

std::uint32_t Reader::Store(std::string_view text) {
  const auto offset = static_cast<std::uint32_t>(table_.namesUsed);
  char* at = table_.names.get() + offset;
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\0';
  table_.namesUsed += text.size() + 1;
  return offset;
}

bool Reader::StoreName(std::string_view name, std::uint32_t ref, std::uint32_t* offset) {
  if (pendingCount_ == kPending && !IndexOldest()) return false;
  // Stored first, so that the index can compare against it; a duplicate's
  // copy is dropped with the whole table.
  *offset = Store(name);
  const std::uint32_t hash = NameIndex::Hash(name);
  table_.index.Prefetch(hash);
  pending_[(pendingFirst_ + pendingCount_++) % kPending] =
      Pending{hash, *offset, ref, static_cast<std::uint32_t>(name.size()), line_};
  return true;
}

bool Reader::IndexOldest() {
  const Pending& oldest = pending_[pendingFirst_];
  pendingFirst_ = (pendingFirst_ + 1) % kPending;
  --pendingCount_;
  const std::string_view name(table_.Text(oldest.offset), oldest.size);
  if (table_.index.Insert(oldest.hash, name, oldest.offset, oldest.ref) == NameIndex::kNotFound) {
    return true;
  }
  line_ = oldest.line;
  what_ = "duplicate name " + Quote(name);
  pendingCount_ = 0;
  return false;
}

bool Reader::IndexPending() {
  while (pendingCount_ > 0) {
    if (!IndexOldest()) return false;
  }
  return true;
}

}  // namespace

void KOVINSToc::LoadFromText(const char* fileName, const std::string& text) {
  table_ = std::make_unique<Table>();
  table_->fileName = fileName ? fileName : "";
  Reader reader(*table_, text);
  if (!reader.Run()) {
    table_->Clear();
    KOVINSAppendInfoMsg(table_->fileName + ":" + std::to_string(reader.line()) + ": " +
                        reader.what() + "\n");
  }
}

void KOVINSToc::MarkUnreadable() {
  table_ = std::make_unique<Table>();
  table_->unreadable = true;
}
