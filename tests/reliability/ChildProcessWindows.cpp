/*
 * Starts a child with CreateProcessW and waits on its process handle, which handle_ holds from a
 * successful Start until Wait closes it. Start turns the UTF-8 program path and arguments into
 * UTF-16 and joins them, each quoted, into one command line. The destructor waits only if the
 * caller has not.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "ChildProcess.h"

namespace kovtest {
namespace {

std::wstring Wide(const std::string& text) {
  // With length -1 the count includes the terminating zero: "ab" gives n = 3 and a string of 2,
  // and empty text gives 1 and needs no second call.
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], n);
  return wide;
}

// One argument quoted for the command line as the C runtime splits it.
std::wstring Quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  int slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes are special only before a quote: a\b stays as it is, while a\" becomes a\\\" so
    // that both characters survive the split.
    out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(2 * slashes, L'\\');
  return out + L"\"";
}

}  // namespace

std::string ProgramFolder() {
  wchar_t path[MAX_PATH];
  DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A result of MAX_PATH means that the path was cut to fit the buffer.
  if (n == 0 || n >= MAX_PATH) return ".";
  int size =
      ::WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string program(size, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(n), &program[0], size, nullptr, nullptr);
  return program.substr(0, program.rfind('\\'));
}

ChildProcess::~ChildProcess() {
  if (running_) Wait();
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args) {
  std::wstring line = Quoted(Wide(program));
  for (const std::string& arg : args) line += L" " + Quoted(Wide(arg));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!::CreateProcessW(Wide(program).c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
    return false;
  }
  ::CloseHandle(info.hThread);
  handle_ = reinterpret_cast<long long>(info.hProcess);
  running_ = true;
  return true;
}

ChildProcess::Ended ChildProcess::Wait() {
  Ended ended;
  if (!running_) return ended;
  running_ = false;
  HANDLE process = reinterpret_cast<HANDLE>(handle_);
  ::WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  ::CloseHandle(process);
  // The helper kills itself with code 9 and never ends with it otherwise.
  ended.killed = code == 9;
  // A killed child also reports its code here, 9, where the POSIX version leaves -1.
  ended.code = static_cast<int>(code);
  return ended;
}

}  // namespace kovtest
