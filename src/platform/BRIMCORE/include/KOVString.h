// KOVString: a narrow name, as the framework uses for catalog names and
// message keys.
#ifndef KOVSTRING_H
#define KOVSTRING_H

#include <string>

#include "BRIMCORE_export.h"

class BRIMCORE_EXPORT KOVString {
 public:
  KOVString();
  KOVString(const char* text);  // NOLINT: implicit on purpose; null gives ""
  KOVString(const KOVString& other);
  KOVString& operator=(const KOVString& other);
  ~KOVString();

  // The text, NUL-terminated; valid while the string lives unchanged.
  const char* CastToCharPtr() const;
  bool IsEmpty() const;

 private:
  std::string text_;
};

#endif  // KOVSTRING_H
