// kovinst says what state the tree is in: nothing to do, a transaction that
// was interrupted, and the trailing separators of the installation path.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TempTree.h"
#include "ToolTest.h"

namespace kovtest {
namespace {

class StateTest : public ToolTest {
 protected:
  void SetUp() override { MakeDemo(); }

  // Kills a rollback of the main installation at its `at`-th changing call:
  // its resume record stays, as after a crash.
  void InterruptRollback(int at) { Interrupt("rollback10", at); }

  // The same for the helper's `operation` (commit10, rollback10, rollback20,
  // removehfx).
  void Interrupt(const std::string& operation, int at) {
    ScopedEnv env("KOVInstallPath", install_path_.c_str());
    const ProcessResult child =
        RunProcess(KOV_TXN_CHILD_EXE, {operation, std::to_string(at), tree_.Path("child-result")});
    ASSERT_NE(child.exit_status, 0) << "the helper was not stopped: " << child.err;
  }
};

TEST_F(StateTest, EachStateIsSaidAndAnsweredWithItsExitStatus) {
  // One case a few lines, as a table reads.
  // clang-format off
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> before;  // kovinst runs that make the state
    int interrupt_at;                              // a rollback killed at this call; 0 none
    const char* folder;                            // a folder made in the tree ("" for none)
    const char* record;                            // a resume record written ("" for none)
    std::vector<std::string> args;
    int exit_status;
    const char* out;         // a fragment of standard output ("" for none)
    const char* err;         // a fragment of standard error ("" for none)
    const char* pointer;     // a JSON field of the same run with --json ("" for none)
    const char* json_value;  // its value, as JSON text
  } cases[] = {
      {"a second rollback", {{"rollback"}}, 0, "", "", {"rollback"}, 0,
       "Nothing to roll back: no service pack is pending on ", "", "/changed", "false"},
      {"a second rollback's result", {{"rollback"}}, 0, "", "", {"rollback"}, 0, "", "", "/result",
       "null"},
      {"a rollback after a commit", {{"commit"}}, 0, "", "", {"rollback"}, 0,
       "Nothing to roll back: no service pack is pending on ", "", "/changed", "false"},
      {"a second commit", {{"commit"}}, 0, "", "", {"commit"}, 0,
       "Nothing to commit: no service pack is pending on ", "", "/result", "null"},
      {"a second hot-fix removal", {{"remove-hotfix"}}, 0, "", "", {"remove-hotfix"}, 0,
       "Nothing to remove: no hot fix is installed in ", "", "/changed", "false"},
      {"a dry run with nothing to do", {{"rollback"}}, 0, "", "", {"--dry-run", "rollback"}, 0,
       "Nothing to roll back: ", "", "/changed", "false"},
      {"a rollback that changes the tree", {}, 0, "", "", {"rollback"}, 0,
       "Result: 0 (the service pack is rolled back)", "", "/changed", "true"},
      {"a dry run says what the real run would do", {}, 0, "", "", {"--dry-run", "rollback"}, 0,
       "", "",
       "/changed", "true"},
      {"status after an interrupted rollback", {}, 5, "", "", {"status"}, 0,
       "A rollback of service pack 3 was interrupted: run `kovinst rollback` to finish it", "",
       "/installation/interrupted/operation", "\"rollback\""},
      {"status without an interruption", {}, 0, "", "", {"status"}, 0, "", "",
       "/installation/interrupted", "null"},
      {"check integrity after an interrupted rollback", {}, 5, "", "", {"check", "integrity"}, -1,
       "was interrupted: run `kovinst rollback` to finish it", "", "/interrupted/command",
       "\"kovinst rollback\""},
      {"a commit refused by an interrupted rollback", {}, 5, "", "", {"commit"}, 1, "",
       "an interrupted rollback must be finished first: run `kovinst rollback`", "/changed",
       "false"},
      {"a hot-fix removal refused by an interrupted rollback", {}, 5, "", "", {"remove-hotfix"}, 1,
       "",
       "an interrupted rollback must be finished first", "", ""},
      {"the rollback that finishes an interrupted one", {}, 5, "", "", {"rollback"}, 0,
       "Resuming the interrupted rollback", "", "", ""},
      {"an interrupted rollback at its last change but one", {}, 32, "", "", {"rollback"}, 0,
       "Resuming the interrupted rollback", "", "", ""},
      {"a folder where the lock file belongs", {}, 0, "Product/win/control/.kovlock", "",
       {"rollback"}, 1, "", "the lock ", "/changed", "false"},
      {"a damaged record", {}, 0, "", "KOVINS-RECORD 1 rollback 10 0 0\nL DesignCore.SP3\n",
       {"rollback"}, 1, "", "of an interrupted transaction cannot be used", "", ""},
      {"status with a damaged record", {}, 0, "", "not a record\n", {"status"}, 0,
       "An interrupted transaction left a record that cannot be used: ", "",
       "/installation/interrupted/operation", "null"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh demo tree brought to the case's state.
    const auto prepare = [&] {
      std::filesystem::remove_all(std::filesystem::u8path(tree_.Path("demo")));
      MakeDemo();
      for (const std::vector<std::string>& run : c.before) {
        ASSERT_EQ(OnDemo(run).exit_status, 0);
      }
      if (c.interrupt_at > 0) InterruptRollback(c.interrupt_at);
      if (*c.folder != '\0') tree_.MakeFolder("demo/" + std::string(c.folder));
      if (*c.record != '\0') tree_.Write("demo/Product/win/control/.kovtxn", c.record);
    };
    if (*c.pointer != '\0') {
      prepare();
      std::vector<std::string> args = {"--json"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const ProcessResult result = OnDemo(args);
      const nlohmann::json doc = Json(result);
      const nlohmann::json::json_pointer pointer(c.pointer);
      ASSERT_TRUE(doc.contains(pointer)) << result.out;
      EXPECT_EQ(doc[pointer].dump(), c.json_value) << result.out;
      if (c.exit_status >= 0) {
        EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
      }
    }
    prepare();
    // A killed run leaves its lock file, which the next run takes and removes.
    const auto files = [&] {
      Files now = DemoFiles();
      now.erase("Product/win/control/.kovlock");
      now.erase("Product/win/control/.kovlock/");
      return now;
    };
    const Files state = files();
    const ProcessResult result = OnDemo(c.args);
    ExpectCleanRun(result, c.what);
    if (c.exit_status >= 0) {
      EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    }
    EXPECT_TRUE(Contains(WithLineFeeds(result.out), c.out)) << result.out;
    EXPECT_TRUE(Contains(result.err, c.err)) << result.err;
    // Nothing to do and a refusal change nothing.
    if (Contains(result.out, "Nothing to ") || result.exit_status == 1) {
      EXPECT_TRUE(files() == state);
    }
  }
}

// A transaction refused because another one is unfinished says so in plain
// words: the summary and the JSON meaning never repeat the library's internal
// names of the operations (its own message, an indented line, stays).
TEST_F(StateTest, AnotherUnfinishedTransactionIsNamedInPlainWords) {
  struct Case {
    const char* interrupted;  // the helper's operation killed half-way
    std::vector<std::string> args;
    const char* summary;  // the plain cause the summary names
  } cases[] = {
      {"rollback10",
       {"commit"},
       "an interrupted rollback must be finished first: run `kovinst rollback`"},
      {"rollback10",
       {"remove-hotfix"},
       "an interrupted rollback must be finished first: run `kovinst rollback`"},
      {"removehfx", {"rollback"}, "an interrupted hot-fix removal must be finished first"},
      {"removehfx", {"commit"}, "an interrupted hot-fix removal must be finished first"},
      {"commit10",
       {"rollback"},
       "an interrupted commit must be finished first: run `kovinst commit`"},
      {"commit10", {"remove-hotfix"}, "an interrupted commit must be finished first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.interrupted) + " then " + c.args.back());
    for (const bool json : {false, true}) {
      std::filesystem::remove_all(std::filesystem::u8path(tree_.Path("demo")));
      MakeDemo();
      Interrupt(c.interrupted, 5);
      std::vector<std::string> args = c.args;
      if (json) args.insert(args.begin(), "--json");
      const ProcessResult result = OnDemo(args);
      EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
      // The summary is the last line of standard error (the library's
      // messages come before it).
      std::string err = WithLineFeeds(result.err);
      while (!err.empty() && err.back() == '\n') err.pop_back();
      const std::string summary = err.substr(err.find_last_of('\n') + 1);
      EXPECT_TRUE(Contains(summary, c.summary)) << result.err;
      for (const char* internal : {"(10)", "(20)", "Rollback(", "Commit(", "RemoveHFX("}) {
        EXPECT_FALSE(Contains(summary, internal)) << summary;
      }
      if (json) {
        const std::string meaning = Json(result)["meaning"].get<std::string>();
        EXPECT_TRUE(Contains(meaning, c.summary)) << meaning;
        EXPECT_EQ(meaning.find('('), std::string::npos) << meaning;
      } else {
        EXPECT_TRUE(Contains(WithLineFeeds(result.out), std::string("(") + c.summary))
            << result.out;
      }
    }
  }
}

// While a transaction holds the lock, check integrity lists no finding and a
// dry run no half-done change set: both say that it is in progress.
TEST_F(StateTest, ATransactionInProgressIsSaidAndNothingIsLookedAt) {
  const std::string signal = tree_.Path("child-result");
  ChildProcess holder;
  {
    ScopedEnv env("KOVInstallPath", install_path_.c_str());
    // Paused half-way through its changes, with its record written.
    ASSERT_TRUE(holder.Start(KOV_TXN_CHILD_EXE, {"rollback10", "-16", signal}));
  }
  for (int i = 0; i < 30000 && !tree_.Exists("child-result.paused"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(tree_.Exists("child-result.paused"));
  const std::string line = "A rollback of " + install_path_ + " is in progress";
  // A dry run says too what the real run would do.
  const std::string wait =
      " would wait for it to end, then work on the tree it leaves; run the dry run again then\n";
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"check", "integrity"}, line + "\n"},
      {{"--dry-run", "rollback"}, line + "\nDry run: kovinst rollback" + wait},
      {{"--dry-run", "commit"}, line + "\nDry run: kovinst commit" + wait},
      {{"--dry-run", "install-sp", "--allow-unsigned", DemoPath("SP4")},
       line + "\nDry run: kovinst install-sp" + wait},
  };
  // status tells it from an interrupted one: the holder, not the record.
  const nlohmann::json status = Json(OnDemo({"--json", "status"}))["installation"];
  EXPECT_TRUE(status["interrupted"].is_null()) << status.dump();
  ASSERT_TRUE(status["in_progress"].is_object()) << status.dump();
  EXPECT_EQ(std::to_string(status["in_progress"]["pid"].get<long long>()) + "\n",
            WithLineFeeds(tree_.Read("demo/Product/win/control/.kovlock")));
  EXPECT_EQ(status["in_progress"]["operation"], "rollback");
  EXPECT_TRUE(status["in_progress"]["started"].is_string());
  const ProcessResult text = OnDemo({"status"});
  EXPECT_TRUE(Contains(text.out, line + " (process ")) << text.out;
  EXPECT_FALSE(Contains(text.out, "interrupted")) << text.out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ProcessResult result = OnDemo(c.args);
    EXPECT_EQ(result.exit_status, 4) << result.out << result.err;
    EXPECT_EQ(WithLineFeeds(result.out), c.shown);
    std::vector<std::string> json = {"--json"};
    json.insert(json.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Json(OnDemo(json))["in_progress"], true);
  }
  tree_.Write("child-result.go", "");
  const ChildProcess::Ended ended = holder.Wait();
  EXPECT_EQ(ended.code, 0);
  EXPECT_FALSE(tree_.Exists("demo/Product/win/control/.kovlock"));
  const ProcessResult check = OnDemo({"check", "integrity"});
  EXPECT_EQ(check.exit_status, 0) << check.out;
  EXPECT_FALSE(Contains(check.out, "in progress"));
}

// An install killed after its record: status, check integrity and every
// refusal name it, its payload and the commands that finish it and back it
// out; another payload's install names the recorded one; the same install
// finishes it.
TEST_F(StateTest, AnInterruptedInstallIsNamedWithTheCommandsThatFinishAndBackItOut) {
  ASSERT_EQ(OnDemo({"commit"}).exit_status, 0);
  ASSERT_EQ(OnDemo({"remove-hotfix"}).exit_status, 0);
  const std::string payload = DemoPath("SP4");
  Interrupt("installsp:" + payload, 9);
  const std::string finish = "kovinst install-sp " + payload + " --allow-unsigned";
  const std::string said = "An install of service pack SP4 (level 4) from " + payload +
                           " was interrupted: run `" + finish +
                           "` to finish it, or `kovinst rollback` to back it out";
  const nlohmann::json interrupted =
      Json(OnDemo({"--json", "status"}))["installation"]["interrupted"];
  EXPECT_EQ(interrupted["operation"], "install-sp");
  EXPECT_EQ(interrupted["command"], finish);
  EXPECT_EQ(interrupted["back_out"], "kovinst rollback");
  const std::string record = tree_.Read("demo/Product/win/control/.kovtxn");
  ASSERT_NE(record.find("\nM "), std::string::npos) << record;
  EXPECT_EQ(interrupted["payload"],
            nlohmann::json({{"kind", "sp"},
                            {"name", "SP4"},
                            {"level", 4},
                            {"sha256", record.substr(record.find("\nM ") + 3, 64)},
                            {"folder", payload}}));
  const std::string refusal =
      "an interrupted install of service pack SP4 must be finished or "
      "backed out first: run `" +
      finish + "` to finish it, or `kovinst rollback` to back it out";
  // A copy of the payload with another manifest (one file's mode changed).
  std::filesystem::copy(std::filesystem::u8path(payload),
                        std::filesystem::u8path(tree_.Path("other")),
                        std::filesystem::copy_options::recursive);
  std::string manifest = tree_.Read("other/payload.manifest");
  const std::size_t mode = manifest.find('\n', manifest.find("\nfile ") + 1) - 3;
  manifest.replace(mode, 3, manifest.compare(mode, 3, "444") == 0 ? "644" : "444");
  tree_.Write("other/payload.manifest", manifest);
  struct Case {
    std::vector<std::string> args;
    int exit_status;
    std::string out, err;
  } cases[] = {
      {{"status"}, 0, said, ""},
      {{"check", "integrity"}, 0, said, ""},
      {{"commit"}, 1, "", refusal},
      {{"remove-hotfix"}, 1, "", refusal},
      {{"install-sp", "--allow-unsigned", tree_.Path("other")},
       1,
       "An unfinished install of another payload, SP4 (level 4) from " + payload + ", is recorded",
       refusal},
      {{"install-sp", "--allow-unsigned", payload}, 3, "Resuming the interrupted install of ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const ProcessResult result = OnDemo(c.args);
    ExpectCleanRun(result, c.args.front());
    EXPECT_EQ(result.exit_status, c.exit_status) << result.out << result.err;
    EXPECT_TRUE(Contains(WithLineFeeds(result.out), c.out)) << result.out;
    EXPECT_TRUE(Contains(result.err, c.err)) << result.err;
  }
  const nlohmann::json finished = Json(OnDemo({"--json", "status"}))["installation"];
  EXPECT_TRUE(finished["interrupted"].is_null());
  EXPECT_EQ(finished["service_pack"]["level"], 4);
}

// The payload pending, or installed at the current level, installed again:
// changed false, nothing touched, and the unsigned payload's warning as ever
// (exit 3); so says its dry run.
TEST_F(StateTest, AnInstallOfWhatIsInstalledChangesNothing) {
  ASSERT_EQ(OnDemo({"commit"}).exit_status, 0);
  ASSERT_EQ(OnDemo({"remove-hotfix"}).exit_status, 0);
  const std::string payload = DemoPath("SP4");
  ASSERT_EQ(OnDemo({"install-sp", "--allow-unsigned", payload}).exit_status, 3);
  for (const char* state : {"pending", "committed"}) {
    SCOPED_TRACE(state);
    if (std::string(state) == "committed") {
      ASSERT_EQ(OnDemo({"commit"}).exit_status, 0);
    }
    const Files before = DemoFiles();
    for (const bool dry : {true, false}) {
      std::vector<std::string> args = {"--json", "install-sp", "--allow-unsigned", payload};
      if (dry) args.insert(args.begin() + 1, "--dry-run");
      const ProcessResult result = OnDemo(args);
      ExpectCleanRun(result, "install-sp");
      EXPECT_EQ(result.exit_status, 3) << result.out;
      const nlohmann::json doc = Json(result);
      EXPECT_EQ(doc["result"], 1);
      EXPECT_EQ(doc["changed"], false);
      EXPECT_EQ(doc["meaning"], "nothing to do: the service pack is already installed");
      EXPECT_TRUE(Contains(doc["messages"].dump(), "Service pack 4 is already installed in "));
    }
    EXPECT_EQ(DemoFiles(), before);
  }
}

// A trailing separator names the installation folder itself, not its parent
// (which would hide the SDK beside it).
TEST_F(StateTest, TrailingSeparatorsOfTheInstallationPathAreDropped) {
  const std::string separator = install_path_.find('\\') != std::string::npos ? "\\" : "/";
  for (const std::string& path : {install_path_ + separator, install_path_ + separator + separator,
                                  "missing" + separator + ";" + install_path_ + separator}) {
    SCOPED_TRACE(path);
    const ProcessResult sdk = Kovinst({"--install-path", path, "check", "sdk"});
    EXPECT_EQ(sdk.exit_status, 3) << sdk.out << sdk.err;
    const ProcessResult status = Kovinst({"--json", "--install-path", path, "status"});
    EXPECT_EQ(Json(status)["installation"]["folder"], install_path_);
    EXPECT_EQ(Json(status)["sdk"]["installed"], true);
    // KOVInstallPath is read the same way.
    ScopedEnv env("KOVInstallPath", path.c_str());
    EXPECT_EQ(Kovinst({"check", "sdk"}).exit_status, 3);
  }
}

}  // namespace
}  // namespace kovtest
