// Fuzz target: the requirements-file reader and the version comparison.
//
// Whatever the bytes, a file is either read whole, without an error, or
// refused with an error naming its line and nothing required. What was read,
// written back as a requirements file, reads the same. Versions compare as an
// order: each equals itself, and swapping two turns the answer round.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KOVDumpConfig.h"
#include "Requirements.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Write(const KOVDumpConfig::Requirements& r) {
  std::string text = "KOVINS-PREREQ 1\n";
  if (r.memory > 0) text += "memory " + std::to_string(r.memory) + "\n";
  for (const KOVDumpConfig::Library& library : r.libraries) {
    text += "library " + library.name + " " + library.version + "\n";
  }
  if (!r.os.empty()) text += "os " + r.os + "\n";
  if (!r.arch.empty()) text += "arch " + r.arch + "\n";
  return text;
}

bool Same(const KOVDumpConfig::Requirements& a, const KOVDumpConfig::Requirements& b) {
  if (a.memory != b.memory || a.os != b.os || a.arch != b.arch) return false;
  if (a.libraries.size() != b.libraries.size()) return false;
  for (std::size_t i = 0; i < a.libraries.size(); ++i) {
    if (a.libraries[i].name != b.libraries[i].name ||
        a.libraries[i].version != b.libraries[i].version) {
      return false;
    }
  }
  return true;
}

void CheckOrder(const std::string& a, const std::string& b) {
  Check(KOVCompareVersions(a.c_str(), a.c_str()) == 0);
  Check(KOVCompareVersions(a.c_str(), b.c_str()) == -KOVCompareVersions(b.c_str(), a.c_str()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  KOVDumpConfig::Requirements read;
  if (!KOVParseRequirements(text, &read)) {
    Check(read.error.rfind("line ", 0) == 0);
    Check(read.memory == 0 && read.libraries.empty() && read.os.empty() && read.arch.empty());
  } else {
    Check(read.error.empty());
    for (const KOVDumpConfig::Library& library : read.libraries) {
      Check(!library.name.empty() && library.name.find_first_of("/\\") == std::string::npos);
      CheckOrder(library.version, read.os);
    }
    KOVDumpConfig::Requirements again;
    Check(KOVParseRequirements(Write(read), &again) && Same(read, again));
  }
  // The input's two halves as versions.
  CheckOrder(text.substr(0, size / 2).c_str(), text.substr(size / 2).c_str());
  return 0;
}
