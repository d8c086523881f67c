// The command line shared by the benchmark programs, and the one line of
// results each prints.
//
//   <program> <operation> --root DIR --kind sp|hf|present [--files N]
//             [--packages P] [--items T] [--size BYTES] [--threads K]
//             [--mode rename-over|delete-rename] [--rounds R] [--stride S]
//             [--jobs J] [--in-turn 0|1]
//
// A result line is JSON, one object on one line, for bench/run to read:
//   {"ms": 12.5, "rss_kib": 4096, "calls": 200000}
#ifndef KOV_BENCH_BENCHARGS_H
#define KOV_BENCH_BENCHARGS_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TreeGen.h"
#include "TreeLayout.h"

namespace kovbench {

struct BenchArgs {
  std::string operation;  // the first word
  TreeShape shape;
  int threads = 4;
  std::string mode;
  int rounds = 5;
  long stride = 1;
  int jobs = 1;         // the transaction's jobs (0: as many as the library picks)
  bool inTurn = false;  // the limit's packages one after another, each split over the jobs
};

// Parses argv; on a bad command line prints `usage` and what is wrong to
// stderr and exits with 2.
BenchArgs ParseArgs(int argc, char** argv, const char* usage);

// Commit, Rollback or RemoveHFX from the operation word ("commit",
// "rollback", "removehfx"); exits with 2 on another word.
Operation ParseOperation(const std::string& word);

// The peak resident memory of this program so far, in KiB.
long PeakRssKiB();
// Gives the memory freed so far back to the system and starts PeakRssKiB's
// count again from the memory in use now, so that a timed part that follows
// an untimed setup reports its own peak.
void ResetPeakRss();

// Prints one result line: the fields in order, numbers as they are.
void PrintResult(const std::vector<std::pair<std::string, double>>& fields);

// Writes `content` as the file `path` (0644, replaced if there); fails the
// benchmark when it cannot.
void WriteFile(const std::string& path, const std::string& content);

// Creates the folder `path` with `mode` unless it exists; fails the benchmark
// when it cannot.
void MakeFolder(const std::string& path, unsigned mode);

// Prints `what` to stderr and exits with 1.
[[noreturn]] void Fail(const std::string& what);

}  // namespace kovbench

#endif  // KOV_BENCH_BENCHARGS_H
