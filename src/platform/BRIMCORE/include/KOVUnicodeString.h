// KOVUnicodeString: the framework's text value. It holds UTF-8 on every
// platform; lengths are counted in characters (code points), not bytes.
#ifndef KOVUNICODESTRING_H
#define KOVUNICODESTRING_H

#include <string>

#include "BRIMCORE_export.h"

class BRIMCORE_EXPORT KOVUnicodeString {
 public:
  KOVUnicodeString();
  // A null pointer or "" gives an empty string.
  KOVUnicodeString(const char* text);  // NOLINT: implicit on purpose, as callers pass literals
  KOVUnicodeString(const KOVUnicodeString& other);
  KOVUnicodeString(KOVUnicodeString&& other) noexcept;
  ~KOVUnicodeString();

  KOVUnicodeString& operator=(const char* text);
  KOVUnicodeString& operator=(const KOVUnicodeString& other);
  KOVUnicodeString& operator=(KOVUnicodeString&& other) noexcept;

  // Adds `other` at the end; returns *this.
  KOVUnicodeString& Append(const KOVUnicodeString& other);

  // Replaces the content with `value` printed by the printf-style `format`
  // ("%d" for an int, "%ld" for an unsigned long). An unsigned value is always
  // printed unsigned, whatever the sign letter of the format. Returns 0, or -1
  // when the format is not one integer conversion (the content is then empty).
  int BuildFromNum(int value, const char* format);
  int BuildFromNum(unsigned long value, const char* format);

  // The text as NUL-terminated UTF-8. The pointer stays valid until the string
  // is next changed or destroyed.
  const char* ConvertToChar() const;
  const char* CastToCharPtr() const;

  // The number of characters (code points); 0 for an empty string.
  int GetLengthInChar() const;

  bool operator==(const KOVUnicodeString& other) const;
  bool operator!=(const KOVUnicodeString& other) const;

 private:
  std::string text_;
};

#endif  // KOVUNICODESTRING_H
