// Induced sorting: the suffixes are typed S (smaller than the next) or L
// (larger); the leftmost S suffixes of each run (LMS) are sorted first, by
// induction from their substrings, recursing on their names where two
// substrings are equal, and their order induces every other suffix's.
#include "SuffixArray.h"

#include <algorithm>

namespace kovdelta {
namespace {

// `s` ends in its sentinel: s[n - 1] is 0 and no other character is. Its
// characters are below `k`. Writes the n suffixes' order to `sa`.
template <class Char>
void InducedSort(const Char* s, std::int32_t* sa, std::int32_t n, std::int32_t k) {
  std::vector<unsigned char> stype(n);
  stype[n - 1] = 1;
  for (std::int32_t i = n - 2; i >= 0; --i) {
    stype[i] = s[i] < s[i + 1] || (s[i] == s[i + 1] && stype[i + 1]);
  }
  auto lms = [&](std::int32_t i) { return i > 0 && stype[i] && !stype[i - 1]; };
  std::vector<std::int32_t> counts(k, 0);
  for (std::int32_t i = 0; i < n; ++i) ++counts[s[i]];
  std::vector<std::int32_t> bucket(k);
  auto starts = [&] {
    std::int32_t sum = 0;
    for (std::int32_t c = 0; c < k; ++c) {
      bucket[c] = sum;
      sum += counts[c];
    }
  };
  auto ends = [&] {
    std::int32_t sum = 0;
    for (std::int32_t c = 0; c < k; ++c) {
      sum += counts[c];
      bucket[c] = sum;
    }
  };
  auto induce = [&] {
    starts();
    for (std::int32_t i = 0; i < n; ++i) {
      std::int32_t j = sa[i] - 1;
      if (sa[i] > 0 && !stype[j]) sa[bucket[s[j]]++] = j;
    }
    ends();
    for (std::int32_t i = n - 1; i >= 0; --i) {
      std::int32_t j = sa[i] - 1;
      if (sa[i] > 0 && stype[j]) sa[--bucket[s[j]]] = j;
    }
  };

  std::fill(sa, sa + n, -1);
  ends();
  for (std::int32_t i = 1; i < n; ++i) {
    if (lms(i)) sa[--bucket[s[i]]] = i;
  }
  induce();

  // The LMS substrings in their order, then named: equal substrings one name.
  std::int32_t n1 = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    if (lms(sa[i])) sa[n1++] = sa[i];
  }
  std::fill(sa + n1, sa + n, -1);
  std::int32_t names = 0;
  std::int32_t previous = -1;
  for (std::int32_t i = 0; i < n1; ++i) {
    std::int32_t at = sa[i];
    bool differs = previous < 0;
    for (std::int32_t d = 0; !differs; ++d) {
      if (s[at + d] != s[previous + d] || stype[at + d] != stype[previous + d]) {
        differs = true;
      } else if (d > 0 && (lms(at + d) || lms(previous + d))) {
        break;
      }
    }
    if (differs) {
      ++names;
      previous = at;
    }
    sa[n1 + at / 2] = names - 1;
  }
  for (std::int32_t i = n - 1, j = n - 1; i >= n1; --i) {
    if (sa[i] >= 0) sa[j--] = sa[i];
  }

  // The LMS suffixes in order: from the names alone when they are distinct.
  std::int32_t* s1 = sa + n - n1;
  if (names < n1) {
    InducedSort(s1, sa, n1, names);
  } else {
    for (std::int32_t i = 0; i < n1; ++i) sa[s1[i]] = i;
  }
  for (std::int32_t i = 1, j = 0; i < n; ++i) {
    if (lms(i)) s1[j++] = i;
  }
  for (std::int32_t i = 0; i < n1; ++i) sa[i] = s1[sa[i]];
  std::fill(sa + n1, sa + n, -1);
  ends();
  for (std::int32_t i = n1 - 1; i >= 0; --i) {
    std::int32_t j = sa[i];
    sa[i] = -1;
    sa[--bucket[s[j]]] = j;
  }
  induce();
}

}  // namespace

std::vector<std::int32_t> SuffixArray(const unsigned char* text, std::size_t n) {
  // The bytes one up, so that 0 is the sentinel's alone.
  std::vector<std::uint16_t> s(n + 1);
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<std::uint16_t>(text[i] + 1);
  s[n] = 0;
  std::vector<std::int32_t> sa(n + 1);
  InducedSort(s.data(), sa.data(), static_cast<std::int32_t>(n + 1), 257);
  sa.erase(sa.begin());  // the sentinel's suffix, always first
  return sa;
}

}  // namespace kovdelta
