// kovbench-tree: writes a benchmark tree, or checks the end state that a
// transaction left in one.
//   kovbench-tree make --root DIR --kind sp --files N --packages P [--threads K]
//   kovbench-tree check-commit|check-rollback|check-removehfx --root DIR ... [--stride S]
#include <chrono>
#include <string>

#include "BenchArgs.h"
#include "TreeGen.h"

using namespace kovbench;

int main(int argc, char** argv) {
  const char* usage =
      "kovbench-tree make|check-commit|check-rollback|check-removehfx --root DIR --kind "
      "sp|hf|present [--files N] [--packages P] [--items T] [--size B] [--threads K] [--stride S]";
  const BenchArgs args = ParseArgs(argc, argv, usage);
  const TreeLayout layout(args.shape);
  const auto start = std::chrono::steady_clock::now();
  if (args.operation == "make") {
    const std::string failure = GenerateTree(layout, args.threads);
    if (!failure.empty()) Fail(failure);
  } else if (args.operation.compare(0, 6, "check-") == 0) {
    const std::string failure =
        CheckEndState(layout, ParseOperation(args.operation.substr(6)), args.stride);
    if (!failure.empty()) Fail("wrong end state: " + failure);
  } else {
    Fail("unknown command " + args.operation);
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  PrintResult({{"ms", took.count()}});
  return 0;
}
