/*
 * Starts the program with CreateProcessW, its output and error going into two pipes, and reads
 * both at once: one on a helper thread, one on the calling thread. The arguments have to be joined
 * into a single command line, so Quote escapes each for the C runtime's splitting rules. Handles
 * are closed on every path, and the status stays at -1 if the process does not start.
 */
#include <windows.h>

#include <thread>

#include "Process.h"

namespace kovtest {

namespace {

// With length -1 the count n includes the terminating null, so "ab" gives n = 3 and a string of 2
// characters; the second call writes its null over the string's own terminator. A failed
// conversion gives an empty string.
std::wstring Wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], n);
  return wide;
}

// One argument quoted as the C runtime splits a command line.
std::wstring Quote(const std::wstring& arg) {
  // An empty argument must be quoted too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there they are doubled and one more escapes the
    // quote, elsewhere they stay as they are. So a\"b, with one backslash, becomes "a\\\"b", with
    // three.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

void Drain(HANDLE pipe, std::string* sink) {
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink->append(buffer, n);
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         bool /*stderr_terminal*/) {
  ProcessResult result;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return result;
  if (!CreatePipe(&err_read, &err_write, &inherit, 0)) {
    CloseHandle(out_read);
    CloseHandle(out_write);
    return result;
  }
  // Both ends were created inheritable, but the child needs only the write ends; the read ends
  // stay private to this process.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE null_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);

  std::wstring command_line = Quote(Wide(program));
  for (const std::string& arg : args) command_line += L" " + Quote(Wide(arg));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_in;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may modify the command line buffer, hence the writable string. Inheritance is
  // on so that the child receives the three standard handles.
  const BOOL started = CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  // The child now holds its own copies. While these stayed open, ReadFile would never report the
  // end of the pipe.
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (null_in != INVALID_HANDLE_VALUE) CloseHandle(null_in);
  if (started) {
    // Draining one pipe after the other could deadlock: the child might fill the second while this
    // side still waits on the first. The join must come before the result is returned, because the
    // thread writes into it.
    std::thread err_reader(Drain, err_read, &result.err);
    Drain(out_read, &result.out);
    err_reader.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) result.exit_status = static_cast<int>(code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(out_read);
  CloseHandle(err_read);
  return result;
}

}  // namespace kovtest
