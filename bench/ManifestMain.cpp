// kovbench-manifest: one checking pass over a manifest of N file paths (the
// reader's checks over the whole list of paths included), timed.
//
//   kovbench-manifest ordinary|collision --root DIR --files N
//
// Not timed: DIR/payload.manifest, a service pack of N files. `ordinary`
// lists them in folders of 1,000; `collision` puts one file in a first
// package and the N - 1 others in a second one below a folder whose path
// hashes like that file's under the 64-bit FNV-1a that an earlier path set
// used (the pair was found by a parallel birthday search), so that a set
// that trusts that hash, or a reader that looks again at earlier lines where
// hashes meet, pays for each of them. Prints {"ms": ..., "rss_kib": ...}.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "BenchArgs.h"
#include "KOVInsPayload.h"

using namespace kovbench;

namespace {

// Two paths whose FNV-1a hashes, spread by the SplitMix64 finaliser, agree
// in their low 63 bits.
constexpr char kCollidingFile[] = "win/data/5d959bed87624e6e";
constexpr char kCollidingFolder[] = "win/data/345bf4417eae6406";

std::string FileLine(const std::string& path) {
  return "file " + path + " 0 " + std::string(64, 'e') + " rw\n";
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "kovbench-manifest ordinary|collision --root DIR --files N";
  if (argc != 6 || std::strcmp(argv[2], "--root") != 0 || std::strcmp(argv[4], "--files") != 0) {
    Fail(usage);
  }
  const std::string kind = argv[1];
  const std::string manifest = std::string(argv[3]) + "/" KOVINS_PAYLOAD_MANIFEST;
  const long files = std::atol(argv[5]);
  if ((kind != "ordinary" && kind != "collision") || files < 2) Fail(usage);
  {
    std::ofstream out(manifest, std::ios::binary);
    out << "KOVINS-PAYLOAD 1\ntarget main win\nsp 2 SP2\n";
    if (kind == "ordinary") {
      // Folders and files numbered from 10,000,000 up: their byte order is their order.
      out << "package Core.SP2 Core\n";
      for (long i = 0; i < files; ++i) {
        out << FileLine("win/data/d" + std::to_string(10000000 + i / 1000) + "/f" +
                        std::to_string(10000000 + i) + ".dat");
      }
    } else {
      out << "package Core.SP2 Core\n" << FileLine(kCollidingFile) << "package Extra.SP2 Extra\n";
      for (long i = 1; i < files; ++i) {
        out << FileLine(std::string(kCollidingFolder) + "/f" + std::to_string(10000000 + i) +
                        ".dat");
      }
    }
    if (!out.flush()) Fail("cannot write " + manifest);
  }
  ResetPeakRss();

  const auto start = std::chrono::steady_clock::now();
  KOVInsManifestReader reader(manifest, true);
  if (reader.Start() != 0) Fail("cannot read " + manifest);
  long listed = 0;
  KOVInsManifestReader::Item item;
  while ((item = reader.Next()) == KOVInsManifestReader::kFile) ++listed;
  if (item != KOVInsManifestReader::kEnd || listed != files) {
    Fail("the manifest was refused: line " + std::to_string(reader.error().line) + ": " +
         reader.error().reason);
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  PrintResult({{"ms", took.count()}, {"rss_kib", static_cast<double>(PeakRssKiB())}});
  return 0;
}
