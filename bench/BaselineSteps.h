// The baselines of a transaction: the system calls it makes, laid out before
// the clock starts as one flat list of steps on precomputed paths, then run
// with nothing else in between (no reading of lists, no checks).
//
//   kSameCalls          the calls of the transaction's algorithm on POSIX,
//                       where resetting the attributes is no call: per list
//                       an existence test, per file a delete then a rename of
//                       the backup (which fails for an added file), the list
//                       and its .toc deleted; at the end PRESENT deleted and
//                       written anew, the level files handled.
//   kLimitRenameOver    only what the end state needs: per file with a
//   kLimitDeleteRename  backup a rename over it (or a delete then a rename),
//                       a delete per added file, the list and its .toc
//                       deleted, PRESENT written, the level files put back.
// Commit's limit deletes the backups that exist, and the level file's
// backup and the service-pack list. The limit's steps may also be run
// relative to their folder (Run with inFolder): each folder is opened once
// for its run of steps, which then walk no path; the opening is a call too.
#ifndef KOV_BENCH_BASELINESTEPS_H
#define KOV_BENCH_BASELINESTEPS_H

#include <cstdint>
#include <string>
#include <vector>

#include "TreeGen.h"
#include "TreeLayout.h"

namespace kovbench {

enum class Baseline { kSameCalls, kLimitRenameOver, kLimitDeleteRename };

class StepList {
 public:
  void Access(const std::string& path);
  void Unlink(const std::string& path);
  void Rename(const std::string& from, const std::string& to);
  // Creates or truncates `path` and writes `text` into it.
  void Write(const std::string& path, const std::string& text);

  // Makes every call in order, none looked at; with `inFolder`, a delete or
  // a rename within one folder relative to that folder, opened when the
  // steps come to it. Returns the number of calls.
  long Run(bool inFolder = false) const;
  std::size_t size() const { return steps_.size(); }

 private:
  enum class Call : std::uint8_t { kAccess, kUnlink, kRename, kWrite };
  struct Step {
    Call call;
    std::uint32_t a;  // offsets of NUL-terminated texts in text_
    std::uint32_t b;
  };
  std::uint32_t Keep(const std::string& text);

  std::vector<char> text_;
  std::vector<Step> steps_;
};

// The steps of `operation` on the tree of `layout` for `baseline`.
StepList BuildSteps(const TreeLayout& layout, Operation operation, Baseline baseline);

}  // namespace kovbench

#endif  // KOV_BENCH_BASELINESTEPS_H
