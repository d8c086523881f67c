/*
 * Covers the console needs with POSIX calls and shell quoting. HoldClosedPipe ignores SIGPIPE, so
 * EndAsClosedPipe has to restore the default action before it raises the signal.
 */
#include <limits.h>
#include <unistd.h>

#include <csignal>

#include "Terminal.h"

namespace kovinst {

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
