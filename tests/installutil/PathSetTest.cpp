#include "PathSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using payloadtext::PathSet;

// Hashes that make names meet: all of them, or all below one folder.
std::uint64_t Same(const std::uint64_t*, std::uint32_t, std::string_view) { return 7; }
std::uint64_t ByParent(const std::uint64_t*, std::uint32_t parent, std::string_view) {
  return parent;
}
std::uint64_t ByLength(const std::uint64_t*, std::uint32_t, std::string_view step) {
  return step.size();
}

// Each path in turn, with what the set answers (and, for a file that stands
// where a folder must, the length of that file's path): the same under the
// keyed hash and under hashes where every name meets others, so that only
// the names' bytes tell them apart.
TEST(PathSetTest, TellsNamesApartByTheirBytesWhateverTheirHashes) {
  struct Step {
    std::string path;
    PathSet::Found found;
    std::size_t at;
  };
  const std::vector<Step> steps = {
      {"win/bin/a.dll", PathSet::kAdded, 0},
      {"win/bin/b.dll", PathSet::kAdded, 0},
      {"win/bin2/a.dll", PathSet::kAdded, 0},
      {"win/bin/a.dll", PathSet::kTwice, 0},
      {"win/bin", PathSet::kIsFolder, 0},
      {"win", PathSet::kIsFolder, 0},
      {"win/bin/a.dll/x", PathSet::kFileAsFolder, 13},
      {"win/bin/a.dll/x/y", PathSet::kFileAsFolder, 13},
      {"win/bin/a.dl", PathSet::kAdded, 0},
      {"win/bin/a.dlll", PathSet::kAdded, 0},
      {"win/binb/a.dll", PathSet::kAdded, 0},
      {"win/bi/n/a.dll", PathSet::kAdded, 0},
      {"win/bi/n", PathSet::kIsFolder, 0},
      {"win/bi", PathSet::kIsFolder, 0},
      {"win/bi/n/a.dll", PathSet::kTwice, 0},
      {"x", PathSet::kAdded, 0},
      {"x/y", PathSet::kFileAsFolder, 1},
      {"y/x", PathSet::kAdded, 0},
      {"y/x/z", PathSet::kFileAsFolder, 3},
      {"bin/a.dll", PathSet::kAdded, 0},
      {"win/bin/b.dll", PathSet::kTwice, 0},
  };
  for (PathSet::Hash hash : {PathSet::Hash(nullptr), Same, ByParent, ByLength}) {
    PathSet set(hash);
    for (const Step& s : steps) {
      std::size_t at = 0;
      EXPECT_EQ(set.Add(s.path, &at), s.found) << s.path;
      if (s.found == PathSet::kFileAsFolder) {
        EXPECT_EQ(at, s.at) << s.path;
      }
    }
  }
}

// Enough names for the table to grow many times over and the store to take
// many blocks: a folder's files in turn (each built on the one before),
// names over 255 bytes among them, under the keyed hash and with every name
// of one length on one hash: each found again, none taken for another.
TEST(PathSetTest, GrowsAndKeepsEveryNameUnderOneHash) {
  auto name = [](int i) {
    return "d" + std::to_string(i / 500) + "/" + (i % 3 == 0 ? std::string(300, 'x') : "") + "f" +
           std::to_string(i);
  };
  for (PathSet::Hash hash : {PathSet::Hash(nullptr), ByLength}) {
    PathSet set(hash);
    const int n = hash ? 3000 : 200000;
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) ASSERT_EQ(set.Add(name(i), &at), PathSet::kAdded) << name(i);
    for (int i = 0; i < n; i += 7) {
      ASSERT_EQ(set.Add(name(i), &at), PathSet::kTwice) << name(i);
      ASSERT_EQ(set.Add(name(i) + "/g", &at), PathSet::kFileAsFolder) << name(i);
      ASSERT_EQ(set.Add(name(i) + ".x", &at), PathSet::kAdded) << name(i);
      ASSERT_EQ(set.Add("d" + std::to_string(i / 500 + 1) + "x/" + name(i), &at), PathSet::kAdded);
    }
  }
}

}  // namespace
