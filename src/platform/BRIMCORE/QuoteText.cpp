#include "KOVQuote.h"

#include "Utf8.h"

namespace {

// The bytes of the character at `text[i]` to quote: 0 when it is shown as
// it is, else how many (a stray byte, a control character's bytes).
std::size_t Quoted(const std::string& text, std::size_t i, bool keep_line_ends,
                   std::size_t* length) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) {
    *length = 1;
    return (c < 0x20 && !(keep_line_ends && c == '\n')) || c == 0x7F ? 1 : 0;
  }
  *length = kovutf8::SequenceLength(text, i);
  if (*length == 0) {
    *length = 1;
    return 1;  // not UTF-8
  }
  // U+0080 to U+009F: C2 80 to C2 9F.
  const bool c1 = c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
  return c1 ? *length : 0;
}

}  // namespace

std::string KOVQuoteText(const std::string& text, bool keep_line_ends) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    if (Quoted(text, i, keep_line_ends, &length) == 0) {
      out.append(text, i, length);
    } else {
      for (std::size_t k = 0; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[i + k]);
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    i += length;
  }
  return out;
}

bool KOVIsUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = kovutf8::SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}
