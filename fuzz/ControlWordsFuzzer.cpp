// Fuzz target: the control-list word reader, the numeric-word rule and the
// naming of an entry's files.
//
// The input is a control list in an in-memory tree. Every word must be a run
// of at most 1023 non-whitespace characters: each run of the input whole, or,
// for a longer run, its first 1023 characters marked too long, its tail never
// a word of its own. A word is numeric exactly when atol
// would give a value other than 0 for it, or it is "0". An entry that is not
// left alone names files below the base folder, without a ".." step, whose
// paths fit their buffers; one that is left alone says why.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ControlWords.h"
#include "EntrySteps.h"
#include "FuzzTree.h"
#include "KOVFileSystem.h"
#include "KOVSystem.h"
#include "WordReader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool AtolIsNonZero(const char* word) {
  errno = 0;
  const long value = std::strtol(word, nullptr, 10);
  return value != 0 || errno == ERANGE;
}

bool HasParentStep(const std::string& path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      if (path.compare(start, i - start, "..") == 0 && i - start == 2) return true;
      start = i + 1;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string sep(1, KOVPathSeparator);
  const std::string base = sep + "base";
  const std::string listPath = sep + "inst" + sep + "control" + sep + "List";
  KOVOverlayFileSystem files(nullptr);
  kovfuzz::AddFile(files, listPath, text, KOVPathSeparator);
  KOVScopedFileSystem use(&files);

  std::vector<std::string> runs;  // the input's runs of non-whitespace
  for (std::size_t i = 0; i < text.size();) {
    if (IsSpace(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    runs.push_back(text.substr(i, end - i));
    i = end;
  }
  const bool withNul = text.find('\0') != std::string::npos;

  kovtxn::WordReader reader;
  Check(reader.Open(listPath.c_str()) == 0);
  std::size_t count = 0;
  kovtxn::EntryPaths paths;
  while (char* word = reader.Next()) {
    const std::size_t length = std::strlen(word);
    Check(length < kovtxn::WordReader::kWordSize);
    for (std::size_t i = 0; i < length; ++i) Check(!IsSpace(word[i]));
    if (!withNul) {
      Check(length > 0);
      Check(count < runs.size());
      const std::string& run = runs[count];
      Check(reader.tooLong() == (run.size() >= kovtxn::WordReader::kWordSize));
      Check(run.compare(0, length, word) == 0);
      Check(reader.tooLong() || run.size() == length);
    }
    ++count;

    const bool numeric = kovtxn::IsNumericWord(word);
    Check(numeric == (AtolIsNonZero(word) || std::strcmp(word, "0") == 0));
    if (numeric) continue;

    const char* reason = kovtxn::NameEntry(word, base.c_str(), true, &paths);
    std::string relative = kovtxn::RelativePath(word);
    for (char& c : relative) {
      if (c == '\\') c = KOVPathSeparator;
    }
    if (reason) {
      Check(*reason != '\0');
      continue;
    }
    Check(!relative.empty() && !HasParentStep(relative));
    const std::string listed = base + sep + relative;
    Check(listed == paths.listed.c_str());
    Check(listed + ".beforeSPK" == paths.backup.c_str());
    Check(listed + ".Temp" == paths.displaced.c_str());
    Check(std::strlen(paths.displaced.c_str()) < KOVPathLimit);
  }
  Check(reader.error() == 0);
  if (!withNul) Check(count == runs.size());
  return 0;
}
