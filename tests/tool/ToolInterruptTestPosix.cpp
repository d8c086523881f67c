// Ctrl-C, SIGTERM or SIGHUP during a large rollback on a terminal: a clean
// stop that the next run finishes. (A pseudo terminal stands for the
// terminal; POSIX only.)
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "KOVFileSystem.h"
#include "TempTree.h"
#include "ToolTest.h"

namespace kovtest {
namespace {

class InterruptTest : public ToolTest {
 protected:
  void SetUp() override {
    MakeDemo();
    // Entries enough for the rollback to be still at work when it is asked
    // to stop: they name files that are not there, so each costs little.
    std::ofstream list(DemoPath("Product/win/control/DesignCore.SP3"), std::ios::app);
    for (int i = 0; i < 400000; ++i) list << ".\\win\\bin\\extra\\f" << i << ".dll\n";
  }
};

struct Interrupted {
  int exit_status = -1;
  int signal = 0;        // the signal that ended it, when one did
  std::string terminal;  // all that the program wrote to its terminal
};

// Runs kovinst on a pseudo terminal and calls `act` once `trigger` shows on it.
Interrupted RunOnTerminal(const std::vector<std::string>& args, const std::regex& trigger,
                          const std::function<void(pid_t)>& act) {
  Interrupted result;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return result;
  if (pid == 0) {
    std::vector<char*> argv = {const_cast<char*>(KOVINST_EXE)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(KOVINST_EXE, argv.data());
    _exit(127);
  }
  bool sent = false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the program has ended
    result.terminal.append(buffer, static_cast<std::size_t>(n));
    if (!sent && std::regex_search(result.terminal, trigger)) {
      act(pid);
      sent = true;
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

TEST_F(InterruptTest, CtrlCStopsCleanlyAndTheNextRunFinishes) {
  const std::string log = tree_.Path("install.log");
  // Once it shows how much of the rollback is left, it is at work on the
  // entries, with eight workers: the stop is asked for on the tool's thread,
  // they end the entry they are at.
  const Interrupted stopped =
      RunOnTerminal({"--install-path", install_path_, "--log", log, "--jobs", "8", "rollback"},
                    std::regex("rollback: [^\r\n]* s left"), [](pid_t pid) { kill(pid, SIGINT); });
  const std::string text = WithLineFeeds(stopped.terminal);
  ASSERT_EQ(stopped.exit_status, 130) << text;
  // The header came before the work, the check pass had a line of its own,
  // ended at its total, and the progress line was ended before the message.
  const std::size_t header = text.find("Rolling back service pack 3 of ");
  EXPECT_LT(header, text.find("checking: 0 of 4000")) << text;
  EXPECT_TRUE(std::regex_search(
      text, std::regex("checking: (4000\\d\\d) of \\1 entries \\(100 %\\)[^\r\n]*\n")))
      << text;
  EXPECT_LT(text.find("checking: "), text.find("rollback: ")) << text;
  // The total from the start, a percentage, the rate and the time left.
  EXPECT_TRUE(std::regex_search(text, std::regex("rollback: 0 of 4000\\d\\d entries \\(0 %\\)")))
      << text;
  EXPECT_TRUE(std::regex_search(
      text, std::regex("rollback: \\d+ of 4000\\d\\d entries \\(\\d+ %\\), \\d+ entries/s, \\d+ s "
                       "left *\n")))
      << text;

  // The other stop requests stop the resumed run as Ctrl-C did, each with
  // the shell's status of its signal; a second request ends it at once.
  struct Case {
    const char* what;
    std::vector<int> signals;
    int exit_status;  // -1: ended by one of the signals, in either order
  } cases[] = {
      {"Ctrl-C", {}, 130},  // the run above
      {"SIGTERM", {SIGTERM}, 143},
      {"SIGHUP", {SIGHUP}, 129},
      {"Ctrl-C, then SIGTERM", {SIGINT, SIGTERM}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Interrupted run =
        c.signals.empty() ? stopped
                          : RunOnTerminal({"--install-path", install_path_, "--log", log, "--jobs",
                                           "8", "rollback"},
                                          std::regex("rollback: [^\r\n]* s left"), [&c](pid_t pid) {
                                            for (const int signal : c.signals) kill(pid, signal);
                                          });
    const std::string shown = WithLineFeeds(run.terminal);
    std::ifstream in(log);
    const std::string written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (c.exit_status < 0) {
      EXPECT_NE(std::find(c.signals.begin(), c.signals.end(), run.signal), c.signals.end())
          << run.signal << " " << shown;
      EXPECT_FALSE(Contains(shown, "stopped on request")) << shown;
      continue;
    }
    EXPECT_EQ(run.exit_status, c.exit_status) << shown;
    EXPECT_NE(shown.find("kovinst: rollback in " + install_path_ +
                         " stopped on request; run the same command again to finish\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Result: -14 (stopped on request"), std::string::npos) << shown;
    EXPECT_TRUE(Contains(written, "Error Rollback - Stopped on request")) << written;
    EXPECT_TRUE(Contains(written, "kovinst rollback: interrupted, exit status " +
                                      std::to_string(c.exit_status) + "\n"))
        << written;
  }

  const ProcessResult status = OnDemo({"status"});
  EXPECT_TRUE(Contains(status.out, "A rollback of service pack 3 was interrupted")) << status.out;
  const ProcessResult again = OnDemo({"rollback"});
  EXPECT_EQ(again.exit_status, 0) << again.out << again.err;
  EXPECT_TRUE(Contains(again.out, "Resuming the interrupted rollback")) << again.out;
  EXPECT_TRUE(Contains(again.out, "Result: 0 (the service pack is rolled back)")) << again.out;
  EXPECT_EQ(Json(OnDemo({"--json", "status"}))["installation"]["service_pack"]["level"], 2);
}

// A second transaction waits for the first and, after a second, says so
// with the holder's process id; then it works on what the first one left.
TEST_F(InterruptTest, AWaitingTransactionSaysForWhomItWaits) {
  const std::string signal = tree_.Path("child-result");
  ChildProcess holder;
  {
    ScopedEnv env("KOVInstallPath", install_path_.c_str());
    ASSERT_TRUE(holder.Start(KOV_TXN_CHILD_EXE, {"rollback10", "-16", signal}));
  }
  for (int i = 0; i < 30000 && !tree_.Exists("child-result.paused"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(tree_.Exists("child-result.paused"));
  std::string pid;
  ASSERT_EQ(KOVReadWholeFile(DemoPath("Product/win/control/.kovlock").c_str(), &pid), 0);
  pid = pid.substr(0, pid.find('\n'));
  EXPECT_FALSE(pid.empty());
  const Interrupted waited = RunOnTerminal({"--install-path", install_path_, "rollback"},
                                           std::regex("Waiting for another transaction"),
                                           [this](pid_t) { tree_.Write("child-result.go", ""); });
  const std::string text = WithLineFeeds(waited.terminal);
  EXPECT_TRUE(Contains(text, "kovinst: Waiting for another transaction on " + install_path_ +
                                 " (process " + pid + ") ...\n"))
      << text;
  EXPECT_EQ(holder.Wait().code, 0);
  // The first one finished the rollback: for the second there was nothing
  // left, and it says nothing of the level it read before the wait.
  EXPECT_TRUE(Contains(text, "Nothing to roll back: no service pack is pending on ")) << text;
  EXPECT_FALSE(Contains(text, "Rolling back service pack")) << text;
  EXPECT_EQ(waited.exit_status, 0) << text;
}

// A transaction that finds the lock held waits at most --lock-timeout
// seconds (0: not at all) and then gives up with exit status 4; a stop asked
// for while it waits ends the wait with the stop's status. Neither touches
// the holder, which then finishes its own rollback.
TEST_F(InterruptTest, ALockTimeoutOrAStopEndsTheWaitAndChangesNothing) {
  const std::string signal = tree_.Path("child-result");
  ChildProcess holder;
  {
    ScopedEnv env("KOVInstallPath", install_path_.c_str());
    ASSERT_TRUE(holder.Start(KOV_TXN_CHILD_EXE, {"rollback10", "-16", signal}));
  }
  for (int i = 0; i < 30000 && !tree_.Exists("child-result.paused"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(tree_.Exists("child-result.paused"));
  std::string pid;
  ASSERT_EQ(KOVReadWholeFile(DemoPath("Product/win/control/.kovlock").c_str(), &pid), 0);
  pid = pid.substr(0, pid.find('\n'));
  const std::string busy = "another transaction on " + install_path_ + " (process " + pid +
                           ") still holds the lock after ";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool waits;  // long enough for the wait to show
    int stop;    // the signal sent once it shows; 0 for none
    int exit_status;
    std::string error;  // part of the error line
  } cases[] = {
      {"no wait",
       {"--lock-timeout", "0", "rollback"},
       false,
       0,
       4,
       busy + "0 s; nothing was changed"},
      {"two seconds", {"--lock-timeout", "2", "commit"}, true, 0, 4, busy + "2 s"},
      {"an install",
       {"--lock-timeout", "0", "install-sp", "--allow-unsigned", DemoPath("SP4")},
       false,
       0,
       4,
       busy + "0 s"},
      {"SIGTERM while waiting",
       {"rollback"},
       true,
       SIGTERM,
       143,
       "stopped on request while waiting for another transaction on " + install_path_ +
           "; nothing was changed"},
      {"Ctrl-C while waiting, with a timeout",
       {"--lock-timeout", "60", "rollback"},
       true,
       SIGINT,
       130,
       "stopped on request while waiting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--install-path", install_path_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Interrupted run =
        RunOnTerminal(args, std::regex("Waiting for another transaction"), [&c](pid_t child) {
          if (c.stop != 0) kill(child, c.stop);
        });
    const std::string text = WithLineFeeds(run.terminal);
    EXPECT_EQ(run.exit_status, c.exit_status) << text;
    EXPECT_TRUE(Contains(text, c.error)) << text;
    EXPECT_EQ(Contains(text, "Waiting for another transaction"), c.waits) << text;
  }
  // The JSON says the tree is busy, with nothing changed.
  const ProcessResult json = OnDemo({"--json", "--lock-timeout", "0", "rollback"});
  EXPECT_EQ(json.exit_status, 4) << json.out << json.err;
  const nlohmann::json doc = Json(json);
  EXPECT_EQ(doc["in_progress"], true) << json.out;
  EXPECT_EQ(doc["changed"], false) << json.out;
  EXPECT_TRUE(Contains(doc.value("error", ""), busy)) << json.out;

  // The holder finishes its rollback as if nobody had asked.
  tree_.Write("child-result.go", "");
  EXPECT_EQ(holder.Wait().code, 0);
  EXPECT_EQ(Json(OnDemo({"--json", "status"}))["installation"]["service_pack"]["level"], 2);
  EXPECT_FALSE(Contains(OnDemo({"status"}).out, "interrupted"));
}

class MakeSpInterruptTest : public ToolTest {};

// Ctrl-C while make-sp copies: it stops at the next file and leaves nothing
// in OUT, so that the same command run again writes the payload.
TEST_F(MakeSpInterruptTest, CtrlCLeavesNothingInOutAndARerunWrites) {
  for (const char* side : {"old", "new"}) {
    tree_.Write(std::string(side) + "/win/control/PRESENT", side);
    tree_.Write(std::string(side) + "/win/LevelSPK.txt", side);
  }
  // Files enough for the copy to be still at work when it is asked to stop.
  for (int i = 0; i < 4000; ++i) {
    tree_.Write("new/win/bin/d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".dll",
                std::string(20000, static_cast<char>('a' + i % 26)));
  }
  const std::vector<std::string> args = {"make-sp",
                                         "--from",
                                         tree_.Path("old/win"),
                                         "--to",
                                         tree_.Path("new/win"),
                                         "--level",
                                         "4",
                                         "--name",
                                         "SP4",
                                         "--product",
                                         "DesignCore",
                                         tree_.Path("out")};
  const Interrupted stopped = RunOnTerminal(args, std::regex("copy: [1-9][0-9]* of 4000"),
                                            [](pid_t pid) { kill(pid, SIGINT); });
  const std::string text = WithLineFeeds(stopped.terminal);
  ASSERT_EQ(stopped.exit_status, 130) << text;
  EXPECT_NE(text.find("stopped on request"), std::string::npos) << text;
  EXPECT_FALSE(tree_.Exists("out")) << text;
  const ProcessResult again = Kovinst(args);
  ASSERT_EQ(again.exit_status, 0) << again.out << again.err;
  EXPECT_TRUE(tree_.Exists("out/payload.manifest"));
}

}  // namespace
}  // namespace kovtest
