// The built-in requirements on Linux, used when KOVPrereqFile is unset: what a
// current long-term distribution (glibc-based, kernel 5.10 or later, a C++
// runtime of GCC 10 or later) passes. See docs/requirements.md.
#include "Requirements.h"

const char* KOVDefaultRequirementsText() {
  return "KOVINS-PREREQ 1\n"
         "memory 1073741824\n"
         "library libstdc++.so.6 6.0.28\n"
         "os 5.10\n"
#if defined(__x86_64__)
         // The architecture this library was built for.
         "arch x86_64\n"
#elif defined(__aarch64__)
         "arch aarch64\n"
#endif
      ;
}
