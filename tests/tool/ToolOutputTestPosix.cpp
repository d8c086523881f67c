// kovinst's standard output on POSIX: output lost to a full device is a
// failure; a reader that went away stops the tool with SIGPIPE, as with any
// program in a pipeline.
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
  struct Case {
    std::string command;
    int exit_status;
    std::string err;
  } cases[] = {
      {on + "status >/dev/full", 1, "kovinst: write error: No space left on device\n"},
      {on + "--json status >/dev/full", 1, "kovinst: write error: No space left on device\n"},
      {"KOVINST --help >/dev/full", 1, "kovinst: write error: No space left on device\n"},
      {on + "status >/dev/null", 0, ""},
      // The reader is gone before the tool writes.
      {"{ sleep 0.3; " + on + "status; echo \"exit $?\" >&2; } | true", 0, "exit 141\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = Shell(c.command);
    EXPECT_EQ(result.exit_status, c.exit_status) << c.command << ": " << result.err;
    EXPECT_EQ(result.err, c.err) << c.command;
  }
}

}  // namespace
}  // namespace kovtest
