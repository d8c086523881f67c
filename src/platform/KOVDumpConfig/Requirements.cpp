// The requirements file: parsed from a string, loaded through the file-system
// seam from the file named by KOVPrereqFile.
#include "Requirements.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KOVFileSystem.h"
#include "KOVSystem.h"
#include "LineFields.h"

namespace {

const char kMagic[] = "KOVINS-PREREQ";
// Compared as text, not as a number, so "01" is refused.
const char kFormatVersion[] = "1";
// Counted without the line ending. The message in KOVParseRequirements() spells out 4096, so the
// two must change together.
const std::size_t kMaxLine = 4096;
const std::size_t kMaxField = 255;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits, separated by single dots: "5", "6.0.28".
bool IsDottedVersion(const std::string& text) {
  if (text.empty() || text.size() > kMaxField) return false;
  // True while the last character was a digit. A dot needs a digit before it and the text must end
  // in one, so ".5", "6..1" and "6." are all refused.
  bool digitBefore = false;
  for (char c : text) {
    if (IsDigit(c)) {
      digitBefore = true;
    } else if (c == '.' && digitBefore) {
      digitBefore = false;
    } else {
      return false;
    }
  }
  return digitBefore;
}

// A plain file name: no folder, so that a requirements file can only name a
// library of the system's own folders and never point the search elsewhere.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.size() > kMaxField || name == "." || name == "..") return false;
  // Read as unsigned char, so that the bytes of non-ASCII UTF-8 names lie above 0x7f and pass,
  // instead of being negative and caught by the control-character test.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

bool IsArchitecture(const std::string& text) {
  if (text.empty() || text.size() > kMaxField) return false;
  for (char c : text) {
    bool ok =
        IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Checks one record after the magic line; "" when it is good, else why not.
std::string ParseRecord(const std::vector<std::string>& f, bool* seenMemory, bool* seenOs,
                        bool* seenArch, KOVDumpConfig::Requirements* req) {
  const std::string& kind = f[0];
  const std::size_t args = f.size() - 1;
  if (kind == "memory") {
    if (args != 1) return "a memory record takes one amount in bytes";
    if (*seenMemory) return "a second memory record";
    if (!kovlines::ReadPaddedDecimal(f[1], UINT64_MAX, &req->memory))
      return "bad memory amount '" + f[1] + "'";
    *seenMemory = true;
  } else if (kind == "library") {
    if (args != 2) return "a library record takes a file name and a version";
    if (!IsPlainFileName(f[1])) return "bad library name '" + f[1] + "' (a file name, no folder)";
    if (!IsDottedVersion(f[2])) return "bad version '" + f[2] + "' (dotted numbers)";
    req->libraries.push_back(KOVDumpConfig::Library{f[1], f[2]});
  } else if (kind == "os") {
    if (args != 1) return "an os record takes one version";
    if (*seenOs) return "a second os record";
    if (!IsDottedVersion(f[1])) return "bad version '" + f[1] + "' (dotted numbers)";
    req->os = f[1];
    *seenOs = true;
  } else if (kind == "arch") {
    if (args != 1) return "an arch record takes one architecture";
    if (*seenArch) return "a second arch record";
    if (!IsArchitecture(f[1])) return "bad architecture '" + f[1] + "'";
    req->arch = f[1];
    *seenArch = true;
  } else {
    return "unknown record '" + kind + "'";
  }
  return std::string();
}

}  // namespace

bool KOVParseRequirements(const std::string& text, KOVDumpConfig::Requirements* out) {
  KOVDumpConfig::Requirements req;
  req.source = out->source;
  bool seenMagic = false, seenMemory = false, seenOs = false, seenArch = false;
  std::string error;
  std::size_t lineNumber = 0;
  std::size_t pos = 0;
  while (error.empty() && pos < text.size()) {
    ++lineNumber;
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLine) {
      error = "a line over 4096 characters";
    } else if (line.find('\0') != std::string::npos) {
      error = "a NUL byte";
    }
    if (!error.empty()) break;
    std::vector<std::string> fields = kovlines::BlankSeparatedFields(line);
    if (fields.empty() || fields[0][0] == '#') continue;
    if (!seenMagic) {
      if (fields[0] != kMagic) {
        error = "not a requirements file (the first record must be \"KOVINS-PREREQ 1\")";
      } else if (fields.size() != 2 || fields[1] != kFormatVersion) {
        error = "unsupported format (this program reads \"KOVINS-PREREQ 1\")";
      }
      seenMagic = true;
      continue;
    }
    error = ParseRecord(fields, &seenMemory, &seenOs, &seenArch, &req);
  }
  if (error.empty() && !seenMagic) {
    error = "not a requirements file (the first record must be \"KOVINS-PREREQ 1\")";
    lineNumber = lineNumber == 0 ? 1 : lineNumber;
  }
  if (!error.empty()) {
    KOVDumpConfig::Requirements nothing;
    nothing.source = out->source;
    nothing.error = "line " + std::to_string(lineNumber) + ": " + error;
    *out = nothing;
    return false;
  }
  *out = req;
  return true;
}

KOVDumpConfig::Requirements KOVLoadRequirements() {
  KOVDumpConfig::Requirements req;
  const char* path = KOVGetEnv("KOVPrereqFile");
  if (path == nullptr || *path == '\0') {
    // The defaults are ours and tested: they always parse.
    KOVParseRequirements(KOVDefaultRequirementsText(), &req);
    return req;
  }
  // Set before parsing, because KOVParseRequirements() carries the source over on success and on
  // failure.
  req.source = path;
  std::string text;
  int failure = KOVReadWholeFile(req.source.c_str(), &text);
  if (failure != 0) {
    req.error = "cannot read the requirements file " + req.source + ": " + KOVErrorText(failure);
    return req;
  }
  if (!KOVParseRequirements(text, &req)) {
    req.error = "the requirements file " + req.source + ", " + req.error;
  }
  return req;
}
