// A file that cannot be changed (immutable, as root can make one): kovinst
// names it with the system's reason, exits 1 with a line that says what to
// do, and keeps the service pack pending; once the cause is gone, the same
// command finishes.
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  void TearDown() override { SetImmutable(tree_.Path(dll_), false); }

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

}  // namespace
}  // namespace kovtest
