// The platform's machine probe (MachineProbePosix.cpp or
// MachineProbeWindows.cpp). The caller owns the result.
#ifndef KOVDUMPCONFIG_PLATFORMMACHINEPROBE_H
#define KOVDUMPCONFIG_PLATFORMMACHINEPROBE_H

#include "KOVMachineProbe.h"

KOVMachineProbe* KOVNewPlatformMachineProbe();

#endif  // KOVDUMPCONFIG_PLATFORMMACHINEPROBE_H
