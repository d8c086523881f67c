// The names and paths a payload may carry. A payload comes from outside: its
// paths must not step out of the base folder, name one file twice on a file
// system that folds case, reach the control folder or the level files, or
// take a name the transactions give to backups and displaced files.
#include <algorithm>
#include <cstring>
#include <string>

#include "KOVInsPayload.h"
#include "KOVSystem.h"
#include "PayloadText.h"
#include "TreeLayout.h"

namespace {

constexpr std::size_t kMaxName = 255;
constexpr std::size_t kMaxPath = 1000;
constexpr std::size_t kMaxStep = 255;

// Compared case-folded, as Windows compares names (CaseFold.cpp): `b` is ASCII.
bool EqualsFolded(const char* a, std::size_t n, const char* b) {
  return payloadtext::FoldedPath(std::string(a, n)) == payloadtext::FoldedPath(b);
}

bool EndsFolded(const std::string& text, const char* suffix) {
  const std::string folded = payloadtext::FoldedPath(text);
  const std::string end = payloadtext::FoldedPath(suffix);
  return folded.size() >= end.size() &&
         folded.compare(folded.size() - end.size(), end.size(), end) == 0;
}

// The names the control folder gives its own files, and the suffixes of the
// backups and displaced files beside a listed file. Compared case-folded, as
// Windows compares them.
bool IsControlName(const std::string& name) {
  return EqualsFolded(name.data(), name.size(), kovlayout::kPresent) ||
         EqualsFolded(name.data(), name.size(), kovlayout::kServicePackList) ||
         EndsFolded(name, kovlayout::kTocSuffix) || EndsFolded(name, kovlayout::kBackupSuffix) ||
         EndsFolded(name, kovlayout::kDisplacedSuffix);
}

// Files of the installation folder that an install writes itself.
bool IsLevelFile(const char* step, std::size_t n) {
  for (const kovlayout::OwnFile& own : kovlayout::kOwnFiles) {
    if (EqualsFolded(step, n, (std::string(own.name) + own.suffix).c_str())) return true;
  }
  return false;
}

// Windows opens a device for these names, whatever the extension.
bool IsDeviceName(const char* step, std::size_t n) {
  // The stem ends at the first dot, not the last, so "nul.tar.gz" is tested as "nul".
  std::size_t stem = 0;
  while (stem < n && step[stem] != '.') ++stem;
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (EqualsFolded(step, stem, device)) return true;
  }
  // A stem of exactly four characters is needed: "COM1.txt" is a device, while "COM10" has five
  // and is not.
  if (stem == 4 && (EqualsFolded(step, 3, "COM") || EqualsFolded(step, 3, "LPT"))) {
    return step[3] >= '0' && step[3] <= '9';
  }
  return false;
}

// True when the bytes are valid UTF-8 (no overlong form, no surrogate).
bool IsUtf8(const char* s, std::size_t n) {
  // The smallest code point that needs 0, 1, 2 or 3 following bytes. A smaller result is an
  // overlong form: C0 80 decodes to 0, below 0x80.
  static const unsigned long kLeast[] = {0, 0x80, 0x800, 0x10000};
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits tell how many bytes follow; 4 marks a byte that cannot lead, such
    // as a stray continuation byte.
    const std::size_t extra = c < 0x80         ? 0
                              : (c >> 5) == 6  ? 1
                              : (c >> 4) == 14 ? 2
                              : (c >> 3) == 30 ? 3
                                               : 4;
    // n - i counts the bytes left, the lead included, so a sequence cut off by the end of the step
    // is refused before anything past it is read.
    if (extra == 4 || extra >= n - i) return extra == 0;
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 following bytes. E2
    // 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
    unsigned long code = extra == 0 ? c : c & (0x3Fu >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      code = code << 6 | (d & 0x3Fu);
    }
    if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Returns null for a good step, else the reason. The order matters: later tests read step[n - 1]
// and so rely on n being at least 1.
const char* StepError(const char* step, std::size_t n) {
  if (n == 0) return "an empty step";
  if (n > kMaxStep) return "a step over 255 bytes";
  // Tested ahead of the trailing dot below, which would also catch these two but give a less exact
  // reason.
  if ((n == 1 && step[0] == '.') || (n == 2 && step[0] == '.' && step[1] == '.')) {
    return "a '.' or '..' step";
  }
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(step[i]);
    // Must precede strchr, which would find a NUL byte in the set's own terminator.
    if (c < 0x20 || c == 0x7F) return "a control character";
    if (std::strchr(" \\:*?\"<>|", c) != nullptr) {
      return "a blank or one of \\ : * ? \" < > | (not allowed in a name on Windows)";
    }
  }
  if (step[n - 1] == '.') return "a step ending in '.' (Windows drops it)";
  if (IsDeviceName(step, n)) return "a Windows device name (CON, NUL, COM1, ...)";
  if (!IsUtf8(step, n)) return "bytes that are not UTF-8";
  return nullptr;
}

}  // namespace

const char* KOVInsPayloadNameError(const std::string& name) {
  if (name.empty() || name.size() > kMaxName) return "a name has 1 to 255 characters";
  if (name[0] == '.') return "a name does not begin with '.'";
  // With no blank and no slash allowed, a name stays one field of the blank-separated manifest
  // line it is written to.
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '+' || c == '-';
    if (!ok) return "a name is made of A-Z a-z 0-9 . _ + - only";
  }
  if (IsControlName(name)) {
    return "a name is not PRESENT or SPK.list and does not end in .toc, .beforeSPK or .Temp";
  }
  return nullptr;
}

const char* KOVInsPayloadPathError(const std::string& path, const KOVInsPayload& payload) {
  if (path.empty() || path.size() > kMaxPath) return "a path has 1 to 1000 bytes";
  if (path[0] == '/') return "an absolute path";
  std::size_t start = 0;
  int index = 0;
  const int first_own = payload.target == KOVInsPayload::kMain ? 1 : 0;  // below the base
  for (;;) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const char* step = path.data() + start;
    const std::size_t n = end - start;
    if (const char* error = StepError(step, n)) return error;
    if (index == 0 && first_own == 1 &&
        payload.install_folder.compare(0, std::string::npos, step, n) != 0) {
      return "a path outside the installation folder";
    }
    if (index == first_own) {
      const bool last = end == path.size();
      if (EqualsFolded(step, n, kovlayout::kControlFolder)) return "a path into the control folder";
      if (last && IsLevelFile(step, n)) return "a level file or the SDK's service-pack log";
    }
    if (end == path.size()) {
      if (index < first_own) return "a path naming the installation folder itself";
      const std::string name(step, n);
      if (EndsFolded(name, kovlayout::kBackupSuffix) ||
          EndsFolded(name, kovlayout::kDisplacedSuffix)) {
        return "a name ending in .beforeSPK or .Temp (a backup's or displaced file's)";
      }
      return nullptr;
    }
    start = end + 1;
    ++index;
  }
}

std::string payloadtext::Join(const std::string& folder, const std::string& relative) {
  std::string path = folder;
  path += KOVPathSeparator;
  // Separators in `folder` are left alone. An empty `relative` would leave a separator at the end,
  // which is why the file check uses its base folder directly for a file with no parent.
  for (char c : relative) path += c == '/' ? KOVPathSeparator : c;
  return path;
}
