// CheckFiles where the tree holds what only POSIX makes easily: a FIFO in a
// file's place (never opened, so the check never blocks) and links in place
// of a file or a folder (never followed out of the tree).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "KOVInsData.h"
#include "PayloadInstaller.h"
#include "TempTree.h"

namespace kovtest {
namespace {

namespace fs = std::filesystem;

// The test installs a small tree afresh for each case, replaces the delivered a.dll or its folder
// with something that is not a regular entry, and runs the file check on the result. Seen flattens
// each finding to "kind path reason", so a case states its expectation as one string. The damage
// must come after the installation, which writes the file and its record, and the path variable is
// set before Init.
struct Seen : KOVInsFileFindings {
  std::vector<std::string> findings;
  void OnFinding(const KOVInsFileFinding& f) override {
    findings.push_back(std::to_string(f.kind) + " " + f.path + " " + f.reason);
  }
};

TEST(CheckFilesPosix, SpecialFilesAndLinksAreFindingsAndNeverFollowed) {
  struct Case {
    const char* what;
    void (*plant)(const TempTree& tree);
    std::string finding;
  } cases[] = {
      {"a FIFO where the file was",
       [](const TempTree& tree) {
         fs::remove(fs::u8path(tree.Path("Tree/win/bin/a.dll")));
         // mkfifo fails when the name exists, so the file is removed first. A failed ASSERT in
         // here returns from the lambda only, not from the test.
         ASSERT_EQ(::mkfifo(tree.Path("Tree/win/bin/a.dll").c_str(), 0644), 0);
       },
       "3 win/bin/a.dll a special file"},
      {"a link to a copy of the file",
       [](const TempTree& tree) {
         // The copy has the same bytes, so a check that followed the link would find nothing
         // wrong.
         tree.Write("outside/a.dll", tree.Read("Tree/win/bin/a.dll"));
         fs::remove(fs::u8path(tree.Path("Tree/win/bin/a.dll")));
         fs::create_symlink(tree.Path("outside/a.dll"), tree.Path("Tree/win/bin/a.dll"));
       },
       "3 win/bin/a.dll a symbolic link"},
      {"a link to a copy of the folder",
       [](const TempTree& tree) {
         fs::rename(fs::u8path(tree.Path("Tree/win/bin")), fs::u8path(tree.Path("outside")));
         fs::create_directory_symlink(tree.Path("outside"), tree.Path("Tree/win/bin"));
       },
       "3 win/bin/a.dll win/bin is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    PayloadInstaller installer(tree);
    installer.Ga({"DesignCore"});
    installer.ServicePack(1, "SP1", {{"DesignCore.SP1", "DesignCore", {{"win/bin/a.dll", "a"}}}},
                          true);
    c.plant(tree);
    ScopedEnv path("KOVInstallPath", installer.installPath().c_str());
    KOVInsData data;
    ASSERT_EQ(data.Init(nullptr), 0);
    Seen seen;
    data.SetFileFindings(&seen);
    EXPECT_EQ(data.CheckFiles(10), 2);
    // The whole list is compared, so a second finding for the same damage fails the case too.
    EXPECT_EQ(seen.findings, std::vector<std::string>{c.finding});
  }
}

}  // namespace
}  // namespace kovtest
