// Run by a user who cannot write the installation (as a fleet's unprivileged
// account would be): every command that takes the lock names the real cause,
// the lock, with the hint to run as a user who can write the tree, and
// changes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ToolTest.h"

namespace kovtest {
namespace {

class RightsTest : public ToolTest {
 protected:
  // kovinst on the demo as the user nobody, through setpriv.
  ProcessResult AsNobody(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"--reuid=65534", "--regid=65534",  "--clear-groups", "--",
                                    KOVINST_EXE,     "--install-path", install_path_};
    all.insert(all.end(), args.begin(), args.end());
    ProcessResult result = RunProcess("/usr/bin/setpriv", all);
    result.out = WithLineFeeds(result.out);
    result.err = WithLineFeeds(result.err);
    return result;
  }
};

TEST_F(RightsTest, ALockThatCannotBeTakenForLackOfRightsIsSaidWithTheHint) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to run as another user";
  }
  MakeDemo();
  // The temporary folder is the owner's alone: the other user may look in.
  ASSERT_EQ(chmod(tree_.root().c_str(), 0755), 0);
  const std::string lock = install_path_ + "/control/.kovlock";
  const std::string cause = "the lock " + lock +
                            " cannot be taken: Permission denied; run as a user who can write " +
                            install_path_;
  const std::string payload = DemoPath("SP4");
  struct Case {
    std::vector<std::string> before;  // run as the owner first
    std::vector<std::string> args;
    int result;
  } cases[] = {
      {{}, {"rollback"}, -7},
      {{}, {"commit"}, -4},
      {{}, {"remove-hotfix"}, -9},
      {{"commit"}, {"install-sp", "--allow-unsigned", payload}, -27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    if (!c.before.empty()) {
      ASSERT_EQ(OnDemo(c.before).exit_status, 0);
      ASSERT_EQ(OnDemo({"remove-hotfix"}).exit_status, 0);
    }
    const Files before = DemoFiles();
    std::vector<std::string> json = {"--json"};
    json.insert(json.end(), c.args.begin(), c.args.end());
    const ProcessResult result = AsNobody(json);
    EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
    const nlohmann::json doc = Json(result);
    EXPECT_EQ(doc["result"], c.result);
    EXPECT_EQ(doc["meaning"], cause);
    EXPECT_TRUE(Contains(result.err, cause + " (result " + std::to_string(c.result) + ")"))
        << result.err;
    EXPECT_EQ(DemoFiles(), before);
  }
}

}  // namespace
}  // namespace kovtest
