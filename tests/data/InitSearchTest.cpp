// The search of KOVInstallPath: which entry becomes the installation folder,
// which probes are made on the way, and the folders derived from the entry.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "DataFixtures.h"
#include "KOVInsData.h"
#include "KOVSystem.h"

namespace kovtest {
namespace {

const std::string kPresent = PresentText();

std::string Probe(const std::string& entry) {
  return entry + Sep() + "control" + Sep() + "PRESENT";
}

// The PRESENT files whose existence was asked (the catalog's are not).
std::vector<std::string> PresentProbes(const RecordingFileSystem& fs) {
  std::vector<std::string> probes;
  const std::string tail = Probe("");
  for (const std::string& path : fs.exists) {
    if (path.size() >= tail.size() &&
        path.compare(path.size() - tail.size(), tail.size(), tail) == 0) {
      probes.push_back(path);
    }
  }
  return probes;
}

// Replaces {A}, {B} (folders with a PRESENT) and {N} (a folder without).
std::string Expand(std::string text, const TempTree& tree) {
  const std::pair<const char*, std::string> names[] = {
      {"{A}", tree.Path("a")}, {"{B}", tree.Path("b")}, {"{N}", tree.Path("n")}};
  for (const auto& name : names) {
    for (std::size_t at; (at = text.find(name.first)) != std::string::npos;) {
      text.replace(at, 3, name.second);
    }
  }
  return text;
}

TEST(InitSearch, FirstEntryFromTheLeftWithPresentWins) {
  struct Case {
    const char* value;
    const char* found;  // the installation folder; null: no entry holds PRESENT
    std::vector<const char*> probed;
  } cases[] = {
      {"{N};{A}", "{A}", {"{N}", "{A}"}},
      {"{A};{B}", "{A}", {"{A}"}},
      {"{B};{A}", "{B}", {"{B}"}},
      {"{N};{B};", "{B}", {"{N}", "{B}"}},
      {"{A};", "{A}", {"{A}"}},
      {";{A}", "{A}", {"", "{A}"}},
      {"{N};;{A}", "{A}", {"{N}", "", "{A}"}},
      {"{N}", nullptr, {"{N}"}},
      {"{N};", nullptr, {"{N}"}},
      {";;", nullptr, {"", ""}},
      {" {A}", nullptr, {" {A}"}},  // no blank is trimmed
      {"{A} ;{B}", "{B}", {"{A} ", "{B}"}},
  };
  InstallFixture fixture;
  fixture.tree().Write("a/control/PRESENT", kPresent);
  fixture.tree().Write("b/control/PRESENT", kPresent);
  fixture.tree().MakeFolder("n/control");
  ASSERT_NE(KOVFileAccess(Probe("").c_str(), 0), 0) << "the root holds a PRESENT file";
  for (const Case& c : cases) {
    const std::string value = Expand(c.value, fixture.tree());
    fixture.PointAt(value);
    KOVInsData data;
    KOVUnicodeString message("untouched");
    RecordingFileSystem fs;
    const int result = data.Init(&message);
    std::vector<std::string> probed;
    for (const char* entry : c.probed) probed.push_back(Probe(Expand(entry, fixture.tree())));
    EXPECT_EQ(PresentProbes(fs), probed) << value;
    if (c.found == nullptr) {
      EXPECT_EQ(result, -2) << value;
      EXPECT_EQ(data.GetUnloadDirOS(), nullptr) << value;
    } else {
      EXPECT_EQ(result, 0) << value;
      EXPECT_EQ(Text(data.GetUnloadDirOS()), Expand(c.found, fixture.tree())) << value;
      EXPECT_EQ(Text(message.ConvertToChar()), "untouched") << value;
    }
  }
}

TEST(InitSearch, FoldersComeFromTheEntryAsItStands) {
  InstallFixture fixture;
  fixture.WriteMain(kPresent);
  const std::string main = fixture.Main();
  struct Case {
    std::string entry, unloadDir, present;
  } cases[] = {
      {main, fixture.Root(), main + Sep() + "control" + Sep() + "PRESENT"},
      // A trailing separator stays: the parent is the folder itself, and the
      // PRESENT path holds two separators in a row.
      {main + Sep(), main, main + Sep() + Sep() + "control" + Sep() + "PRESENT"},
  };
  for (const Case& c : cases) {
    fixture.PointAt(c.entry);
    DataProbe data;
    ASSERT_EQ(data.Init(nullptr), 0) << c.entry;
    EXPECT_EQ(Text(data.GetUnloadDirOS()), c.entry);
    EXPECT_EQ(Text(data.GetUnloadDir()), c.unloadDir) << c.entry;
    EXPECT_EQ(Text(data.PresentPath), c.present) << c.entry;
  }
}

TEST(InitSearch, EntryWithoutSeparatorIsItsOwnParent) {
  InstallFixture fixture;
  fixture.WriteMain(kPresent);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::u8path(fixture.Root()));
  fixture.PointAt("win");
  DataProbe data;
  const int result = data.Init(nullptr);
  std::filesystem::current_path(before);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(Text(data.GetUnloadDirOS()), "win");
  EXPECT_EQ(Text(data.GetUnloadDir()), "win");
  EXPECT_EQ(Text(data.PresentPath), "win" + Sep() + "control" + Sep() + "PRESENT");
}

// An entry whose probe path is longer than the platform takes is passed
// over, even when its PRESENT exists; one of the longest it takes is found,
// past the 260 characters of a public buffer.
TEST(InitSearch, ProbePathLimitIsThePlatformsLimit) {
  InstallFixture fixture;
  const std::size_t tail = Probe("").size();  // separator, control, separator, PRESENT
  const std::size_t longest = KOVPathLimit - 1;
  const std::string fits = FolderOfLength(fixture.tree(), longest - tail);
  const std::string tooLong = FolderOfLength(fixture.tree(), longest - tail + 1);
  try {
    fixture.tree().Write(fits + "/control/PRESENT", kPresent);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "the temporary folder holds no path this long: " << e.what();
  }
  // The platform names no file by the longer path; its folders exist.
  fixture.tree().MakeFolder(tooLong);
  fixture.tree().Write("b/control/PRESENT", kPresent);
  ASSERT_EQ(Probe(fixture.tree().Path(fits)).size(), longest);

  struct Case {
    std::string value, found;
    std::size_t probes;
  } cases[] = {
      {fixture.tree().Path(fits), fixture.tree().Path(fits), 1},
      {fixture.tree().Path(tooLong) + ";" + fixture.tree().Path("b"), fixture.tree().Path("b"), 1},
      {fixture.tree().Path(tooLong), "(null)", 0},
  };
  for (const Case& c : cases) {
    fixture.PointAt(c.value);
    KOVInsData data;
    RecordingFileSystem fs;
    const int result = data.Init(nullptr);
    EXPECT_EQ(result, c.found == "(null)" ? -2 : 0) << c.value;
    EXPECT_EQ(Text(data.GetUnloadDirOS()), c.found) << c.value;
    // The long entry is never probed, neither whole nor cut.
    EXPECT_EQ(PresentProbes(fs).size(), c.probes) << c.value;
  }
}

}  // namespace
}  // namespace kovtest
