// UTF-8 decoding shared by the string type and the catalog reader.
#ifndef KOV_BRIMCORE_UTF8_H
#define KOV_BRIMCORE_UTF8_H

#include <cstddef>
#include <string>

namespace kovutf8 {

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at
// `text[i]`, or 0 when none does: a stray continuation byte, a truncated
// sequence, an overlong form, a surrogate, or a code point above U+10FFFF.
std::size_t SequenceLength(const std::string& text, std::size_t i);

}  // namespace kovutf8

#endif  // KOV_BRIMCORE_UTF8_H
