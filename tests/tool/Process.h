// Runs a program as a child process and collects what it prints, for tests
// of the command-line tool. One implementation a platform.
#ifndef KOV_TESTS_TOOL_PROCESS_H
#define KOV_TESTS_TOOL_PROCESS_H

#include <string>
#include <vector>

namespace kovtest {

struct ProcessResult {
  int exit_status = -1;  // -1 when the program could not be started or was killed
  std::string out;       // standard output
  std::string err;       // standard error
};

// Runs `program` with `args` (UTF-8) in the test's environment and waits for
// it. With `stderr_terminal` its standard error is a pseudo terminal (POSIX
// only; elsewhere a pipe as usual). Standard input is empty.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         bool stderr_terminal = false);

}  // namespace kovtest

#endif  // KOV_TESTS_TOOL_PROCESS_H
