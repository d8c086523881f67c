// kovinst make-sp --sign on Windows, where signing is not available: it
// fails with the platform's reason and writes nothing.
#include "Fixtures.h"
#include "ToolTest.h"

namespace kovtest {
namespace {

class SignTest : public ToolTest {};

TEST_F(SignTest, SigningFailsWithThePlatformsReason) {
  tree_.Write("old/win/control/PRESENT", "old");
  tree_.Write("new/win/control/PRESENT", "new");
  tree_.Write("new/win/bin/core.dll", "core 4");
  const ProcessResult result =
      Kovinst({"make-sp", "--from", tree_.Path("old/win"), "--to", tree_.Path("new/win"), "--level",
               "4", "--name", "SP4", "--product", "P", "--sign", FixturePath("vendor.key.pem"),
               tree_.Path("out")});
  ExpectCleanRun(result, "make-sp --sign");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(Contains(result.err, "cannot sign here: signing is available on Linux only"))
      << result.err;
  EXPECT_FALSE(tree_.Exists("out"));
}

}  // namespace
}  // namespace kovtest
