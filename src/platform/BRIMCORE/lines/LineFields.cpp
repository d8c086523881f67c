/*
 * Splits record lines into fields and checks the numbers and digests found in them, keeping no
 * state between calls. MagicFormat cuts the magic word off a first line and hands the rest to
 * ReadDecimal, which refuses a leading zero and leaves the digit loop and range check to
 * ReadPaddedDecimal. A number is written out only after its whole text has passed.
 */
#include "LineFields.h"

namespace kovlines {

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int MagicFormat(std::string_view line, std::string_view magic, int newest) {
  if (line.size() <= magic.size() + 1 || line.compare(0, magic.size(), magic) != 0 ||
      line[magic.size()] != ' ') {
    return 0;
  }
  std::uint64_t format = 0;
  // The test of newest comes first because the cast to unsigned would turn a negative bound into a
  // huge one.
  if (newest < 1 ||
      !ReadDecimal(line.substr(magic.size() + 1), static_cast<unsigned>(newest), &format)) {
    return 0;
  }
  return static_cast<int>(format);
}

std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(' ', start);
    fields.emplace_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

std::vector<std::string> BlankSeparatedFields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) fields.emplace_back(line.substr(start, i - start));
  }
  return fields;
}

bool ReadPaddedDecimal(std::string_view text, std::uint64_t most, std::uint64_t* value) {
  if (text.empty()) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (!IsDecimalDigit(c)) return false;
    // With most 255 and v 25, a digit 5 passes since (255 - 5) / 10 is 25, while a digit 6 gives
    // 24 and is refused. Testing digit > most first keeps the subtraction from wrapping.
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // v * 10 + digit <= most, asked without overflowing.
    if (digit > most || v > (most - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

bool ReadDecimal(std::string_view text, std::uint64_t most, std::uint64_t* value) {
  if (text.size() > 1 && text[0] == '0') return false;
  return ReadPaddedDecimal(text, most, value);
}

bool IsDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!IsDecimalDigit(c) && !(c >= 'a' && c <= 'f')) return false;
  }
  return true;
}

}  // namespace kovlines
