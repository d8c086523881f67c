#include "BaselineMain.h"

#include <chrono>

#include "BaselineSteps.h"
#include "BenchArgs.h"

namespace kovbench {

int BaselineMain(int argc, char** argv, bool limit) {
  const char* usage = limit ? "kovbench-limit commit|rollback|removehfx --root DIR --kind sp|hf "
                              "--files N --packages P [--size B] [--mode rename-over|delete-rename]"
                            : "kovbench-samecalls commit|rollback|removehfx --root DIR --kind "
                              "sp|hf --files N --packages P [--size B]";
  const BenchArgs args = ParseArgs(argc, argv, usage);
  const Operation operation = ParseOperation(args.operation);
  Baseline baseline = Baseline::kSameCalls;
  if (limit) {
    if (args.mode.empty() || args.mode == "rename-over") {
      baseline = Baseline::kLimitRenameOver;
    } else if (args.mode == "delete-rename") {
      baseline = Baseline::kLimitDeleteRename;
    } else {
      Fail("unknown --mode " + args.mode);
    }
  }
  const TreeLayout layout(args.shape);
  const StepList steps = BuildSteps(layout, operation, baseline);
  const auto start = std::chrono::steady_clock::now();
  const long calls = steps.Run();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  PrintResult({{"ms", took.count()},
               {"rss_kib", static_cast<double>(PeakRssKiB())},
               {"calls", static_cast<double>(calls)}});
  return 0;
}

}  // namespace kovbench
