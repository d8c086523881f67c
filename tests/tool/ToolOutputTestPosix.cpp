// kovinst's standard output on POSIX: output lost to a full device is a
// failure; a reader that went away stops the tool with SIGPIPE, as with any
// program in a pipeline.
#include <cstdio>

#include "KOVFileSystem.h"
#include "ToolTest.h"

namespace kovtest {
namespace {

class OutputTest : public ToolTest {
 protected:
  // Runs `command` under the shell, where "KOVINST" stands for the tool.
  ProcessResult Shell(const std::string& command) const {
    std::string line = command;
    const std::string word = "KOVINST";
    for (std::size_t at = line.find(word); at != std::string::npos; at = line.find(word, at)) {
      line.replace(at, word.size(), "'" + std::string(KOVINST_EXE) + "'");
    }
    return RunProcess("/bin/sh", {"-c", line});
  }
};

TEST_F(OutputTest, AFullDeviceIsAWriteErrorAndAClosedPipeStopsTheTool) {
  MakeDemo();
  const std::string on = "KOVINST --install-path '" + install_path_ + "' ";
  const std::string log = tree_.Path("kovinst.log");
  struct Case {
    std::string command;
    int exit_status;
    std::string err;
    std::string logged;  // in the log's closing block ("" for no log)
  } cases[] = {
      {on + "status >/dev/full", 1, "kovinst: write error: No space left on device\n", ""},
      {on + "--json status >/dev/full", 1, "kovinst: write error: No space left on device\n", ""},
      {"KOVINST --help >/dev/full", 1, "kovinst: write error: No space left on device\n", ""},
      {on + "status >/dev/null", 0, "", ""},
      // The reader is gone before the tool writes.
      {"{ sleep 0.3; " + on + "status; echo \"exit $?\" >&2; } | true", 0, "exit 141\n", ""},
      // With a log, the tool still ends by SIGPIPE, once the log says so; a
      // transaction is not cut short by it.
      {"{ sleep 0.3; " + on + "--log '" + log + "' status; echo \"exit $?\" >&2; } | true", 0,
       "exit 141\n",
       "kovinst status: output cut (closed pipe), exit status 141; the command's own status was "
       "0\n"},
      {"{ sleep 0.3; " + on + "--log '" + log + "' rollback; echo \"exit $?\" >&2; } | true", 0,
       "exit 141\n",
       "kovinst rollback: output cut (closed pipe), exit status 141; the command's own status "
       "was 0\n"},
      {on + "--log '" + log + "' status >/dev/null", 0, "", "kovinst status: exit status 0\n"},
  };
  for (const Case& c : cases) {
    std::remove(log.c_str());
    const ProcessResult result = Shell(c.command);
    EXPECT_EQ(result.exit_status, c.exit_status) << c.command << ": " << result.err;
    EXPECT_EQ(result.err, c.err) << c.command;
    if (c.logged.empty()) continue;
    std::string written;
    ASSERT_EQ(KOVReadWholeFile(log.c_str(), &written), 0) << c.command;
    EXPECT_TRUE(Contains(written, c.logged)) << written;
  }
  // The rollback above finished its work although no one read its output.
  EXPECT_EQ(Json(OnDemo({"--json", "status"}))["installation"]["service_pack"]["level"], 2);
}

}  // namespace
}  // namespace kovtest
