/*
 * Sorts the words of control files by plain character tests. A word that IsNumericWord rejects is
 * a file entry: RelativePath cuts its lead, CopyWithPlatformSeparators rewrites it, and
 * UnsafePathReason judges the result, in that order. IsListName stands apart and judges names that
 * are to become control lists.
 */
#include "ControlWords.h"

#include <cstring>

#include "EntryReasons.h"
#include "KOVSystem.h"
#include "PlatformRules.h"
#include "TreeLayout.h"

namespace kovtxn {
namespace {

const std::size_t kLeadLength = 2;
const std::size_t kMaxNameLength = 255;

// No separator is among these, so a name made of them stays within one folder.
bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '+' || c == '-';
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True when `a` equals `b`, ignoring the case of both.
bool EqualsFolded(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (Lower(*a) != Lower(*b)) return false;
  }
  // At least one text has ended here: SPK against SPK.list gives false.
  return *a == *b;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool IsNumericWord(const char* word) {
  // What atol reads, without its undefined behaviour on an overflow: any
  // nonzero digit before the first non-digit makes the value nonzero.
  const char* p = word;
  if (*p == '+' || *p == '-') ++p;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (*p != '0') return true;
  }
  return std::strcmp(word, "0") == 0;
}

const char* RelativePath(const char* entry) {
  std::size_t length = std::strlen(entry);
  // The short case points at the entry's NUL, so the result is never null and shares the entry's
  // storage.
  return length > kLeadLength ? entry + kLeadLength : entry + length;
}

void CopyWithPlatformSeparators(const char* text, char* out) {
  for (; *text; ++text, ++out) *out = (*text == '\\') ? KOVPathSeparator : *text;
  *out = '\0';
}

const char* UnsafePathReason(const char* path) {
  if (*path == '\0') return "it names no file";
  if (IsAbsolutePath(path)) return "its path is absolute";
  // A word ending in a separator names a folder, never a listed file.
  if (IsSeparator(path[std::strlen(path) - 1])) return kIsFolder;
  const char* step = path;
  for (const char* p = path;; ++p) {
    // The NUL closes a step as a separator does, so a/.. is caught at its end, while a/..b has a
    // step of three characters and passes.
    if (*p == '\0' || IsSeparator(*p)) {
      if (p - step == 2 && step[0] == '.' && step[1] == '.') {
        return "its path has a '..' step";
      }
      if (*p == '\0') break;
      step = p + 1;
    }
  }
  return nullptr;
}

bool IsListName(const char* name) {
  std::size_t length = std::strlen(name);
  if (length == 0 || length > kMaxNameLength || name[0] == '.') return false;
  for (const char* p = name; *p; ++p) {
    if (!IsNameCharacter(*p)) return false;
  }
  if (EqualsFolded(name, kovlayout::kPresent) || EqualsFolded(name, kovlayout::kServicePackList)) {
    return false;
  }
  // sizeof counts the array's NUL, hence the -1; the length test below keeps the comparison from
  // starting before the name.
  const std::size_t suffix = sizeof kovlayout::kTocSuffix - 1;
  if (length >= suffix && EqualsFolded(name + length - suffix, kovlayout::kTocSuffix)) return false;
  return !IsReservedFileName(name);
}

}  // namespace kovtxn
