#include "KOVQuote.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(unsigned code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// What a terminal could act on, left in a quoted text: a control character
// (C0, DEL, C1) or a byte that is not UTF-8.
bool Harmless(const std::string& text, bool keepLineEnds) {
  if (!KOVIsUtf8(text)) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && !(keepLineEnds && c == '\n')) || c == 0x7F) return false;
    if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return false;
  }
  return true;
}

// Every byte alone, and in a name: the controls and the stray bytes as
// \xNN, the rest as it is; a quoted text is harmless and quotes to itself.
TEST(QuoteTextTest, QuotesEveryByteThatATerminalCouldActOn) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", b);
    const bool shown = b >= 0x20 && b < 0x7F;
    for (bool keep : {false, true}) {
      const std::string expected = shown || (keep && b == '\n') ? byte : hex;
      EXPECT_EQ(KOVQuoteText(byte, keep), expected) << b;
      const std::string quoted = KOVQuoteText("bin/a" + byte + "b.dll", keep);
      EXPECT_EQ(quoted, "bin/a" + expected + "b.dll") << b;
      EXPECT_TRUE(Harmless(quoted, keep)) << b;
      EXPECT_EQ(KOVQuoteText(quoted, keep), quoted) << b;
    }
  }
}

// Every character as UTF-8: the C1 controls quoted byte by byte, every
// other one as it is; sequences that are not UTF-8 quoted byte by byte.
TEST(QuoteTextTest, KeepsEveryCharacterButTheControls) {
  for (unsigned code = 0x80; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    const std::string text = Utf8(code);
    const std::string quoted = KOVQuoteText(text, false);
    if (code <= 0x9F) {
      char hex[9];
      std::snprintf(hex, sizeof hex, "\\xc2\\x%02x", code);
      ASSERT_EQ(quoted, hex) << code;
    } else {
      ASSERT_EQ(quoted, text) << code;
    }
  }
  struct Case {
    std::string text;
    const char* quoted;
  } cases[] = {
      {"\xC0\xAF", "\\xc0\\xaf"},                    // an overlong '/'
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
      {"a\xE2\x82", "a\\xe2\\x82"},                  // cut short
      {"\x1b[2J\rSigned", "\\x1b[2J\\x0dSigned"},
      {"C:\\Program Files\\x", "C:\\Program Files\\x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KOVQuoteText(c.text, true), c.quoted) << c.quoted;
  }
}

}  // namespace
