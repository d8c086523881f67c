// Deltas: the difference of two files as a payload carries it, from the
// installed file (the base) to the file a payload delivers (the target).
// The format is in docs/payload.md (Deltas).
//
// Make reads both files once, front to back, and writes the delta; Apply
// reads the base once, front to back, and the delta, and writes the target.
// Both work a window at a time: the target is cut into windows of at most
// Limits::target_window bytes, each made from one range of the base of at
// most Limits::base_window bytes (the base's range ahead of it, in
// proportion), so that a file of any size is made or applied in bounded
// memory. Apply holds one base range and one window of the delta, as the
// delta states them, and refuses a delta whose windows are larger than its
// limits before it reads them.
//
// A delta is outside input until its hash says otherwise: ApplyChecked reads
// it through once and compares its size and SHA-256 with the ones a signed
// manifest lists before a byte of it is parsed, then applies it, reading it
// again (and hashing it again, so that a delta changed between the two
// passes is refused), and checks the base's and the target's size and
// SHA-256. Apply alone parses the delta as it comes, every length bounded;
// it is what the fuzz target runs.
//
// Nothing here writes anywhere but to the writer given; the caller owns the
// readers and the writer and decides what becomes of a target written in
// part.
#ifndef KOV_DELTA_KOVDELTA_H
#define KOV_DELTA_KOVDELTA_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "KOVFileSystem.h"

namespace kovdelta {

struct Limits {
  std::uint64_t target_window = 16ull << 20;  // target bytes a window makes
  std::uint64_t base_window = 32ull << 20;    // base bytes a window reads
};

// What a pass over a delta saw: the sizes read and their SHA-256 (64
// lowercase hexadecimal digits).
struct Seen {
  std::uint64_t base_size = 0;
  std::string base_sha256;
  std::uint64_t delta_size = 0;
  std::string delta_sha256;
  std::uint64_t target_size = 0;
  std::string target_sha256;
};

enum class Result {
  kOk,
  kRead,          // a reader failed or a file ended early (errno in *error)
  kWrite,         // the writer failed
  kMalformed,     // the delta breaks its format or its bounds
  kDeltaChanged,  // the delta is not the one listed (size or SHA-256)
  kBaseChanged,   // the base is not the one the delta was made from
  kTargetChanged  // the target made is not the one listed
};

// Writes the delta from `base` to `target` (each read to its end, which
// must come at the size given) to `out`. kOk; kRead (a file shorter or
// longer than its size, or a read error), kWrite. `*message` says why.
Result Make(KOVReadFile& base, std::uint64_t base_size, KOVReadFile& target,
            std::uint64_t target_size, KOVWriteFile& out, const Limits& limits,
            std::string* message);

// Writes the target from `base` and `delta` to `out`. The base is read to
// its end (its size and hash go to `seen`, whatever its delta reads), the
// delta to its end (no byte may follow its last window). kOk; else the
// first fault, `*message` saying what and where. `seen` holds what was
// read, on failure too.
Result Apply(KOVReadFile& base, KOVReadFile& delta, KOVWriteFile& out, const Limits& limits,
             Seen* seen, std::string* message);

// What a signed manifest lists for one delivered file made from a delta.
struct Listed {
  std::uint64_t base_size = 0;
  std::string base_sha256;
  std::uint64_t delta_size = 0;
  std::string delta_sha256;
  std::uint64_t target_size = 0;
  std::string target_sha256;
};

// Opens the delta for a pass: 0 or an errno value.
using OpenDelta = std::function<int(std::unique_ptr<KOVReadFile>*)>;

// The delta's first pass alone: its size (read no further than one byte
// past the listed one) and SHA-256 against `listed`. kOk, kRead or
// kDeltaChanged.
Result CheckDelta(const OpenDelta& open, const Listed& listed, Seen* seen, std::string* message);

// CheckDelta, then Apply, then the base, delta and target against `listed`
// (kBaseChanged before kTargetChanged: a target made from another base is
// reported as the base's fault). On anything but kOk the bytes written to
// `out` are no target.
Result ApplyChecked(const OpenDelta& open, KOVReadFile& base, KOVWriteFile& out,
                    const Listed& listed, const Limits& limits, Seen* seen, std::string* message);

// In memory, for tests and the fuzz target: the delta from `base` to
// `target`, and the target from `base` and `delta` (kOk and *target set,
// or the fault).
std::string MakeBytes(const std::string& base, const std::string& target, const Limits& limits);
Result ApplyBytes(const std::string& base, const std::string& delta, const Limits& limits,
                  std::string* target, std::string* message);

}  // namespace kovdelta

#endif  // KOV_DELTA_KOVDELTA_H
