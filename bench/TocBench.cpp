// Times the table-of-contents library on a large PRESENT file (200,000 items
// by default, or the count given as the first argument): reading its lines
// alone, then loading, writing, asking and removing. Prints the best of
// several rounds. Not a test: run it by hand on a quiet machine.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "KOVFileSystem.h"
#include "KOVINSToc.h"
#include "TempTree.h"
#include "TreeLayout.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int items = argc > 1 ? std::atoi(argv[1]) : 200000;
  const int products = items / 4;
  kovbench::TreeShape shape;
  shape.kind = kovbench::TreeKind::kPresent;
  shape.items = items;
  // A GA table of products and three SP tables with a package for each.
  const std::string text = kovbench::TreeLayout(shape).PresentText(false);
  kovtest::TempTree tree;
  tree.Write("PRESENT", text);
  const std::string path = tree.Path("PRESENT");

  enum { kLines, kLoad, kWrite, kLookUp, kRemove, kCount };
  double best[kCount];
  std::fill(best, best + kCount, 1e300);
  bool sameBytes = true;
  for (int round = 0; round < 10; ++round) {
    double took[kCount];
    auto start = Clock::now();
    std::string content;
    KOVReadWholeFile(path.c_str(), &content);
    std::istringstream in(content);
    std::size_t characters = 0;
    for (std::string line; std::getline(in, line);) characters += line.size();
    took[kLines] = Since(start);

    start = Clock::now();
    KOVINSInstToc toc(path.c_str());
    took[kLoad] = Since(start);

    start = Clock::now();
    std::ostringstream out;
    out << toc;
    took[kWrite] = Since(start);
    sameBytes = sameBytes && out.str() == text;

    start = Clock::now();
    int found = 0;
    for (int i = 0; i < products; ++i) {
      found += toc.IsInstalled(("Product" + std::to_string(i) + ".SP2").c_str(), 0);
    }
    took[kLookUp] = Since(start);

    start = Clock::now();
    for (int i = 0; i < products; ++i)
      toc.Remove(("Product" + std::to_string(i) + ".SP3").c_str(), 0);
    took[kRemove] = Since(start);
    if (found != products || toc.GetSPKLevel(1) != 2 || characters == 0) {
      std::fprintf(stderr, "unexpected answers\n");
      return 1;
    }
    for (int k = 0; k < kCount; ++k) best[k] = std::min(best[k], took[k]);
  }
  std::printf("%d items, %zu bytes, best of 10 rounds:\n", items, text.size());
  std::printf("  read the file and its lines  %8.1f ms\n", best[kLines]);
  std::printf("  load the table from the file %8.1f ms\n", best[kLoad]);
  std::printf("  write it back                %8.1f ms (%s)\n", best[kWrite],
              sameBytes ? "same bytes" : "BYTES DIFFER");
  std::printf("  %d look-ups              %8.1f ms\n", products, best[kLookUp]);
  std::printf("  %d removals              %8.1f ms\n", products, best[kRemove]);
  return sameBytes ? 0 : 1;
}
