// The suffix array of a byte string: the start of each of its suffixes, in
// ascending byte order of the suffixes (a suffix that is a prefix of
// another comes first). Built in linear time by induced sorting. Holds
// about 6 bytes per byte of the string while it is built, 4 after.
#ifndef KOV_DELTA_SUFFIXARRAY_H
#define KOV_DELTA_SUFFIXARRAY_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kovdelta {

// `n` at most 2^31 - 2 bytes.
std::vector<std::int32_t> SuffixArray(const unsigned char* text, std::size_t n);

}  // namespace kovdelta

#endif  // KOV_DELTA_SUFFIXARRAY_H
