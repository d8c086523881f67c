// The platform's folder held open beneath a base: its steps answer and end
// as the path calls on the same entries do, its types and other names are
// those of its entries, and once its folder is moved away and another put at
// its name, nothing in the planted folder is ever touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BeneathFileCalls.h"
#include "KOVFileSystem.h"
#include "KOVSystem.h"
#include "TempTree.h"

namespace kovtest {
namespace {

KOVFileSystem* platform() { return KOVFileSystem::Default(); }

bool WindowsRules() { return KOVPathSeparator == '\\'; }

std::unique_ptr<KOVBeneathFolder> Hold(const TempTree& tree, const std::string& relative,
                                       int* error) {
  std::unique_ptr<KOVBeneathFolder> folder;
  *error = KOVOpenFolderBeneath(platform(), tree.root().c_str(), relative.c_str(), &folder);
  return folder;
}

// name -> type, sorted, for comparing whole answers.
std::vector<std::pair<std::string, KOVEntryType>> Others(KOVBeneathFolder* folder, int* error) {
  std::vector<std::pair<std::string, KOVEntryType>> others;
  *error = folder->ListOthers(&others);
  std::sort(others.begin(), others.end());
  return others;
}

TEST(BeneathFolderTest, StepsAsThePathCallsDoAndTellsItsEntries) {
  struct Case {
    char call;  // 'n' rename, 'r' remove, 'a' reset attributes
    const char* from;
    const char* to;
  } cases[] = {{'n', "a", "c"},  {'n', "c", "b"},      {'n', "missing", "d"},
               {'a', "b", ""},   {'r', "b", ""},       {'r', "b", ""},
               {'r', "sub", ""}, {'a', "missing", ""}, {'n', "sub", "sub2"},
               {'r', "", ""},    {'n', "a", ""},       {'r', "caf\xC3\xA9", ""}};
  TempTree held, byPath;
  for (TempTree* tree : {&held, &byPath}) {
    tree->Write("dir/a", "A");
    tree->Write("dir/b", "B");
    tree->Write("dir/caf\xC3\xA9", "C");
    tree->MakeFolder("dir/sub");
  }
  int error = -1;
  std::unique_ptr<KOVBeneathFolder> folder = Hold(held, "dir", &error);
  ASSERT_EQ(0, error);
  for (const Case& c : cases) {
    const std::string from = byPath.Path(std::string("dir/") + c.from);
    const std::string to = byPath.Path(std::string("dir/") + c.to);
    int expected = 0, got = 0;
    switch (c.call) {
      case 'n':
        expected = platform()->Rename(from.c_str(), to.c_str());
        got = folder->Rename(c.from, c.to);
        break;
      case 'r':
        expected = platform()->Remove(from.c_str());
        got = folder->Remove(c.from);
        break;
      default:
        expected = platform()->ResetAttributes(from.c_str());
        got = folder->ResetAttributes(c.from);
    }
    // An empty name is no entry's: refused, as its path (the folder's) is.
    if (*c.from && (c.call != 'n' || *c.to)) {
      EXPECT_EQ(expected, got) << c.call << " " << c.from << " " << c.to;
    } else {
      EXPECT_NE(0, expected) << c.call << " " << c.from;
      EXPECT_NE(0, got) << c.call << " " << c.from;
    }
    EXPECT_EQ(byPath.Snapshot(), held.Snapshot()) << c.call << " " << c.from;
  }

  held.Write("dir/file", "F");
  struct TypeCase {
    const char* name;
    KOVEntryType type;
  } types[] = {{"file", KOVEntryType::kFile},
               {"sub2", KOVEntryType::kFolder},
               {"missing", KOVEntryType::kMissing},
               {"b", KOVEntryType::kMissing}};
  for (const TypeCase& c : types) {
    KOVEntryType type = KOVEntryType::kOther;
    EXPECT_EQ(0, folder->Type(c.name, &type)) << c.name;
    EXPECT_EQ(c.type, type) << c.name;
  }
  EXPECT_EQ((std::vector<std::pair<std::string, KOVEntryType>>{{"sub2", KOVEntryType::kFolder}}),
            Others(folder.get(), &error));
  EXPECT_EQ(0, error);

  // Two spellings of one folder are one folder; another is another.
  std::uint64_t id[2], again[2], other[2];
  ASSERT_EQ(0, folder->Identity(&id[0], &id[1]));
  std::unique_ptr<KOVBeneathFolder> spelled = Hold(held, "." + Sep() + "dir" + Sep() + ".", &error);
  ASSERT_EQ(0, error);
  ASSERT_EQ(0, spelled->Identity(&again[0], &again[1]));
  std::unique_ptr<KOVBeneathFolder> sub = Hold(held, "dir" + Sep() + "sub2", &error);
  ASSERT_EQ(0, error);
  ASSERT_EQ(0, sub->Identity(&other[0], &other[1]));
  EXPECT_TRUE(id[0] == again[0] && id[1] == again[1]);
  EXPECT_FALSE(id[0] == other[0] && id[1] == other[1]);
}

TEST(BeneathFolderTest, OnlyAFolderBelowTheBaseIsHeld) {
  TempTree tree;
  tree.Write("base/dir/a", "A");
  tree.Write("base/file", "F");
  tree.MakeFolder("outside");
  TempTree base(tree.Path("base"));
  struct Case {
    std::string relative;
    int error;
  } cases[] = {
      {"dir", 0},
      {".", 0},
      {"missing", ENOENT},
      {"file", ENOTDIR},
      {".." + Sep() + "outside", EXDEV},
  };
  for (const Case& c : cases) {
    int error = -1;
    std::unique_ptr<KOVBeneathFolder> folder = Hold(base, c.relative, &error);
    EXPECT_EQ(c.error, error) << c.relative;
    EXPECT_EQ(c.error == 0, folder != nullptr) << c.relative;
  }
}

// The held folder is moved away and another folder, with entries of the same
// names, is put at its name (as a junction could be). Each step acts in the
// held folder (POSIX, whose descriptor follows the folder) or is refused
// (Windows, EXDEV): never in the planted one. A listing never tells the
// planted folder's names.
TEST(BeneathFolderTest, AFolderSwappedMidRunIsNeverSteppedIn) {
  struct Case {
    char call;  // 'n' rename, 'r' remove, 'a' reset attributes
    const char* from;
    const char* to;
  } cases[] = {{'r', "a", ""}, {'n', "b", "c"}, {'a', "b", ""}};
  for (const Case& c : cases) {
    TempTree tree;
    tree.Write("dir/a", "held");
    tree.Write("dir/b", "held");
    int error = -1;
    std::unique_ptr<KOVBeneathFolder> folder = Hold(tree, "dir", &error);
    ASSERT_EQ(0, error) << c.call;
    ASSERT_EQ(0, platform()->Rename(tree.Path("dir").c_str(), tree.Path("away").c_str()));
    tree.Write("dir/a", "planted");
    tree.Write("dir/b", "planted");
    tree.MakeFolder("dir/planted");
    const std::vector<std::string> planted = {"dir/a=planted", "dir/b=planted"};

    const int step = c.call == 'n'   ? folder->Rename(c.from, c.to)
                     : c.call == 'r' ? folder->Remove(c.from)
                                     : folder->ResetAttributes(c.from);
    std::vector<std::string> now = tree.Snapshot();
    std::vector<std::string> inPlanted;
    for (const std::string& entry : now) {
      if (entry.compare(0, 4, "dir/") == 0) inPlanted.push_back(entry);
    }
    EXPECT_EQ(planted, inPlanted) << c.call;
    EXPECT_EQ(WindowsRules() ? EXDEV : 0, step) << c.call;

    const std::vector<std::pair<std::string, KOVEntryType>> others = Others(folder.get(), &error);
    for (const auto& other : others) EXPECT_NE("planted", other.first) << c.call;
    EXPECT_TRUE(error == 0 || error == ENOSYS) << c.call << " " << error;
  }
}

// Several threads step at once, each in its own folder held beneath one base,
// and read folders meanwhile: each folder ends as its own steps leave it.
// The read-only flag of `name` in `folder` as a reading of the folder tells it.
bool ReadOnlyIn(const TempTree& tree, const std::string& folder, const std::string& name) {
  std::vector<KOVFolderEntry> entries;
  EXPECT_EQ(0, KOVReadFolder(platform(), tree.Path(folder).c_str(), &entries));
  for (const KOVFolderEntry& entry : entries) {
    if (entry.name == name) return entry.read_only;
  }
  ADD_FAILURE() << name << " is not in " << folder;
  return false;
}

// Files created, read and flagged relative to the held folder: a new file
// only where the name is free, a folder neither read nor flagged.
TEST(BeneathFolderTest, CreatesReadsAndFlagsOnlyItsOwnFiles) {
  TempTree tree;
  tree.Write("dir/file", "old");
  tree.MakeFolder("dir/sub");
  int error = -1;
  std::unique_ptr<KOVBeneathFolder> folder = Hold(tree, "dir", &error);
  ASSERT_EQ(0, error);
  ExpectFileCalls(folder.get(),
                  {
                      {"new", 0, 0, 0},
                      {"file", EEXIST, 0, 0},
                      {"sub", EEXIST, EISDIR, EISDIR},
                      {"", EINVAL, EINVAL, EINVAL},
                      {"sub/inner", EINVAL, EINVAL, EINVAL},
                  },
                  [&tree](const char* name, bool read_only) {
                    return ReadOnlyIn(tree, "dir", name) == read_only;
                  });
  EXPECT_EQ("new", tree.Read("dir/new"));
  EXPECT_EQ("old", tree.Read("dir/file"));
  EXPECT_FALSE(tree.Exists("dir/sub/inner"));
}

TEST(BeneathFolderTest, SeveralThreadsStepAtOnceEachInItsOwnFolder) {
  const int kThreads = 8, kFiles = 40;
  TempTree tree;
  for (int t = 0; t < kThreads; ++t) {
    for (int f = 0; f < kFiles; ++f) {
      tree.Write("t" + std::to_string(t) + "/f" + std::to_string(f), std::to_string(f));
    }
  }
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      int error = -1;
      std::unique_ptr<KOVBeneathFolder> folder = Hold(tree, "t" + std::to_string(t), &error);
      if (!folder) {
        ++failures[t];
        return;
      }
      for (int f = 0; f < kFiles; ++f) {
        const std::string from = "f" + std::to_string(f), to = "g" + std::to_string(f);
        failures[t] += folder->Rename(from.c_str(), to.c_str()) != 0;
        if (f % 2 == 1) failures[t] += folder->Remove(to.c_str()) != 0;
      }
      std::vector<KOVFolderEntry> entries;
      failures[t] +=
          KOVReadFolder(platform(), tree.Path("t" + std::to_string(t)).c_str(), &entries) != 0 ||
          entries.size() != kFiles / 2;
      std::vector<std::pair<std::string, KOVEntryType>> others;
      failures[t] += folder->ListOthers(&others) != 0 || !others.empty();
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(0, failures[t]) << t;
    for (int f = 0; f < kFiles; f += 2) {
      expected.push_back("t" + std::to_string(t) + "/g" + std::to_string(f) + "=" +
                         std::to_string(f));
    }
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, tree.Snapshot());
}

}  // namespace
}  // namespace kovtest
