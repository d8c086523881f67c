// kovbench-library: one transaction of the library on a benchmark tree,
// timed: Init first (not timed), then Commit(10), Rollback(10) or RemoveHFX
// with the jobs of --jobs (1 by default; 0 lets the library pick). Fails
// unless the transaction returns 0.
#include <chrono>
#include <string>

#include "BenchArgs.h"
#include "KOVInsData.h"
#include "KOVSystem.h"

using namespace kovbench;

int main(int argc, char** argv) {
  const char* usage =
      "kovbench-library commit|rollback|removehfx --root DIR --kind sp|hf --files N --packages P "
      "[--jobs J]";
  const BenchArgs args = ParseArgs(argc, argv, usage);
  const Operation operation = ParseOperation(args.operation);
  const TreeLayout layout(args.shape);
  KOVSetEnv("KOVInstallPath", layout.Install().c_str());

  KOVInsData data;
  KOVUnicodeString message;
  if (int result = data.Init(&message)) {
    Fail("Init returned " + std::to_string(result) + ": " + message.CastToCharPtr());
  }
  if (operation == Operation::kRemoveHotFix) {
    char* name = nullptr;
    data.GetHFXLevel(name);
  }
  data.InitDataMsg();
  const int jobs = data.SetJobs(args.jobs);

  const auto start = std::chrono::steady_clock::now();
  int result = 0;
  switch (operation) {
    case Operation::kCommit:
      result = data.Commit(10);
      break;
    case Operation::kRollback:
      result = data.Rollback(10);
      break;
    case Operation::kRemoveHotFix:
      result = data.RemoveHFX();
      break;
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (result != 0) {
    char* text = nullptr;
    data.GetDataMsg(text);
    std::string shown = text ? text : "";
    delete[] text;
    Fail(args.operation + " returned " + std::to_string(result) + ": " + shown);
  }
  PrintResult({{"ms", took.count()},
               {"rss_kib", static_cast<double>(PeakRssKiB())},
               {"jobs", static_cast<double>(jobs)}});
  return 0;
}
