// kovbench-init: Init on a tree whose PRESENT holds T items, against a plain
// line-by-line read of the same PRESENT, alternating in one process. Prints
// the median of each over the rounds.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "KOVInsData.h"
#include "KOVSystem.h"

using namespace kovbench;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What a program that only wants the lines does: std::getline on a stream.
long ReadLines(const std::string& path) {
  std::ifstream in(path);
  long characters = 0;
  for (std::string line; std::getline(in, line);) characters += static_cast<long>(line.size());
  return characters;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "kovbench-init run --root DIR --kind present --items T [--rounds R]";
  const BenchArgs args = ParseArgs(argc, argv, usage);
  const TreeLayout layout(args.shape);
  const std::string present = layout.Control("PRESENT");
  KOVSetEnv("KOVInstallPath", layout.Install().c_str());

  std::vector<double> inits, reads;
  for (int round = 0; round < std::max(1, args.rounds); ++round) {
    auto start = Clock::now();
    if (ReadLines(present) <= 0) Fail("cannot read " + present);
    reads.push_back(Since(start));

    KOVInsData data;
    KOVUnicodeString message;
    start = Clock::now();
    const int result = data.Init(&message);
    inits.push_back(Since(start));
    if (result != 0) {
      Fail("Init returned " + std::to_string(result) + ": " + message.CastToCharPtr());
    }
    if (data.GetNbToc() != 4) Fail("Init loaded " + std::to_string(data.GetNbToc()) + " tables");
  }
  PrintResult({{"ms", Median(inits)},
               {"line_ms", Median(reads)},
               {"rss_kib", static_cast<double>(PeakRssKiB())}});
  return 0;
}
