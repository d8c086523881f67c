#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "Terminal.h"

namespace kovinst {

namespace {

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[sizeof kStopSignals / sizeof kStopSignals[0]];
std::atomic<int> stop_status{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// Notes the first request; any later one meets the default action. The other
// stop signals are blocked while it runs, so that one sent together with it
// is delivered after the reset; one that another thread takes meanwhile
// finds the request noted and ends the program itself.
extern "C" void OnStopSignal(int signal) {
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  int none = 0;
  if (!stop_status.compare_exchange_strong(none, 128 + signal)) {
    sigaction(signal, &plain, nullptr);
    raise(signal);
    return;
  }
  for (const int stop : kStopSignals) sigaction(stop, &plain, nullptr);
}

}  // namespace

void CatchStopRequests() {
  stop_status = 0;
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int stop : kStopSignals) sigaddset(&action.sa_mask, stop);
  int i = 0;
  for (const int stop : kStopSignals) sigaction(stop, &action, &previous[i++]);
}

void ReleaseStopRequests() {
  int i = 0;
  for (const int stop : kStopSignals) sigaction(stop, &previous[i++], nullptr);
}

int StopRequestStatus() { return stop_status.load(); }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void PrepareConsole() {}

std::string ToolPath() {
  char path[PATH_MAX];
  // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
  // counts as a failure.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  return n > 0 && static_cast<std::size_t>(n) < sizeof path ? std::string(path, n) : "kovinst";
}

std::string ShellWord(const std::string& text) {
  if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789/._-+=:,@%") == std::string::npos) {
    return text;
  }
  std::string word = "'";
  // A quote closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

std::string EnvironmentLine(const std::string& name, const std::string& value) {
  return "export " + name + "=" + ShellWord(value);
}

void HoldClosedPipe() { std::signal(SIGPIPE, SIG_IGN); }

void EndAsClosedPipe() {
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
  _exit(141);
}

}  // namespace kovinst
