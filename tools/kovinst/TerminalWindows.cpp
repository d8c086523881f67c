// windows.h first: the other two need its types.
#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "Terminal.h"

namespace kovinst {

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
