#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "KillSelf.h"

namespace kovtest {

void KillSelf() {
  ::kill(::getpid(), SIGKILL);
  std::abort();  // not reached: SIGKILL cannot be caught
}

}  // namespace kovtest
