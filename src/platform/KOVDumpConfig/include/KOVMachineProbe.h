// KOVMachineProbe: the one seam between the machine checks and the machine.
// The platform implementation (Linux or Windows, one source file each) is the
// default; a test puts its own in place with SetCurrent to play any machine.
#ifndef KOVMACHINEPROBE_H
#define KOVMACHINEPROBE_H

#include <cstdint>
#include <string>

#include "KOVDumpConfig_export.h"

class KOVDumpConfig_EXPORT KOVMachineProbe {
 public:
  virtual ~KOVMachineProbe();

  // Available physical memory in bytes; 0 when it cannot be measured.
  virtual std::uint64_t AvailableMemory() = 0;
  // 1: a non-loopback adapter that is up and has an address; -1 none found;
  // -2 found but none up; -3 up but none has an address; a positive system
  // error number when the adapters cannot be listed. `text` (may be null)
  // receives a short English description of what was found.
  virtual int NetworkAdapterStatus(std::string* text) = 0;
  // Finds the system library `name` (a plain file name) where the system's
  // loader would look, without loading it or running any of its code. Returns
  // true when it is found, with its version ("" when the version cannot be
  // told) and its path; false otherwise, the texts then untouched.
  virtual bool FindLibrary(const std::string& name, std::string* version,
                           std::string* location) = 0;
  // The operating system's version (kernel release on Linux,
  // major.minor.build on Windows) and the processor architecture (x86_64, ...).
  virtual std::string OsVersion() = 0;
  virtual std::string Architecture() = 0;

  // The platform's probe; never null, never destroyed.
  static KOVMachineProbe* Default();
  static KOVMachineProbe* Current();
  // Puts `probe` in place (null restores the default); returns the previous one.
  static KOVMachineProbe* SetCurrent(KOVMachineProbe* probe);
};

#endif  // KOVMACHINEPROBE_H
