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
// With more than one job, the steps are split by folder over that many
// worker threads: each worker takes whole folders (all the steps whose first
// path lies in one folder, in their order), one after another, so the steps
// on one file keep their order and the end state is the same. Split in
// turn, the packages come one after another as in the transactions, each
// one's folders split over the workers, all of them done before the next.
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
  // The steps so far end a package (its file steps, list and .toc).
  void EndPackage() { packageEnds_.push_back(static_cast<std::uint32_t>(steps_.size())); }

  // Makes every call in order, none looked at; with `inFolder`, a delete or
  // a rename within one folder relative to that folder, opened when the
  // steps come to it. With `jobs` above 1, the folders' steps are made by
  // that many threads, each folder's by one of them (GroupByFolder first).
  // Returns the number of calls.
  long Run(bool inFolder = false, int jobs = 1) const;
  // Lays out the folders' runs of steps for Run with several jobs; called
  // before the clock starts. `inTurn`: package by package.
  void GroupByFolder(bool inTurn = false);
  std::size_t size() const { return steps_.size(); }

 private:
  enum class Call : std::uint8_t { kAccess, kUnlink, kRename, kWrite };
  struct Step {
    Call call;
    std::uint32_t a;  // offsets of NUL-terminated texts in text_
    std::uint32_t b;
  };
  // A run of steps in one folder: steps_[first, end).
  struct Span {
    std::uint32_t first;
    std::uint32_t end;
  };
  class HeldFolder;
  std::uint32_t Keep(const std::string& text);
  // Makes one step's call (and the opening of its folder), counted in `calls`.
  void Make(const Step& step, bool inFolder, HeldFolder* held, long* calls) const;

  std::vector<char> text_;
  std::vector<Step> steps_;
  std::vector<std::vector<Span>> groups_;   // each folder's runs, folders in first-seen order
  std::vector<std::uint32_t> packageEnds_;  // the end of each package's steps
  std::vector<std::size_t> roundEnds_;      // the end of each round's groups (a package's)
};

// The steps of `operation` on the tree of `layout` for `baseline`.
StepList BuildSteps(const TreeLayout& layout, Operation operation, Baseline baseline);

}  // namespace kovbench

#endif  // KOV_BENCH_BASELINESTEPS_H
