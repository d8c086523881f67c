// A file that cannot be changed (immutable, as root can make one): kovinst
// names it with the system's reason, exits 1 with a line that says what to
// do, and keeps the service pack pending; once the cause is gone, the same
// command finishes.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>

#include "FileFlags.h"
#include "ToolTest.h"

namespace kovtest {
namespace {

const std::string kWin = "Product/win/";

class StepFailureToolTest : public ToolTest {
 protected:
  void SetUp() override {
    MakeDemo();
    before_ = DemoFiles();
  }
  void TearDown() override {
    SetImmutable(tree_.Path(dll_), false);
    SetImmutable(tree_.Path("demo/" + kWin + "templates/A4.dwt"), false);
  }

  const std::string dll_ = "demo/" + kWin + "bin/DesignCore.dll";
  Files before_;
};

TEST_F(StepFailureToolTest, AFileThatCannotBeChangedIsNamedAndTheSameCommandFinishes) {
  if (const int error = SetImmutable(tree_.Path(dll_), true)) {
    GTEST_SKIP() << "the immutable flag cannot be set here: " << std::strerror(error);
  }
  const ProcessResult result = OnDemo({"rollback"});
  EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GE(lines.size(), 2u) << result.out;
  EXPECT_TRUE(Contains(result.out, "Warning Rollback - File ")) << result.out;
  EXPECT_TRUE(Contains(result.out, "DesignCore.dll could not be changed: ")) << result.out;
  EXPECT_EQ(lines[lines.size() - 2],
            "Result: -13 (some file steps failed, and what a rerun needs is kept)");
  EXPECT_EQ(lines.back(),
            "Remove the cause of each failed step above (a file in use, read-only or without "
            "permission), then run kovinst rollback again: it finishes the job.");
  EXPECT_TRUE(Contains(result.err, "(result -13)")) << result.err;
  Files after = DemoFiles();
  EXPECT_EQ(after.count(kWin + "control/SPK.list"), 1u);
  EXPECT_EQ(after.at(kWin + "bin/DesignCore.dll.beforeSPK"),
            before_.at(kWin + "bin/DesignCore.dll.beforeSPK"));

  ASSERT_EQ(SetImmutable(tree_.Path(dll_), false), 0);
  const ProcessResult again = OnDemo({"rollback"});
  EXPECT_EQ(again.exit_status, 0) << again.out << again.err;
  after = DemoFiles();
  EXPECT_EQ(after.count(kWin + "control/SPK.list"), 0u);
  EXPECT_EQ(after.at(kWin + "bin/DesignCore.dll"),
            before_.at(kWin + "bin/DesignCore.dll.beforeSPK"));
}

// Each file's permissions below `folder`, by path.
std::map<std::string, unsigned> Modes(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, unsigned> modes;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    modes[entry.path().string()] = static_cast<unsigned>(entry.symlink_status().permissions());
  }
  return modes;
}

// An install stopped by a target that cannot be changed, its payload gone
// since: the dry run of the rollback says it would back the install out and
// lists the changes without making them; the rollback, the target still
// immutable, puts the tree back as before the install (files, modes, no
// staged copy) and says so.
TEST_F(StepFailureToolTest, AnInterruptedInstallIsBackedOutAroundAnImmutableTarget) {
  ASSERT_EQ(OnDemo({"commit"}).exit_status, 0);
  ASSERT_EQ(OnDemo({"remove-hotfix"}).exit_status, 0);
  const std::string target = "demo/" + kWin + "templates/A4.dwt";
  const Files start = DemoFiles();
  const std::map<std::string, unsigned> modes = Modes(tree_.Path("demo/Product"));
  if (const int error = SetImmutable(tree_.Path(target), true)) {
    GTEST_SKIP() << "the immutable flag cannot be set here: " << std::strerror(error);
  }
  const ProcessResult install = OnDemo({"install-sp", "--allow-unsigned", DemoPath("SP4")});
  ASSERT_EQ(install.exit_status, 1) << install.out << install.err;
  ASSERT_EQ(DemoFiles().count(kWin + "templates/A4.dwt.Temp"), 1u);
  std::filesystem::remove_all(tree_.Path("demo/SP4"));
  Files before = start;
  for (auto it = before.begin(); it != before.end();) {
    it = it->first.compare(0, 4, "SP4/") == 0 ? before.erase(it) : std::next(it);
  }

  const Files interrupted = DemoFiles();
  const ProcessResult dry = OnDemo({"--json", "--dry-run", "rollback"});
  EXPECT_EQ(dry.exit_status, 0) << dry.out << dry.err;
  const nlohmann::json preview = Json(dry);
  EXPECT_EQ(preview["result"], 0);
  EXPECT_EQ(preview["backed_out"], true);
  EXPECT_EQ(preview["meaning"], "the interrupted install would be backed out");
  EXPECT_TRUE(Contains(preview["changes"].dump(), "A4.dwt.Temp")) << preview.dump();
  EXPECT_EQ(DemoFiles(), interrupted);

  const ProcessResult real = OnDemo({"rollback"});
  EXPECT_EQ(real.exit_status, 0) << real.out << real.err;
  EXPECT_TRUE(Contains(real.out, "the interrupted install is backed out")) << real.out;
  EXPECT_EQ(DemoFiles(), before);
  EXPECT_EQ(Modes(tree_.Path("demo/Product")), modes);
  EXPECT_EQ(OnDemo({"rollback"}).exit_status, 0) << "nothing to do";
}

}  // namespace
}  // namespace kovtest
