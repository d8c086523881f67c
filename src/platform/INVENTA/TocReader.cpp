// The PRESENT reader: one pass over the text, line by line, without an
// allocation per line (fields are views into the text). The table keeps the
// file's text itself: each text it keeps is NUL-terminated in place, over the
// blank or line end that followed it, so nothing is copied.
//
// The first fault ends the load: the information message then names the file
// and the line, and the table is emptied so that it answers like an empty one.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "InfoMessage.h"
#include "LineFields.h"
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

// Character classes as bits, in a table: names are most of a file's bytes,
// so the reader looks at each character once, splitting and checking names
// in the same pass.
enum : unsigned { kNameChar = 1, kNulChar = 2, kBlankChar = 4 };
struct CharClasses {
  std::uint8_t of[256] = {};
  constexpr CharClasses() {
    for (int c = 'A'; c <= 'Z'; ++c) of[c] = kNameChar;
    for (int c = 'a'; c <= 'z'; ++c) of[c] = kNameChar;
    for (int c = '0'; c <= '9'; ++c) of[c] = kNameChar;
    for (char c : {'.', '_', '+', '-'}) of[static_cast<unsigned char>(c)] = kNameChar;
    of[static_cast<unsigned char>(' ')] = kBlankChar;
    of[static_cast<unsigned char>('\t')] = kBlankChar;
    of[0] = kNulChar;
  }
};
constexpr CharClasses kClasses;

// One line split into fields.
struct Fields {
  std::string_view at[kMaxFields];
  int count = 0;
  unsigned nameChars = 0;  // bit i: field i has name characters only
  bool nul = false;        // the line holds a NUL byte
};

// The number of name characters from `p` on, up to `end` at most. The text
// may be read up to `readable` (at least `end`): its lines are scanned
// sixteen characters at a time where the processor allows it.
std::size_t NameRun(const char* p, const char* end, const char* readable) {
  const char* const start = p;
#if defined(__SSE2__)
  while (readable - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Setting bit 0x20 maps A-Z onto a-z and no other character into a-z.
    const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    const __m128i sign = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')), _mm_cmpeq_epi8(v, _mm_set1_epi8('_'))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('+')), _mm_cmpeq_epi8(v, _mm_set1_epi8('-'))));
    const unsigned others =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), sign))) &
        0xFFFFu;
    if (others != 0) {
      p += __builtin_ctz(others);
      return static_cast<std::size_t>((p < end ? p : end) - start);
    }
    p += 16;
    if (p >= end) return static_cast<std::size_t>(end - start);
  }
#else
  (void)readable;
#endif
  while (p < end && kClasses.of[static_cast<unsigned char>(*p)] == kNameChar) ++p;
  return static_cast<std::size_t>(p - start);
}

// Splits `line` at runs of blanks and tabs into at most kMaxFields fields.
// The text may be read up to `readable`, past the line's end.
void Split(std::string_view line, const char* readable, Fields* fields) {
  const char* p = line.data();
  const char* const end = p + line.size();
  unsigned seen = 0;
  int count = 0;
  unsigned nameChars = 0;
  while (count < kMaxFields) {
    while (p < end && kClasses.of[static_cast<unsigned char>(*p)] == kBlankChar) ++p;
    if (p == end) break;
    const char* start = p;
    p += NameRun(p, end, readable);
    bool all = true;
    if (p < end && kClasses.of[static_cast<unsigned char>(*p)] != kBlankChar) {
      // A character that no name has: the field goes on to the next blank.
      all = false;
      for (; p < end; ++p) {
        const unsigned c = kClasses.of[static_cast<unsigned char>(*p)];
        if (c == kBlankChar) break;
        seen |= c;
      }
    }
    if (all) nameChars |= 1u << count;
    fields->at[count++] = std::string_view(start, static_cast<std::size_t>(p - start));
  }
  fields->count = count;
  fields->nameChars = nameChars;
  // The rest of a line of too many fields was not looked at.
  fields->nul = (seen & kNulChar) != 0 ||
                (p < end && std::memchr(p, '\0', static_cast<std::size_t>(end - p)) != nullptr);
}

// Field `i` is a name (or GA level): 1 to 255 characters of A-Z a-z 0-9
// . _ + -, not beginning with '.', so that no name can step out of the
// control folder.
bool IsName(const Fields& fields, int i) {
  const std::string_view text = fields.at[i];
  return (fields.nameChars >> i & 1) && !text.empty() && text.size() <= kMaxName && text[0] != '.';
}

// A decimal level from 1 to `max`, digits only (leading zeros allowed: the
// file may have been written by hand).
bool ParseLevel(std::string_view text, std::uint32_t max, std::uint32_t* level) {
  std::uint64_t value = 0;
  if (!kovlines::ReadPaddedDecimal(text, max, &value) || value < 1) return false;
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
  // `table.text` holds the file's text.
  explicit Reader(Table& table) : table_(table), text_(table.text) {}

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
  bool Magic(const Fields& fields);
  bool Record(const Fields& fields);
  bool TocRecord(const Fields& fields);
  bool ItemRecord(const Fields& fields);
  // Keeps `text`, a field of the table's text: NUL-terminates it in place
  // and returns its offset.
  std::uint32_t Store(std::string_view text);
  // Stores `name` for `ref` and starts fetching its index slot; it is
  // indexed a few names later, or at a fault or the end (false, with the
  // fault, when an earlier name turns out to be a duplicate).
  bool StoreName(std::string_view name, std::uint32_t ref, std::uint32_t* offset);

  Table& table_;
  std::string_view text_;  // the whole text, as read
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
  // Every record is a line: the bound holds for the whole load, so nothing
  // is reallocated on the way.
  const std::size_t lines =
      static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n')) + 1;
  const bool endsWithLineEnd = !text_.empty() && text_.back() == '\n';
  table_.items.reserve(lines);
  table_.index.Reset(table_.text.data(), lines);

  const char* p = text_.data();
  const char* const end = p + text_.size();
  Fields fields;
  while (p < end) {
    ++line_;
    const char* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
    const char* stop = newline ? newline : end;
    std::string_view line(p, stop - p);
    p = newline ? newline + 1 : end;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLine) return Fail("line longer than 4096 characters");
    Split(line, end + 1, &fields);
    if (fields.nul) return Fail("NUL byte in the line");
    if (line_ == 1) {
      if (!Magic(fields)) return false;
      continue;
    }
    if (fields.count == 0 || fields.at[0][0] == '#') continue;
    if (!Record(fields)) return false;
  }
  if (!IndexPending()) return false;
  if (line_ == 0) {
    line_ = 1;
    return Fail("empty file: the first line must be \"KOVINS-PRESENT 1\"");
  }
  if (!table_.GA()) {
    if (endsWithLineEnd) ++line_;  // the end of the file is on the next line
    return Fail("end of file before the GA table of contents");
  }
  return true;
}

bool Reader::Magic(const Fields& line) {
  const std::string_view* fields = line.at;
  const int count = line.count;
  if (count >= 1 && fields[0] == "KOVINS-PRESENT") {
    if (count == 2 && fields[1] == "1") return true;
    if (count == 2) return Fail("unsupported format version " + Quote(fields[1]) + ", expected 1");
  }
  return Fail("not a PRESENT file: the first line must be \"KOVINS-PRESENT 1\"");
}

bool Reader::Record(const Fields& line) {
  const std::string_view* fields = line.at;
  if (fields[0] == "toc") return TocRecord(line);
  if (fields[0] == "item") return ItemRecord(line);
  return Fail("unknown record " + Quote(fields[0]));
}

bool Reader::TocRecord(const Fields& line) {
  const std::string_view* fields = line.at;
  const int count = line.count;
  const std::string_view kind = count >= 2 ? fields[1] : std::string_view();
  if (kind == "GA") {
    if (count != 3) return Fail("a GA table of contents has 3 fields: toc GA <level>");
    if (table_.GA()) return Fail("second GA table of contents");
    if (!IsName(line, 2)) return Fail("bad GA level " + Quote(fields[2]));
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
  if (!IsName(line, 3)) return Fail("bad name " + Quote(fields[3]));
  const auto index = static_cast<std::uint32_t>(table_.tocs.size());
  std::uint32_t name = 0;
  if (!StoreName(fields[3], index | Table::kTocRef, &name)) return false;
  const auto first = static_cast<std::uint32_t>(table_.items.size());
  table_.tocs.push_back(
      Table::Toc{sp ? TocKind::SP : TocKind::HF, false, level, name, first, 0, 0});
  return true;
}

bool Reader::ItemRecord(const Fields& line) {
  const std::string_view* fields = line.at;
  const int count = line.count;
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
  if (!IsName(line, 2)) return Fail("bad name " + Quote(fields[2]));
  if (count == 4 && !IsName(line, 3)) return Fail("bad product name " + Quote(fields[3]));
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
  // A field ends at a blank, a tab, a line end, or the text's end, where the
  // string's own terminator already stands; the reader never looks at that
  // character again.
  const auto offset = static_cast<std::uint32_t>(text.data() - text_.data());
  table_.text[offset + text.size()] = '\0';
  return offset;
}

bool Reader::StoreName(std::string_view name, std::uint32_t ref, std::uint32_t* offset) {
  if (pendingCount_ == kPending && !IndexOldest()) return false;
  // Kept first, so that the index can compare against it.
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
  LoadFromText(fileName, std::string(text));
}

void KOVINSToc::LoadFromText(const char* fileName, std::string&& text) {
  table_ = std::make_unique<Table>();
  table_->fileName = fileName ? fileName : "";
  table_->text = std::move(text);
  Reader reader(*table_);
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
