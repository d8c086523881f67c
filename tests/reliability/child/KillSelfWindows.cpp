#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>

#include "KillSelf.h"

namespace kovtest {

void KillSelf() {
  ::TerminateProcess(::GetCurrentProcess(), 9);
  std::abort();  // not reached: the process is gone
}

}  // namespace kovtest
