// kovinst commit, rollback, remove-hotfix on the demo tree, and their log.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "ToolTest.h"

namespace kovtest {
namespace {

// Keys of a Files map start with these prefixes; calls on tree_ need "demo/" in front as well.
const std::string kWin = "Product/win/";
const std::string kZeb = "Product/ZEB2/";

// The tree is recorded before any command runs, and that record is the yardstick of the tests: the
// content a rollback must restore is read from the .beforeSPK entries of before_, the content a
// commit must keep from the entries without the suffix.
class TransactionTest : public ToolTest {
 protected:
  void SetUp() override {
    MakeDemo();
    before_ = DemoFiles();
  }
  nlohmann::json Status() const { return Json(OnDemo({"--json", "status"})); }

  Files before_;
};

TEST_F(TransactionTest, RollbackPutsTheServicePackLevelBackFrom3To2) {
  const ProcessResult result = OnDemo({"--json", "rollback"});
  ExpectCleanRun(result, "rollback");
  ASSERT_EQ(result.exit_status, 0) << result.out;
  const nlohmann::json doc = Json(result);
  EXPECT_EQ(doc["result"], 0);
  // No selector was given: 10, the main installation, is what the command reports by default.
  EXPECT_EQ(doc["selector"], 10);
  EXPECT_EQ(doc["service_pack"]["before"]["level"], 3);
  EXPECT_EQ(doc["service_pack"]["after"],
            (nlohmann::json{{"level", 2}, {"last_level", 0}, {"pending", false}}));

  const Files after = DemoFiles();
  for (const char* file :
       {"bin/DesignCore.dll", "bin/Drafting.dll", "resources/DesignCore.res", "templates/A4.dwt"}) {
    // The backup is moved back rather than copied: its old content is under the plain name and the
    // .beforeSPK name is gone. A missing file makes at() throw, which also fails the test.
    EXPECT_EQ(after.at(kWin + file), before_.at(kWin + file + ".beforeSPK")) << file;
    EXPECT_EQ(after.count(kWin + file + ".beforeSPK"), 0u) << file;
  }
  // These must not outlive the pack: a file it delivered, its control files, the list that drives
  // the rollback and the backup of the level file.
  for (const char* gone :
       {"bin/DesignCoreExport.dll", "control/DesignCore.SP3", "control/Drafting.SP3",
        "control/DesignCore.SP3.toc", "control/Drafting.SP3.toc", "control/SPK.list",
        "LevelSPK.txt.beforeSPK"}) {
    EXPECT_EQ(after.count(kWin + gone), 0u) << gone;
  }
  EXPECT_EQ(after.at(kWin + "LevelSPK.txt"), "2\n");
  // The hot fix keeps its own backup of Kernel.dll under the same .beforeSPK suffix, so a rollback
  // that restored files by suffix alone would undo the hot fix too.
  EXPECT_EQ(after.at(kWin + "bin/Kernel.dll"), before_.at(kWin + "bin/Kernel.dll"))
      << "the hot fix stays";
  EXPECT_FALSE(Contains(after.at(kWin + "control/PRESENT"), "SP3"));
  // The SDK has a pending service pack of its own, which a rollback of the main installation must
  // leave as it is, backups included.
  for (const auto& file : before_) {
    if (file.first.rfind(kZeb, 0) == 0) {
      EXPECT_EQ(after.at(file.first), file.second) << file.first;
    }
  }

  EXPECT_EQ(Status()["installation"]["service_pack"]["level"], 2);
  const ProcessResult check = OnDemo({"check", "integrity"});
  EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
  // Repeating the command is no error: with nothing pending it says so and still exits with 0, so
  // a script may run it again.
  const ProcessResult again = OnDemo({"rollback"});
  ExpectCleanRun(again, "a second rollback");
  EXPECT_EQ(again.exit_status, 0) << again.err;
  EXPECT_EQ(again.out,
            "Nothing to roll back: no service pack is pending on " + install_path_ + "\n");
}

TEST_F(TransactionTest, RollbackTextShowsTheStepsAndTheResult) {
  const ProcessResult result = OnDemo({"rollback"});
  ExpectCleanRun(result, "rollback");
  const std::vector<std::string> lines = Lines(result.out);
  // Checked first because front() and back() need a line to refer to.
  ASSERT_GE(lines.size(), 3u) << result.out;
  EXPECT_EQ(lines.front(), "Rolling back service pack 3 of " + install_path_);
  // The right side is a bare 2 because nothing is pending any more and no last level is left to
  // show.
  EXPECT_TRUE(Contains(result.out, "Service pack: 3 (pending, last 2) -> 2\n")) << result.out;
  EXPECT_EQ(lines.back(), "Result: 0 (the service pack is rolled back)");
}

TEST_F(TransactionTest, RollbackThatLeavesAProductBehindAsksForAction) {
  // Without its service pack 2 package, Drafting stays at level 0 once
  // service pack 3 is gone, below the installation's level 2.
  std::string present = before_.at(kWin + "control/PRESENT");
  // The line feed is part of the match, so the whole line goes and no empty one stays behind. If
  // the demo no longer had this line, erase would throw on npos and the test would fail instead of
  // running on an unchanged file.
  const std::string line = "item package Drafting.SP2 Drafting\n";
  present.erase(present.find(line), line.size());
  tree_.Write("demo/" + kWin + "control/PRESENT", present);

  const ProcessResult result = OnDemo({"--json", "rollback"});
  ExpectCleanRun(result, "rollback leaving Drafting behind");
  EXPECT_EQ(result.exit_status, 3);
  const nlohmann::json doc = Json(result);
  // The rollback itself went through, but with result 1 rather than 0, and exit status 3 passes
  // that on. The separate integrity check at the end finds the same state and exits with 3 too.
  EXPECT_EQ(doc["result"], 1);
  EXPECT_FALSE(doc["messages"].empty()) << "the integrity check says what is wrong";
  EXPECT_EQ(OnDemo({"check", "integrity"}).exit_status, 3);
}

// A folder where a listed file of the SDK belongs is never moved: its entry
// is left alone with a warning that says why, the rest of the rollback is
// done, and the exit status asks for someone to look.
TEST_F(TransactionTest, AFolderWhereAFileBelongsIsLeftAloneAndNamed) {
  const std::string header = "demo/" + kZeb + "include/DesignCore.h";
  const std::string sdk_before = before_.at(kZeb + "include/DesignCore.h.beforeSPK");
  std::remove(tree_.Path(header).c_str());
  tree_.Write(header + "/inner.h", "inner");

  const ProcessResult json = OnDemo({"--json", "--dry-run", "rollback", "--sdk"});
  EXPECT_EQ(json.exit_status, 3) << json.out << json.err;
  EXPECT_EQ(Json(json)["skipped_entries"], 1);
  const ProcessResult result = OnDemo({"rollback", "--sdk"});
  EXPECT_EQ(result.exit_status, 3) << result.out << result.err;
  EXPECT_EQ(
      Lines(result.out).back(),
      "1 entry of the control lists was left alone (see the warning above); the rest is done");
  EXPECT_TRUE(Contains(result.out, "Warning Rollback - Entry .\\include\\DesignCore.h of "))
      << result.out;
  EXPECT_TRUE(Contains(result.out, "was left alone: it is a folder")) << result.out;
  const Files after = DemoFiles();
  EXPECT_EQ(after.at(kZeb + "include/DesignCore.h/inner.h"), "inner");
  EXPECT_EQ(after.at(kZeb + "include/DesignCore.h.beforeSPK"), sdk_before);
  EXPECT_EQ(after.count(kZeb + "control/SPK.list"), 0u);
}

// The mirror image of a rollback: the current files win and the backups go, after which the old
// level can no longer be restored.
TEST_F(TransactionTest, CommitKeepsTheNewFilesAndDropsTheBackups) {
  const ProcessResult result = OnDemo({"--json", "commit"});
  ExpectCleanRun(result, "commit");
  ASSERT_EQ(result.exit_status, 0) << result.out;
  EXPECT_EQ(Json(result)["result"], 0);

  const Files after = DemoFiles();
  for (const char* file :
       {"bin/DesignCore.dll", "bin/Drafting.dll", "resources/DesignCore.res", "templates/A4.dwt"}) {
    EXPECT_EQ(after.at(kWin + file), before_.at(kWin + file)) << file;
    EXPECT_EQ(after.count(kWin + file + ".beforeSPK"), 0u) << file;
  }
  for (const char* gone : {"control/SPK.list", "LevelSPK.txt.beforeSPK"}) {
    EXPECT_EQ(after.count(kWin + gone), 0u) << gone;
  }
  // The pack's control files now describe the installed level and stay. The backup of Kernel.dll
  // belongs to the hot fix, so a commit of the service pack must not delete it, or the hot fix
  // could not be removed later.
  for (const char* kept : {"control/DesignCore.SP3", "control/DesignCore.SP3.toc",
                           "control/PRESENT", "LevelSPK.txt", "bin/Kernel.dll.beforeSPK"}) {
    EXPECT_EQ(after.at(kWin + kept), before_.at(kWin + kept)) << kept;
  }
  // Only the pending flag changes: the last level stays 2, whereas a rollback sets it to 0.
  EXPECT_EQ(Status()["installation"]["service_pack"],
            (nlohmann::json{{"level", 3}, {"last_level", 2}, {"pending", false}}));
  const ProcessResult again = OnDemo({"commit"});
  ExpectCleanRun(again, "a second commit");
  EXPECT_EQ(again.exit_status, 0) << again.err;
  EXPECT_TRUE(Contains(again.out, "Nothing to commit: no service pack is pending on "))
      << again.out;
}

TEST_F(TransactionTest, RemoveHotfixRestoresItsFilesAndForgetsIt) {
  const ProcessResult result = OnDemo({"--json", "remove-hotfix"});
  ExpectCleanRun(result, "remove-hotfix");
  ASSERT_EQ(result.exit_status, 0) << result.out;
  const nlohmann::json doc = Json(result);
  EXPECT_EQ(doc["result"], 0);
  // The answer describes the hot fix that was removed, while a status query afterwards gives null.
  EXPECT_EQ(doc["hot_fix"], (nlohmann::json{{"name", "HF2_7"}, {"level", 7}}));

  const Files after = DemoFiles();
  EXPECT_EQ(after.at(kWin + "bin/Kernel.dll"), before_.at(kWin + "bin/Kernel.dll.beforeSPK"));
  for (const char* gone :
       {"bin/Kernel.dll.beforeSPK", "control/HF2_7", "control/HF2_7.toc", "LevelHFX.txt"}) {
    EXPECT_EQ(after.count(kWin + gone), 0u) << gone;
  }
  // The service pack is still pending, so its backups must survive the removal of the hot fix for
  // a later rollback.
  EXPECT_EQ(after.at(kWin + "bin/DesignCore.dll.beforeSPK"),
            before_.at(kWin + "bin/DesignCore.dll.beforeSPK"));
  EXPECT_TRUE(Status()["installation"]["hot_fix"].is_null());
  const ProcessResult again = OnDemo({"remove-hotfix"});
  ExpectCleanRun(again, "a second remove-hotfix");
  EXPECT_EQ(again.exit_status, 0) << again.err;
  EXPECT_TRUE(Contains(again.out, "Nothing to remove: no hot fix is installed in ")) << again.out;
}

// Both forms roll back the SDK and differ in its log: --sdk restores the log from its backup and
// uses the backup up, while selector 15 leaves the current log and the backup in place.
TEST_F(TransactionTest, TheSdkIsSelectedBySdkOrSelectorAndOnly20PutsItsLogBack) {
  struct Case {
    std::vector<std::string> args;
    bool log_put_back;
  } cases[] = {
      {{"rollback", "--sdk"}, true},
      {{"rollback", "--selector", "15"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    // Each case changes its tree, so each gets one of its own, named after its last argument:
    // "sdk--sdk" and "sdk15". The expected content can still come from before_, because the demo
    // command writes the same files each time.
    ASSERT_EQ(Kovinst({"demo", tree_.Path("sdk" + c.args.back())}).exit_status, 0);
    const std::string install = tree_.Path("sdk" + c.args.back() + "/Product/win");
    std::vector<std::string> args = {"--install-path", install, "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult result = Kovinst(args);
    ExpectCleanRun(result, "rollback of the SDK");
    ASSERT_EQ(result.exit_status, 0) << result.out;
    // The SDK goes from level 2 to 0, as it has no earlier service pack to return to.
    EXPECT_EQ(Json(result)["service_pack"]["after"]["level"], 0);
    const std::string zeb = "sdk" + c.args.back() + "/" + kZeb;
    EXPECT_EQ(tree_.Read(zeb + "include/DesignCore.h"),
              before_.at(kZeb + "include/DesignCore.h.beforeSPK"));
    EXPECT_FALSE(tree_.Exists(zeb + "samples/Export.cpp"));
    EXPECT_EQ(tree_.Read(zeb + "InstallZEB2_SPK.log"),
              before_.at(kZeb + (c.log_put_back ? "InstallZEB2_SPK.log.beforeSPK"
                                                : "InstallZEB2_SPK.log")));
    EXPECT_EQ(tree_.Exists(zeb + "InstallZEB2_SPK.log.beforeSPK"), !c.log_put_back);
  }
  // The loop worked on other trees, so the fixture's own demo still has its SDK pack pending. A
  // commit with --sdk drops the log's backup along with the others.
  const ProcessResult commit = OnDemo({"commit", "--sdk"});
  EXPECT_EQ(commit.exit_status, 0) << commit.out << commit.err;
  EXPECT_FALSE(tree_.Exists("demo/" + kZeb + "InstallZEB2_SPK.log.beforeSPK"));
  EXPECT_FALSE(tree_.Exists("demo/" + kZeb + "include/DesignCore.h.beforeSPK"));
}

// Binary mode leaves the line ends to WithLineFeeds on every platform. A file that cannot be
// opened reads as empty text, which the caller's pattern then rejects.
std::string ReadLog(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return WithLineFeeds(std::string(std::istreambuf_iterator<char>(in), {}));
}

TEST_F(TransactionTest, LogHoldsAnOpeningAndAClosingBlockAroundEachCommand) {
  const std::string log = tree_.Path("install.log");
  // Two runs share one log file, so the second must append to it. As the second finds nothing to
  // roll back, the two bodies can be told apart.
  ASSERT_EQ(OnDemo({"--log", log, "rollback"}).exit_status, 0);
  ASSERT_EQ(OnDemo({"--log", log, "rollback"}).exit_status, 0);

  const std::string banner = std::string(68, '=') + "\n";
  // The day is padded with a space, not a zero, as in "Mon Jan  5 09:07:03 2026", and an empty
  // line follows the time.
  const std::string stamp = "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n\n";
  const std::string block = banner + "([^\n]*)\n" + stamp + banner;
  // Each block captures its title line, so the groups are: 1 the first command, 2 its output, 3
  // its closing line, then 4, 5 and 6 the same for the second run. The two blocks in the middle
  // touch, so nothing may stand between the runs. [\s\S] is used because a dot does not match a
  // line feed, and the lazy repeats stop at the next block.
  const std::regex pattern("^" + block + "([\\s\\S]*?)" + block + block + "([\\s\\S]*?)" + block +
                           "$");
  std::smatch match;
  // The matches point into this string, so it needs a name and has to live as long as they are
  // read.
  const std::string text = ReadLog(log);
  ASSERT_TRUE(std::regex_match(text, match, pattern)) << text;
  EXPECT_EQ(match[1], "kovinst --install-path " + install_path_ + " --log " + log + " rollback");
  EXPECT_TRUE(Contains(match[2], "Result: 0 (the service pack is rolled back)\n")) << match[2];
  EXPECT_EQ(match[3], "kovinst rollback: exit status 0");
  EXPECT_TRUE(Contains(match[5], "Nothing to roll back: no service pack is pending on "))
      << match[5];
  EXPECT_EQ(match[6], "kovinst rollback: exit status 0");
}

TEST_F(TransactionTest, ALogThatCannotBeWrittenStopsTheCommandBeforeItStarts) {
  const ProcessResult result =
      OnDemo({"--log", tree_.Path("no-such-folder/install.log"), "rollback"});
  ExpectCleanRun(result, "an unwritable log");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(
      Contains(result.err, "cannot write the log file " + tree_.Path("no-such-folder/install.log")))
      << result.err;
  // The log is tried before the first change: the whole tree, contents included, equals the one
  // recorded at the start, although a service pack was pending and could have been rolled back.
  EXPECT_EQ(DemoFiles(), before_);
}

}  // namespace
}  // namespace kovtest

namespace kovtest {
namespace {

// An unsigned payload let through by --allow-unsigned is said on standard
// error whatever the output (-q and --json too), and in the JSON's warning.
TEST_F(TransactionTest, AnUnsignedInstallSaysSoQuietAndInJson) {
  ASSERT_EQ(OnDemo({"commit"}).exit_status, 0);
  ASSERT_EQ(OnDemo({"remove-hotfix"}).exit_status, 0);
  const std::string payload = DemoPath("SP4");
  struct Case {
    std::vector<std::string> options;
    bool json;
  } cases[] = {{{"-q"}, false}, {{"--json"}, true}, {{"-q", "--dry-run"}, false}, {{}, false}};
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"install-sp", "--allow-unsigned", payload});
    const std::string what = "install-sp " + std::to_string(c.options.size()) + " options";
    const ProcessResult result = OnDemo(args);
    ExpectCleanRun(result, what);
    ASSERT_EQ(result.exit_status, 3) << what << ": " << result.out << result.err;
    EXPECT_TRUE(Contains(result.err, "kovinst: warning: the payload " + payload + " is not signed"))
        << what << ": " << result.err;
    if (c.json) {
      const nlohmann::json doc = Json(result);
      ASSERT_TRUE(doc.contains("warning") && doc["warning"].is_string()) << result.out;
      EXPECT_TRUE(Contains(doc["warning"].get<std::string>(), "is not signed")) << result.out;
    }
    if (c.options.empty() || c.options.back() != "--dry-run") {
      ASSERT_EQ(OnDemo({"rollback"}).exit_status, 0) << what;
    }
  }
}

}  // namespace
}  // namespace kovtest
