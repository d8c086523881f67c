// kovbench-insmsg: KOVInsMsg on the shipped catalog, 100,000 calls, with the
// number of times the catalog file was opened for reading (a Google Benchmark
// program). An unchanged catalog is read once, whatever the number of calls.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

#include "KOVFileSystem.h"
#include "KOVInsMsg.h"
#include "KOVSystem.h"

namespace {

// Counts the files opened for reading, and forwards everything.
class CountingFileSystem : public KOVFileSystemWrapper {
 public:
  // Wraps the default file system, not the current one, so counters never stack on an earlier
  // wrapper.
  CountingFileSystem() : KOVFileSystemWrapper(KOVFileSystem::Default()) {}
  int OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) override {
    // Counted before forwarding, so an open that fails is counted as well.
    ++reads;
    return KOVFileSystemWrapper::OpenRead(path, file);
  }
  int Stat(const char* path, KOVFileInfo* info) override {
    ++stats;
    return KOVFileSystemWrapper::Stat(path, info);
  }
  std::atomic<long> reads{0};
  std::atomic<long> stats{0};
};

void Run(benchmark::State& state, const char* key, const char* language) {
  // Language and catalog path are set for each benchmark, since all of them run in one process and
  // share its environment.
  KOVSetEnv("KOVMsgCatalogPath", KOV_CATALOG_SOURCE_DIR);
  KOVSetEnv("KOVLanguage", language);
  CountingFileSystem counting;
  KOVFileSystem* previous = KOVFileSystem::SetCurrent(&counting);
  KOVUnicodeString params[2] = {KOVUnicodeString("/opt/kov/win/control/SPK.list"),
                                KOVUnicodeString("No such file or directory")};
  const KOVUnicodeString defaultText(
      "Error Commit - Cannot open file /opt/kov/win/control/SPK.list : No such file or "
      "directory \n");
  const int count = 2;
  std::size_t characters = 0;
  // The loop alone is timed; the strings and the counting file system are set up before it.
  // Summing the lengths gives DoNotOptimize a value that depends on every call.
  for (auto _ : state) {
    KOVUnicodeString text =
        KOVInsMsg(KOVString("KOVInsData"), KOVString(key), defaultText, params, count);
    characters += static_cast<std::size_t>(text.GetLengthInChar());
  }
  // Put back before `counting` goes out of scope, so that the current file system is never a
  // destroyed object.
  KOVFileSystem::SetCurrent(previous == KOVFileSystem::Default() ? nullptr : previous);
  benchmark::DoNotOptimize(characters);
  state.counters["catalog_reads"] = static_cast<double>(counting.reads.load());
  // An average, unlike the total above: 200,000 stats over 100,000 iterations give 2.
  state.counters["stats_per_call"] =
      static_cast<double>(counting.stats.load()) / static_cast<double>(state.iterations());
}

void BM_KOVInsMsg_English(benchmark::State& state) { Run(state, "Commit.ErrOpenSPK", "en"); }
void BM_KOVInsMsg_French(benchmark::State& state) { Run(state, "Commit.ErrOpenSPK", "fr"); }
void BM_KOVInsMsg_MissingKey(benchmark::State& state) { Run(state, "Commit.NoSuchKey", "en"); }

}  // namespace

// The fixed count keeps the library from choosing its own number of iterations, so the totals of
// the three benchmarks can be compared.
BENCHMARK(BM_KOVInsMsg_English)->Iterations(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KOVInsMsg_French)->Iterations(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KOVInsMsg_MissingKey)->Iterations(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
