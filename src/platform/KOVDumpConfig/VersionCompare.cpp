// Versions as dotted numbers, compared part by part as numbers of any length.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "KOVDumpConfig.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The parts of the leading dotted number of `text`, each without its leading
// zeros ("" for a part that is 0). "6.1.0-18" gives 6, 1, "" and stops at '-';
// a dot not followed by a digit ends the number.
std::vector<std::string> LeadingParts(const char* text) {
  std::vector<std::string> parts;
  if (text == nullptr) return parts;
  const char* p = text;
  while (IsDigit(*p)) {
    while (*p == '0') ++p;
    const char* start = p;
    while (IsDigit(*p)) ++p;
    parts.emplace_back(start, static_cast<std::size_t>(p - start));
    if (p[0] != '.' || !IsDigit(p[1])) break;
    ++p;
  }
  return parts;
}

// Two numbers without leading zeros: the longer is the greater, and at equal
// lengths the digits decide.
int CompareNumbers(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

int KOVCompareVersions(const char* a, const char* b) {
  const std::vector<std::string> left = LeadingParts(a);
  const std::vector<std::string> right = LeadingParts(b);
  const std::string zero;
  for (std::size_t i = 0; i < left.size() || i < right.size(); ++i) {
    int order =
        CompareNumbers(i < left.size() ? left[i] : zero, i < right.size() ? right[i] : zero);
    if (order != 0) return order;
  }
  return 0;
}
