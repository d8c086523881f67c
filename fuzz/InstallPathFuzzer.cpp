// Fuzz target: the search of KOVInstallPath for the installation.
//
// The first line of the input is the variable's value; every further line
// names a folder whose control/PRESENT exists in an in-memory tree (a line
// ending in '!' gets a PRESENT that does not load). Init must pick the first
// entry, from the left, whose PRESENT path fits and exists (an empty entry
// is probed like any other; a ';' at the end adds none), and cut its parent
// folder at the last separator; with none it answers -2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzTree.h"
#include "KOVFileSystem.h"
#include "KOVInsData.h"
#include "KOVSystem.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const char kPresent[] = "KOVINS-PRESENT 1\ntoc GA R1\nitem product A\n";
const std::size_t kProbeSize = 256;  // the search's path buffer, its NUL included

std::string PresentOf(const std::string& folder) {
  const std::string sep(1, KOVPathSeparator);
  return folder + sep + "control" + sep + "PRESENT";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  input = input.substr(0, input.find('\0'));  // an environment value holds no NUL
  const std::size_t end = input.find('\n');
  const std::string value = input.substr(0, end);

  KOVOverlayFileSystem files(nullptr);
  for (std::size_t start = end; start != std::string::npos && start < input.size();) {
    const std::size_t next = input.find('\n', start + 1);
    std::string folder =
        input.substr(start + 1, next == std::string::npos ? next : next - start - 1);
    start = next;
    const bool broken = !folder.empty() && folder.back() == '!';
    if (broken) folder.pop_back();
    kovfuzz::AddFile(files, PresentOf(folder), broken ? "not a table" : kPresent, KOVPathSeparator);
  }

  std::string expected;
  bool found = false;
  for (std::size_t start = 0; !found && start < value.size();) {
    const std::size_t semi = value.find(';', start);
    const std::string entry = value.substr(start, semi == std::string::npos ? semi : semi - start);
    if (PresentOf(entry).size() < kProbeSize && files.Access(PresentOf(entry).c_str(), 0) == 0) {
      expected = entry;
      found = true;
    }
    if (semi == std::string::npos) break;
    start = semi + 1;
  }

  KOVSetEnv("KOVInstallPath", value.c_str());
  KOVScopedFileSystem use(&files);
  KOVInsData object;
  KOVUnicodeString message;
  const int result = object.Init(&message);
  if (!found) {
    Check(result == -2 && object.GetUnloadDirOS() == nullptr);
    return 0;
  }
  Check(result == 0 || result == -1 || result == -3);  // -1: a folder in PRESENT's place
  Check(object.GetUnloadDirOS() != nullptr && expected == object.GetUnloadDirOS());
  const std::size_t cut = expected.rfind(KOVPathSeparator);
  Check(std::string(object.GetUnloadDir()) ==
        (cut == std::string::npos ? expected : expected.substr(0, cut)));
  return 0;
}
