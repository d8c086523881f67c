/*
 * Starts a child with posix_spawn and reaps it with waitpid, keeping its process id in handle_ in
 * between. A successful Start sets running_ and Wait clears it, so a child is waited for once, by
 * the caller or else by the destructor.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>

#include "ChildProcess.h"

extern char** environ;

namespace kovtest {

std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  const std::string program(path, static_cast<std::size_t>(n));
  return program.substr(0, program.rfind('/'));
}

ChildProcess::~ChildProcess() {
  if (running_) Wait();
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of all, which must stay unchanged until the spawn returns.
  for (std::string& arg : all) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  pid_t pid;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  handle_ = pid;
  running_ = true;
  return true;
}

ChildProcess::Ended ChildProcess::Wait() {
  Ended ended;
  if (!running_) return ended;
  running_ = false;
  int status = 0;
  pid_t got;
  // A signal handled by the parent can interrupt the wait, so EINTR repeats it.
  do {
    got = ::waitpid(static_cast<pid_t>(handle_), &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return ended;
  if (WIFSIGNALED(status)) {
    ended.killed = WTERMSIG(status) == SIGKILL;
  } else if (WIFEXITED(status)) {
    ended.code = WEXITSTATUS(status);
  }
  return ended;
}

}  // namespace kovtest
