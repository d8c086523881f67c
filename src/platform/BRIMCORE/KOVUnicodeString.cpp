#include "KOVUnicodeString.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "Utf8.h"

namespace {

// One printf integer conversion, taken apart so that it can be printed again
// with a length modifier that matches the value actually handed over.
struct IntegerFormat {
  std::string prefix;   // literal text before the conversion ("%%" kept as is)
  std::string flags;    // flags, width and precision
  std::string length;   // "", "hh", "h", "l" or "ll"
  char conversion = 0;  // d i u o x X
  std::string suffix;   // literal text after the conversion
};

// Scans literal text up to the next conversion. Returns the position of the
// '%' that starts a conversion, or npos; a "%%" is literal. A lone '%' at the
// end is no conversion and makes the format invalid (returns `size`).
std::size_t NextConversion(const std::string& f, std::size_t from) {
  for (std::size_t i = from; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    if (i + 1 >= f.size()) return f.size();
    if (f[i + 1] == '%') {
      ++i;
      continue;
    }
    return i;
  }
  return std::string::npos;
}

// Accepts exactly one integer conversion without '*' (which would read a
// further argument) and without the 'n' conversion.
bool ParseIntegerFormat(const char* format, IntegerFormat* out) {
  if (format == nullptr) return false;
  const std::string f(format);
  std::size_t start = NextConversion(f, 0);
  if (start == std::string::npos || start == f.size()) return false;
  std::size_t i = start + 1;
  std::size_t flags_begin = i;
  while (i < f.size() && std::strchr("-+ #0", f[i]) != nullptr) ++i;
  // A width or precision of more than three digits is no number's layout:
  // refused rather than printed into a huge text.
  auto skip_digits = [&f, &i] {
    const std::size_t digits_begin = i;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') ++i;
    return i - digits_begin <= 3;
  };
  if (!skip_digits()) return false;
  if (i < f.size() && f[i] == '.') {
    ++i;
    if (!skip_digits()) return false;
  }
  out->flags = f.substr(flags_begin, i - flags_begin);
  std::size_t length_begin = i;
  while (i < f.size() && (f[i] == 'h' || f[i] == 'l')) ++i;
  out->length = f.substr(length_begin, i - length_begin);
  if (out->length != "" && out->length != "h" && out->length != "hh" && out->length != "l" &&
      out->length != "ll") {
    return false;
  }
  if (i >= f.size() || std::strchr("diuoxX", f[i]) == nullptr) return false;
  out->conversion = f[i];
  out->prefix = f.substr(0, start);
  out->suffix = f.substr(i + 1);
  return NextConversion(f, i + 1) == std::string::npos;
}

bool IsSigned(char conversion) { return conversion == 'd' || conversion == 'i'; }

std::string PrintLongLong(const IntegerFormat& fmt, char conversion, bool as_signed, long long s,
                          unsigned long long u) {
  const std::string format = fmt.prefix + "%" + fmt.flags + "ll" + conversion + fmt.suffix;
  int n = as_signed ? std::snprintf(nullptr, 0, format.c_str(), s)
                    : std::snprintf(nullptr, 0, format.c_str(), u);
  if (n < 0) return std::string();
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  if (as_signed) {
    std::snprintf(&text[0], text.size(), format.c_str(), s);
  } else {
    std::snprintf(&text[0], text.size(), format.c_str(), u);
  }
  text.resize(static_cast<std::size_t>(n));
  return text;
}

}  // namespace

KOVUnicodeString::KOVUnicodeString() = default;
KOVUnicodeString::KOVUnicodeString(const char* text) : text_(text ? text : "") {}
KOVUnicodeString::KOVUnicodeString(const KOVUnicodeString& other) = default;
KOVUnicodeString::KOVUnicodeString(KOVUnicodeString&& other) noexcept
    : text_(std::move(other.text_)) {}
KOVUnicodeString::~KOVUnicodeString() = default;

KOVUnicodeString& KOVUnicodeString::operator=(const char* text) {
  text_ = text ? text : "";
  return *this;
}

KOVUnicodeString& KOVUnicodeString::operator=(const KOVUnicodeString& other) = default;

KOVUnicodeString& KOVUnicodeString::operator=(KOVUnicodeString&& other) noexcept {
  text_ = std::move(other.text_);
  return *this;
}

KOVUnicodeString& KOVUnicodeString::Append(const KOVUnicodeString& other) {
  text_ += other.text_;
  return *this;
}

// The value is printed as printf would print an int under the format's own
// length modifier ("%hd" keeps the low 16 bits, "%u" shows the int's bits
// unsigned), but always through a matching long long argument, so that no
// format can make printf read a wider argument than was passed.
int KOVUnicodeString::BuildFromNum(int value, const char* format) {
  IntegerFormat fmt;
  text_.clear();
  if (!ParseIntegerFormat(format, &fmt)) return -1;
  const bool as_signed = IsSigned(fmt.conversion);
  long long s = value;
  unsigned long long u = static_cast<unsigned int>(value);
  if (fmt.length == "hh") {
    s = static_cast<signed char>(value);
    u = static_cast<unsigned char>(value);
  } else if (fmt.length == "h") {
    s = static_cast<short>(value);
    u = static_cast<unsigned short>(value);
  }
  text_ = PrintLongLong(fmt, fmt.conversion, as_signed, s, u);
  return 0;
}

// An unsigned long is never shown negative: "%ld" and "%d" print it like "%lu".
int KOVUnicodeString::BuildFromNum(unsigned long value, const char* format) {
  IntegerFormat fmt;
  text_.clear();
  if (!ParseIntegerFormat(format, &fmt)) return -1;
  unsigned long long u = value;
  if (fmt.length == "hh") {
    u = static_cast<unsigned char>(value);
  } else if (fmt.length == "h") {
    u = static_cast<unsigned short>(value);
  }
  const char conversion = IsSigned(fmt.conversion) ? 'u' : fmt.conversion;
  text_ = PrintLongLong(fmt, conversion, false, 0, u);
  return 0;
}

const char* KOVUnicodeString::ConvertToChar() const { return text_.c_str(); }
const char* KOVUnicodeString::CastToCharPtr() const { return text_.c_str(); }

// A well-formed UTF-8 sequence is one character; a byte that does not start
// one (text that is not UTF-8) counts as one character of its own.
int KOVUnicodeString::GetLengthInChar() const {
  int count = 0;
  for (std::size_t i = 0; i < text_.size(); ++count) {
    const std::size_t length = kovutf8::SequenceLength(text_, i);
    i += length != 0 ? length : 1;
  }
  return count;
}

bool KOVUnicodeString::operator==(const KOVUnicodeString& other) const {
  return text_ == other.text_;
}
bool KOVUnicodeString::operator!=(const KOVUnicodeString& other) const {
  return text_ != other.text_;
}
