// kovinst verify-payload and install-sp give one answer for one payload:
// they read its files through one reader, which follows no link out of the
// payload's files folder.
#include <unistd.h>

#include <filesystem>

#include "ToolTest.h"

namespace kovtest {
namespace {

class VerifyPayloadPosixTest : public ToolTest {};

TEST_F(VerifyPayloadPosixTest, AFilesFolderLinkedOutOfThePayloadIsRefusedByBoth) {
  MakeDemo();
  ASSERT_EQ(OnDemo({"commit"}).exit_status, 0);
  ASSERT_EQ(OnDemo({"remove-hotfix"}).exit_status, 0);
  const std::string payload = DemoPath("SP4");
  // The very files, outside the payload, reached through a link.
  std::filesystem::rename(DemoPath("SP4/files/win"), tree_.Path("outside"));
  ASSERT_EQ(::symlink(tree_.Path("outside").c_str(), DemoPath("SP4/files/win").c_str()), 0);
  const char* finding = "win/bin/DesignCore.dll: its folder lies out of the payload through a link";

  const ProcessResult verified = Kovinst({"verify-payload", payload});
  ExpectCleanRun(verified, "verify-payload");
  EXPECT_EQ(verified.exit_status, 1) << verified.out;
  EXPECT_TRUE(Contains(verified.out, finding)) << verified.out;

  const Files before = DemoFiles();
  const ProcessResult installed = OnDemo({"--json", "install-sp", "--allow-unsigned", payload});
  EXPECT_EQ(Json(installed)["result"], -25) << installed.out;
  EXPECT_TRUE(Contains(installed.out, finding)) << installed.out;
  EXPECT_EQ(DemoFiles(), before);
}

}  // namespace
}  // namespace kovtest
