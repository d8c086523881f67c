// kovinst --dry-run where the real run fails or waits: a file made
// immutable (as root can), a folder or a lock the caller (another user, by
// setpriv) cannot write, a lock another process holds, and the rerun that
// finishes an interrupted run. The dry run answers what the real run then
// answers (exit status, result, messages) and lists what it changes.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DryRunTest.h"
#include "FileFlags.h"
#include "KOVFileSystem.h"

namespace kovtest {
namespace {

const std::string kWin = "Product/win/";
const uid_t kNobody = 65534;

// What stands in the way of both runs.
enum Condition {
  kNothing,
  kImmutable,  // `at` is flagged immutable
  kOtherUser,  // run as nobody; the tree is nobody's but `at` (0555), or root's when empty
  kLockHeld,   // another process holds the lock for a moment: the real run waits
};

class DryRunPosixTest : public DryRunTest {
 protected:
  void TearDown() override {
    for (const std::string& path : immutable_) SetImmutable(path, false);
  }

  // Gives the demo tree to `uid`, as a tree an unprivileged owner installed.
  void GiveDemo(uid_t uid) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DemoPath(""))) {
      ASSERT_EQ(lchown(entry.path().c_str(), uid, uid), 0) << entry.path();
    }
    ASSERT_EQ(lchown(DemoPath("").c_str(), uid, uid), 0);
  }

  // Sets up `condition` on `at`; false (with the reason) where it cannot be.
  bool Impose(Condition condition, const std::string& at, std::string* why) {
    if (condition == kImmutable) {
      if (const int error = SetImmutable(DemoPath(at), true)) {
        *why = std::string("the immutable flag cannot be set here: ") + std::strerror(error);
        return false;
      }
      immutable_.push_back(DemoPath(at));
    }
    if (condition == kOtherUser) {
      if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        *why = "running as another user needs root and setpriv";
        return false;
      }
      if (chmod(tree_.root().c_str(), 0755) != 0) *why = std::strerror(errno);
      if (!at.empty()) {
        GiveDemo(kNobody);
        if (chmod(DemoPath(at).c_str(), 0555) != 0) *why = std::strerror(errno);
      }
    }
    return why->empty();
  }

  void Lift(Condition condition, const std::string& at) {
    if (condition == kImmutable) {
      EXPECT_EQ(SetImmutable(DemoPath(at), false), 0);
    }
    if (condition == kOtherUser && !at.empty()) {
      EXPECT_EQ(chmod(DemoPath(at).c_str(), 0755), 0);
      GiveDemo(0);
    }
  }

  // How kovinst runs under `condition`.
  Runner RunnerFor(Condition condition) const {
    if (condition == kOtherUser) {
      return [](const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        KOVINST_EXE};
        all.insert(all.end(), args.begin(), args.end());
        return RunProcess("/usr/bin/setpriv", all);
      };
    }
    return [this](const std::vector<std::string>& args) { return Kovinst(args); };
  }

  std::vector<std::string> immutable_;
};

TEST_F(DryRunPosixTest, AnswersWhatTheRealRunAnswersWhereItFailsOrResumes) {
  const std::string sp4 = DemoPath("SP4");
  const std::vector<std::string> install = {"install-sp", "--allow-unsigned", sp4};
  // Prepares the tree beyond its demo state.
  enum Prepare {
    kDemo,
    kSettled,
    kInstallInterrupted,
    kHotFixInterrupted,
    kRollbackInterrupted,
    kNewFolders
  };
  const std::vector<std::string> hot_fix = {"install-hotfix", "--allow-unsigned", DemoPath("hf")};
  struct Case {
    const char* what;
    Prepare prepare;
    std::vector<std::string> command;
    Condition condition;
    std::string at;
  } cases[] = {
      {"rollback, a backup immutable",
       kDemo,
       {"rollback"},
       kImmutable,
       kWin + "bin/DesignCore.dll.beforeSPK"},
      {"commit, a backup immutable",
       kDemo,
       {"commit"},
       kImmutable,
       kWin + "bin/DesignCore.dll.beforeSPK"},
      {"remove-hotfix, its level file immutable",
       kDemo,
       {"remove-hotfix"},
       kImmutable,
       kWin + "LevelHFX.txt"},
      {"rollback, a folder immutable", kDemo, {"rollback"}, kImmutable, kWin + "bin"},
      {"install, a target immutable", kSettled, install, kImmutable, kWin + "templates/A4.dwt"},
      {"install with new folders, their parent immutable",
       kNewFolders,
       {"install-sp", "--allow-unsigned", DemoPath("payload")},
       kImmutable,
       "Product/win"},
      {"rollback resumed", kRollbackInterrupted, {"rollback"}, kNothing, ""},
      {"rollback resumed, the backup still immutable",
       kRollbackInterrupted,
       {"rollback"},
       kImmutable,
       kWin + "bin/DesignCore.dll.beforeSPK"},
      {"install resumed", kInstallInterrupted, install, kNothing, ""},
      {"install resumed, the target still immutable", kInstallInterrupted, install, kImmutable,
       kWin + "templates/A4.dwt"},
      {"install backed out", kInstallInterrupted, {"rollback"}, kNothing, ""},
      {"hot-fix install resumed", kHotFixInterrupted, hot_fix, kNothing, ""},
      {"hot-fix install backed out", kHotFixInterrupted, {"remove-hotfix"}, kNothing, ""},
      {"install backed out, a file it replaced immutable",
       kInstallInterrupted,
       {"rollback"},
       kImmutable,
       kWin + "bin/DesignCore.dll"},
      {"rollback as another user, a folder unwritable",
       kDemo,
       {"rollback"},
       kOtherUser,
       kWin + "bin"},
      {"commit as another user, a folder unwritable", kDemo, {"commit"}, kOtherUser, kWin + "bin"},
      {"install as another user, a folder unwritable", kSettled, install, kOtherUser,
       kWin + "templates"},
      {"rollback as another user, the tree root's", kDemo, {"rollback"}, kOtherUser, ""},
      {"remove-hotfix as another user, the tree root's", kDemo, {"remove-hotfix"}, kOtherUser, ""},
      {"install as another user, the tree root's", kSettled, install, kOtherUser, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    if (c.prepare != kDemo && c.prepare != kRollbackInterrupted) Settle();
    if (c.prepare == kNewFolders) {
      MakePayload(
          "make-sp", "payload", {{"plugins/Render.dll", "render"}},
          {"--level", "4", "--name", "SP4", "--product", "DesignCore", "--product", "Drafting"});
    }
    if (c.prepare == kHotFixInterrupted) {
      MakePayload("make-hotfix", "hf",
                  {{"plugins/hf/Fix.dll", "fix"}, {"bin/DesignCore.dll", "DesignCore of HF3_8"}},
                  {"--level", "8", "--name", "HF3_8", "--product", "DesignCore"});
    }
    if (c.prepare == kRollbackInterrupted || c.prepare == kInstallInterrupted ||
        c.prepare == kHotFixInterrupted) {
      // Interrupted by a file made immutable for the first run.
      const std::string file =
          DemoPath(kWin + (c.prepare == kRollbackInterrupted  ? "bin/DesignCore.dll.beforeSPK"
                           : c.prepare == kInstallInterrupted ? "templates/A4.dwt"
                                                              : "bin/DesignCore.dll"));
      if (const int error = SetImmutable(file, true)) {
        GTEST_SKIP() << "the immutable flag cannot be set here: " << std::strerror(error);
      }
      immutable_.push_back(file);
      const ProcessResult first =
          OnDemo(c.prepare == kRollbackInterrupted  ? std::vector<std::string>{"rollback"}
                 : c.prepare == kInstallInterrupted ? install
                                                    : hot_fix);
      ASSERT_EQ(SetImmutable(file, false), 0);
      ASSERT_EQ(first.exit_status, 1) << first.out;
    }
    std::string why;
    if (!Impose(c.condition, c.at, &why)) {
      std::cout << "[ SKIPPED  ] " << c.what << ": " << why << std::endl;
      continue;
    }
    ExpectTheRealRunsOutcome(c.what, c.command, RunnerFor(c.condition));
    Lift(c.condition, c.at);
  }
}

// Another process holds the lock: the dry run neither waits nor previews a
// tree being changed, but says what the real run would do; the real run
// waits for the holder, then does what a dry run then lists.
TEST_F(DryRunPosixTest, ALockHeldIsSaidWithWhatTheRealRunWouldDo) {
  const std::string lock = DemoPath(kWin + "control/.kovlock");
  // Holds the lock for the real run only, letting it go after a moment.
  const Runner held_for_the_real_run = [this, lock](const std::vector<std::string>& args) {
    if (std::find(args.begin(), args.end(), "--dry-run") != args.end()) return Kovinst(args);
    std::unique_ptr<KOVFileLock> held;
    EXPECT_EQ(KOVFileSystem::Default()->Lock(lock.c_str(), &held), 0);
    std::thread holder([&held] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
      held.reset();
    });
    ProcessResult result = Kovinst(args);
    holder.join();
    return result;
  };
  struct Case {
    const char* what;
    bool settle;
    std::vector<std::string> command;
  } cases[] = {
      {"rollback", false, {"rollback"}},
      {"remove-hotfix", false, {"remove-hotfix"}},
      {"install", true, {"install-sp", "--allow-unsigned", DemoPath("SP4")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    if (c.settle) Settle();
    {
      std::unique_ptr<KOVFileLock> held;
      ASSERT_EQ(KOVFileSystem::Default()->Lock(lock.c_str(), &held), 0);
      const Files before = DemoFiles();  // the holder's lock file among them
      std::vector<std::string> args = {"--dry-run"};
      args.insert(args.end(), c.command.begin(), c.command.end());
      const ProcessResult dry = OnDemo(args);
      EXPECT_EQ(dry.exit_status, 4) << dry.out << dry.err;
      EXPECT_EQ(WithLineFeeds(dry.out),
                "A transaction on " + install_path_ + " is in progress\nDry run: kovinst " +
                    c.command[0] + " would wait for it to end, then work on the tree it leaves; " +
                    "run the dry run again then\n");
      args.insert(args.begin(), "--json");
      const nlohmann::json doc = Json(OnDemo(args));
      EXPECT_EQ(doc["in_progress"], true);
      EXPECT_EQ(doc["changed"], false);
      EXPECT_EQ(doc["result"], nullptr);
      EXPECT_EQ(DemoFiles(), before);
    }
    ExpectTheRealRunsOutcome(c.what, c.command, held_for_the_real_run);
  }
}

}  // namespace
}  // namespace kovtest
