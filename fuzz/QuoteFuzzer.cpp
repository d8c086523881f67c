// Fuzz target: the quoting of text shown to a person (KOVQuote.h).
//
// Whatever the bytes, the quoted text is well-formed UTF-8 with no control
// character (no C0 but, when kept, LF; no DEL; no C1), quoting it again
// changes nothing, and the bytes can be read back from it: each \xNN stands
// for one byte, everything else for itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KOVQuote.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

int Hex(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool keep : {false, true}) {
    const std::string quoted = KOVQuoteText(text, keep);
    Check(KOVIsUtf8(quoted));
    for (std::size_t i = 0; i < quoted.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(quoted[i]);
      Check(!((c < 0x20 && !(keep && c == '\n')) || c == 0x7F));
      Check(!(c == 0xC2 && static_cast<unsigned char>(quoted[i + 1]) < 0xA0));
    }
    Check(KOVQuoteText(quoted, keep) == quoted);
    // Read back: a \xNN that the input did not hold as such is a quoted byte.
    std::string back;
    std::size_t at = 0;
    for (std::size_t i = 0; i < quoted.size();) {
      if (quoted.compare(i, 2, "\\x") == 0 && i + 3 < quoted.size() && Hex(quoted[i + 2]) >= 0 &&
          Hex(quoted[i + 3]) >= 0 && text.compare(at, 4, quoted, i, 4) != 0) {
        back += static_cast<char>(Hex(quoted[i + 2]) * 16 + Hex(quoted[i + 3]));
        i += 4;
      } else {
        back += quoted[i++];
      }
      at = back.size();
    }
    Check(back == text);
  }
  return 0;
}
