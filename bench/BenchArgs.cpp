/*
 * Turns the command line of a benchmark program into a BenchArgs, and gives its setup and timed
 * part their shared helpers: writing files and folders, measuring peak memory, printing the result
 * line. A bad command line exits with 2, a benchmark that cannot go on with 1. ResetPeakRss
 * belongs between an untimed setup and the clock's start, since PeakRssKiB reads the peak that it
 * resets.
 */
#include "BenchArgs.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kovbench {
namespace {

[[noreturn]] void Usage(const char* usage, const std::string& what) {
  std::fprintf(stderr, "%s\nusage: %s\n", what.c_str(), usage);
  std::exit(2);
}

// The whole text must be a decimal number: for "12x" strtol stops at the x, so *end is not NUL and
// the value is refused. An empty text needs the test of its own, as there *end is NUL too.
long Number(const char* usage, const std::string& option, const char* text) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < 0) Usage(usage, option + " needs a number, not " + text);
  return value;
}

TreeKind Kind(const char* usage, const std::string& word) {
  if (word == "sp") return TreeKind::kServicePack;
  if (word == "hf") return TreeKind::kHotFix;
  if (word == "present") return TreeKind::kPresent;
  Usage(usage, "unknown tree kind " + word);
}

}  // namespace

// Options come in pairs after the operation word, so a switch such as --in-turn needs its 0 or 1
// as well. A repeated option keeps its last value. The operation is stored unchecked;
// ParseOperation judges it where a program calls it.
BenchArgs ParseArgs(int argc, char** argv, const char* usage) {
  BenchArgs args;
  if (argc < 2) Usage(usage, "no operation");
  args.operation = argv[1];
  for (int i = 2; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) Usage(usage, option + " needs a value");
    const char* value = argv[i + 1];
    if (option == "--root") {
      args.shape.root = value;
    } else if (option == "--kind") {
      args.shape.kind = Kind(usage, value);
    } else if (option == "--files") {
      args.shape.files = Number(usage, option, value);
    } else if (option == "--packages") {
      args.shape.packages = static_cast<int>(Number(usage, option, value));
    } else if (option == "--items") {
      args.shape.items = Number(usage, option, value);
    } else if (option == "--size") {
      args.shape.contentSize = static_cast<int>(Number(usage, option, value));
    } else if (option == "--threads") {
      args.threads = static_cast<int>(Number(usage, option, value));
    } else if (option == "--mode") {
      args.mode = value;
    } else if (option == "--rounds") {
      args.rounds = static_cast<int>(Number(usage, option, value));
    } else if (option == "--stride") {
      args.stride = Number(usage, option, value);
    } else if (option == "--jobs") {
      args.jobs = static_cast<int>(Number(usage, option, value));
      if (args.jobs > 256) Usage(usage, "--jobs: 0 to 256");
    } else if (option == "--in-turn") {
      args.inTurn = Number(usage, option, value) != 0;
    } else {
      Usage(usage, "unknown option " + option);
    }
  }
  if (args.shape.root.empty()) Usage(usage, "no --root");
  if (args.shape.packages < 1 || args.shape.packages > 99999)
    Usage(usage, "--packages: 1 to 99999");
  // Number has already refused negative values, so this only lifts 0 to 1.
  if (args.threads < 1) args.threads = 1;
  if (args.stride < 1) args.stride = 1;
  return args;
}

Operation ParseOperation(const std::string& word) {
  if (word == "commit") return Operation::kCommit;
  if (word == "rollback") return Operation::kRollback;
  if (word == "removehfx") return Operation::kRemoveHotFix;
  std::fprintf(stderr, "unknown operation %s (commit, rollback, removehfx)\n", word.c_str());
  std::exit(2);
}

// The heap is trimmed first, so that pages the setup has freed are no longer resident when the
// peak restarts from the current size. If clear_refs cannot be opened, the old peak stays.
void ResetPeakRss() {
  ::malloc_trim(0);
  // "5" resets VmHWM to the current resident size (Linux 4.0 and later).
  if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
}

long PeakRssKiB() {
  // VmHWM, the peak of this program's own memory: getrusage's ru_maxrss also
  // keeps the peak of the process before its exec (the forked runner).
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status)) {
      if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(status);
    if (kib >= 0) return kib;
  }
  // Reached only when the status file gave no VmHWM; Linux counts ru_maxrss in KiB too.
  struct rusage usage;
  std::memset(&usage, 0, sizeof usage);
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void PrintResult(const std::vector<std::pair<std::string, double>>& fields) {
  std::string line = "{";
  for (const auto& field : fields) {
    // Only the opening brace, length 1, is there before the first field, which therefore gets no
    // comma.
    if (line.size() > 1) line += ", ";
    char number[64];
    // Ten significant digits: 200000 prints as it is, 12345678901 as 1.23456789e+10.
    std::snprintf(number, sizeof number, "%.10g", field.second);
    line += "\"" + field.first + "\": " + number;
  }
  std::printf("%s}\n", line.c_str());
  std::fflush(stdout);
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

void WriteFile(const std::string& path, const std::string& content) {
  // The 0644 counts only for a new file and passes through the umask; an existing one is emptied
  // and keeps its mode.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 ||
      ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
    Fail("cannot write " + path + ": " + std::strerror(errno));
  }
  ::close(fd);
}

// Makes one level only, so callers create parents first.
void MakeFolder(const std::string& path, unsigned mode) {
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
    Fail("cannot create " + path);
  }
}

}  // namespace kovbench
