// What kovinst needs of the console, one implementation a platform
// (TerminalPosix.cpp, TerminalWindows.cpp).
#ifndef KOVINST_TERMINAL_H
#define KOVINST_TERMINAL_H

#include <string>
#include <vector>

namespace kovinst {

// True when standard error is a terminal (and not a file or a pipe).
bool StandardErrorIsTerminal();

// The program's arguments as UTF-8, argv[0] first (on Windows from the wide
// command line, whatever the ANSI code page).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes the console show UTF-8 output (Windows); nothing elsewhere.
void PrepareConsole();

// The path of the running program, for lines to paste; "kovinst" when the
// system does not tell.
std::string ToolPath();

// `text` as one word of the platform's shell, quoted when it needs it.
std::string ShellWord(const std::string& text);

// The shell line that sets the environment variable `name` to `value`
// ("export NAME=value", "set NAME=value").
std::string EnvironmentLine(const std::string& name, const std::string& value);

// While a log is open, a closed standard output must not end the program
// before the log says so: writes to it then fail (EPIPE) instead of raising
// SIGPIPE. Nothing where there is no such signal.
void HoldClosedPipe();

// Catches the platform's requests to stop until ReleaseStopRequests: POSIX
// SIGINT (Ctrl-C), SIGTERM and SIGHUP; Windows the console's Ctrl-C and
// Ctrl-Break (as SIGINT), its window closed (as SIGHUP), the user's logoff
// and the shutdown (as SIGTERM). The first one only notes its exit status,
// 128 + the signal's number (130, 143, 129); a second one, of any of them,
// ends the program at once as the system ends it by default. Release puts
// back what was there before.
void CatchStopRequests();
void ReleaseStopRequests();

// The exit status of the first stop request caught since CatchStopRequests;
// 0 when none was. Safe to call from any thread.
int StopRequestStatus();

// Ends the program as a closed pipe would have: SIGPIPE, which the shell
// shows as status 141 (exit status 141 where there is no such signal).
[[noreturn]] void EndAsClosedPipe();

}  // namespace kovinst

#endif  // KOVINST_TERMINAL_H
