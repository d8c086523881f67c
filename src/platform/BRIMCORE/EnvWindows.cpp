// The process environment on Windows, read and written as UTF-16 so that
// non-ASCII values survive whatever the ANSI code page. The C runtime keeps
// its own copy, which is updated too so that getenv agrees.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "EnvCache.h"
#include "KOVSystem.h"
#include "WideText.h"

const char* KOVGetEnv(const char* name) {
  std::wstring wide_name;
  if (!name || !*name || !brimcore::ToWide(name, &wide_name)) return nullptr;
  std::vector<wchar_t> buffer(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(),
                                      static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      // 0 is also the length of a variable set to "".
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
      return brimcore::KeepEnvValue(name, std::string());
    }
    if (n < buffer.size())
      return brimcore::KeepEnvValue(name, brimcore::FromWide(buffer.data(), n));
    buffer.resize(n);  // n counts the NUL when the buffer was too small
  }
}

int KOVSetEnv(const char* name, const char* value) {
  std::wstring wide_name, wide_value;
  if (!name || !*name || !brimcore::ToWide(name, &wide_name) ||
      wide_name.find(L'=') != std::wstring::npos) {
    return EINVAL;
  }
  if (value && !brimcore::ToWide(value, &wide_value)) return EINVAL;
  // The runtime first, since an empty value there removes the variable from
  // the process as well; the system call then sets what was asked for.
  _wputenv_s(wide_name.c_str(), value ? wide_value.c_str() : L"");
  if (SetEnvironmentVariableW(wide_name.c_str(), value ? wide_value.c_str() : nullptr)) return 0;
  // Unsetting a variable that is not set is no error.
  return !value && GetLastError() == ERROR_ENVVAR_NOT_FOUND ? 0 : EINVAL;
}
