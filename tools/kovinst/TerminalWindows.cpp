// windows.h first: the other two need its types.
#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "Terminal.h"

namespace kovinst {

namespace {

std::atomic<int> stop_status{0};

// Called on a thread of its own for each console event. The first request
// is noted; a later one is left to the default handler, which ends the
// process. The system ends the process once the handler of a closed window,
// a logoff or a shutdown returns: that handler waits instead, so that the
// stopped transaction ends the program on its own (the system still ends it
// after its own grace time).
BOOL WINAPI OnConsoleEvent(DWORD event) {
  int status = 0;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      status = 128 + 2;  // SIGINT
      break;
    case CTRL_CLOSE_EVENT:
      status = 128 + 1;  // SIGHUP
      break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      status = 128 + 15;  // SIGTERM
      break;
    default:
      return FALSE;
  }
  int none = 0;
  if (!stop_status.compare_exchange_strong(none, status)) return FALSE;
  if (status != 128 + 2) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void CatchStopRequests() {
  stop_status = 0;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void ReleaseStopRequests() { SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

int StopRequestStatus() { return stop_status.load(); }

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &arg[0], n, nullptr, nullptr);
    args.push_back(arg);
  }
  LocalFree(wide);
  return args;
}

void PrepareConsole() { SetConsoleOutputCP(CP_UTF8); }

std::string ToolPath() {
  std::vector<wchar_t> path(32768);  // the longest path Windows has
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return "kovinst";
  const int size = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(n), nullptr, 0,
                                       nullptr, nullptr);
  std::string text(size > 0 ? size : 0, '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(n), &text[0], size, nullptr,
                        nullptr);
  }
  return text.empty() ? "kovinst" : text;
}

// cmd.exe: a word with blanks or its special characters goes in double quotes.
std::string ShellWord(const std::string& text) {
  return !text.empty() && text.find_first_of(" \t&|<>^()%!\"") == std::string::npos
             ? text
             : '"' + text + '"';
}

std::string EnvironmentLine(const std::string& name, const std::string& value) {
  return "set " + name + "=" + value;  // cmd takes the rest of the line, blanks and all
}

void HoldClosedPipe() {}

void EndAsClosedPipe() { std::_Exit(141); }

}  // namespace kovinst
