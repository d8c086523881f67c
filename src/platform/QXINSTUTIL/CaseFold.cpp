// Names compared as Windows compares them, on every platform: a payload made
// on Linux is installed on Windows, where NTFS takes two names that differ in
// case alone for one. Unicode simple case folding (FoldTable.h) folds what
// NTFS's table of capitals does, and a few more (the Kelvin sign as k): a
// pair it takes for one is refused, which never harms a sound payload.
#include <cstdint>
#include <string>

#include "FoldTable.h"
#include "KOVInsPayload.h"
#include "PayloadText.h"

namespace payloadtext {

namespace {

std::uint32_t Fold(std::uint32_t code) {
  std::size_t low = 0, high = sizeof kFoldRuns / sizeof kFoldRuns[0];
  while (low < high) {  // the first run that ends at or after `code`
    const std::size_t mid = (low + high) / 2;
    if (kFoldRuns[mid].last < code) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == sizeof kFoldRuns / sizeof kFoldRuns[0]) return code;
  const FoldRun& run = kFoldRuns[low];
  if (code < run.first || (code - run.first) % run.stride != 0) return code;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(code) + run.delta);
}

void Append(std::string* out, std::uint32_t code) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | code >> 6);
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | code >> 12);
    *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | code >> 18);
    *out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The code point of the well-formed UTF-8 sequence at `text[i]` and its
// length; 0 for a byte that begins none.
std::size_t Decode(const std::string& text, std::size_t i, std::uint32_t* code) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  const std::size_t extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
  if (extra == 0 || text.size() - i <= extra) return 0;
  std::uint32_t v = c & (0x3Fu >> extra);
  for (std::size_t k = 1; k <= extra; ++k) {
    const unsigned char d = static_cast<unsigned char>(text[i + k]);
    if ((d >> 6) != 2) return 0;
    v = v << 6 | (d & 0x3Fu);
  }
  static const std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (v < kLeast[extra] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *code = v;
  return extra + 1;
}

}  // namespace

std::string FoldedPath(const std::string& path) {
  std::string folded;
  folded.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (c < 0x80) {
      folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
      ++i;
      continue;
    }
    std::uint32_t code = 0;
    const std::size_t length = Decode(path, i, &code);
    if (length == 0) {
      folded += static_cast<char>(c);  // not UTF-8: as it is
      ++i;
      continue;
    }
    Append(&folded, Fold(code));
    i += length;
  }
  return folded;
}

}  // namespace payloadtext

std::string KOVInsFoldedName(const std::string& name) { return payloadtext::FoldedPath(name); }
