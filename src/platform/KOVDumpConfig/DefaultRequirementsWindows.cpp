// The built-in requirements on Windows, used when KOVPrereqFile is unset:
// Windows 10 or later on a 64-bit x86 processor. Every Windows since 10 has
// kernel32.dll at version 10.0 or later. See docs/requirements.md.
#include "Requirements.h"

const char* KOVDefaultRequirementsText() {
  return "KOVINS-PREREQ 1\n"
         "memory 1073741824\n"
         "library kernel32.dll 10.0\n"
         "os 10.0\n"
         "arch x86_64\n";
}
