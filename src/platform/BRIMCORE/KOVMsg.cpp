#include "KOVMsg.h"

#include <string>

KOVMsg::KOVMsg() : empty_(true) {}

KOVMsg::KOVMsg(const KOVUnicodeString& text) : text_(text), empty_(*text.CastToCharPtr() == '\0') {}

int KOVMsg::IsEmpty() const { return empty_ ? 1 : 0; }

// One pass over the text: a parameter's own "{k}" is not replaced again, so a
// path or an error text is shown as it was given.
KOVUnicodeString KOVMsg::BuildMessage(const KOVUnicodeString* params, int count) const {
  if (params == nullptr || count < 0) count = 0;
  const std::string text = text_.CastToCharPtr();
  std::string result;
  result.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
        text[i + 2] == '}') {
      const int k = text[i + 1] - '0';
      if (k <= count) {
        result += params[k - 1].CastToCharPtr();
        i += 3;
        continue;
      }
    }
    result += text[i];
    ++i;
  }
  return KOVUnicodeString(result.c_str());
}
