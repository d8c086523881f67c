/*
 * Reads the command line, turns it into a list of steps for one transaction, and times the run of
 * that list alone. The --mode word is reduced to a Baseline value for BuildSteps and a
 * folder-relative flag for Run. Parsing, layout and grouping all come before the clock starts, so
 * their cost stays out of the result.
 */
#include "BaselineMain.h"

#include <chrono>

#include "BaselineSteps.h"
#include "BenchArgs.h"

namespace kovbench {

int BaselineMain(int argc, char** argv, bool limit) {
  const char* usage =
      limit ? "kovbench-limit commit|rollback|removehfx --root DIR --kind sp|hf "
              "--files N --packages P [--size B] [--mode rename-over|delete-rename|deletes"
              "[-in-folder]] [--jobs J] [--in-turn 0|1]"
            : "kovbench-samecalls commit|rollback|removehfx --root DIR --kind "
              "sp|hf --files N --packages P [--size B]";
  const BenchArgs args = ParseArgs(argc, argv, usage);
  const Operation operation = ParseOperation(args.operation);
  Baseline baseline = Baseline::kSameCalls;
  bool inFolder = false;
  if (limit) {
    // "-in-folder": the same steps, relative to their folder.
    std::string mode = args.mode.empty() ? "rename-over" : args.mode;
    const std::string suffix = "-in-folder";
    // The strict comparison leaves a mode that is nothing but the suffix to be refused below. For
    // "deletes-in-folder", 17 characters less 10 puts the compare at 7, and the erase leaves
    // "deletes".
    if (mode.size() > suffix.size() &&
        mode.compare(mode.size() - suffix.size(), suffix.size(), suffix) == 0) {
      inFolder = true;
      mode.erase(mode.size() - suffix.size());
    }
    // A commit's limit only deletes, whatever the form of its renames.
    if (mode == "rename-over" || mode == "deletes") {
      baseline = Baseline::kLimitRenameOver;
    } else if (mode == "delete-rename") {
      baseline = Baseline::kLimitDeleteRename;
    } else {
      Fail("unknown --mode " + args.mode);
    }
  }
  // Several jobs: the same steps, split by folder over that many threads.
  const int jobs = limit ? args.jobs : 1;
  if (jobs < 1) Fail("--jobs: the limit needs a number of workers, 1 or more");
  const TreeLayout layout(args.shape);
  StepList steps = BuildSteps(layout, operation, baseline);
  // With several jobs Run walks the groups and not the flat list, so without this call it would
  // make no steps.
  if (jobs > 1) steps.GroupByFolder(args.inTurn);
  const auto start = std::chrono::steady_clock::now();
  const long calls = steps.Run(inFolder, jobs);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  PrintResult({{"ms", took.count()},
               {"rss_kib", static_cast<double>(PeakRssKiB())},
               {"calls", static_cast<double>(calls)},
               {"jobs", static_cast<double>(jobs)}});
  return 0;
}

}  // namespace kovbench
