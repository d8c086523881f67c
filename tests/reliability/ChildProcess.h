// Starts a helper program of the tests and waits for it, on both platforms
// (one source file each).
#ifndef KOV_TESTS_CHILDPROCESS_H
#define KOV_TESTS_CHILDPROCESS_H

#include <string>
#include <vector>

namespace kovtest {

// The folder of the running test program, where the helper programs are
// built too, in the platform's form.
std::string ProgramFolder();

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // waits for a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` (a full path) with `args`, inheriting the environment.
  // False when it cannot be started.
  bool Start(const std::string& program, const std::vector<std::string>& args);

  struct Ended {
    bool killed = false;  // ended by SIGKILL, or by TerminateProcess with code 9
    int code = -1;        // the exit code of a child that ended by itself
  };
  // Waits for the child to end.
  Ended Wait();

 private:
  long long handle_ = 0;  // the process id, or the process handle
  bool running_ = false;
};

}  // namespace kovtest

#endif  // KOV_TESTS_CHILDPROCESS_H
