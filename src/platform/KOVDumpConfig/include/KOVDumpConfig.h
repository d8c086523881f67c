// KOVDumpConfig: the machine-configuration checker. It compares the machine
// (through KOVMachineProbe) with the product's requirements: the file named by
// KOVPrereqFile, or the built-in defaults when it is unset.
//
// Requirements file, one record a line, '#' comments:
//   KOVINS-PREREQ 1
//   memory <bytes>
//   library <file name> <least version>
//   os <least version>
//   arch <architecture>
// A file replaces the built-in defaults as a whole; versions compare as dotted
// numbers.
#ifndef KOVDUMPCONFIG_H
#define KOVDUMPCONFIG_H

#include <memory>

#include "KOVDumpConfig_export.h"
#include "KOVUnicodeString.h"

// The result of one library check.
class KOVDumpConfig_EXPORT CheckDLLStatus {
 public:
  CheckDLLStatus();
  ~CheckDLLStatus();

  int status;                        // 0 met, 1 older version, 2 not found
  KOVUnicodeString name;             // the library's file name
  KOVUnicodeString requiredVersion;  // the least version required
  KOVUnicodeString location;         // where it was found
  KOVUnicodeString foundVersion;     // the version found
  KOVUnicodeString detail;           // a short explanation of the status
};

class KOVDumpConfig_EXPORT KOVDumpConfig {
 public:
  // Reads the requirements (see above).
  KOVDumpConfig();
  ~KOVDumpConfig();
  KOVDumpConfig(const KOVDumpConfig&) = delete;
  KOVDumpConfig& operator=(const KOVDumpConfig&) = delete;

  // Fills the available and the required memory in bytes (an amount beyond the
  // range of unsigned long is given as its maximum). 0 when the memory
  // suffices, 1 when not.
  int IsMemoryOK(unsigned long* available, unsigned long* required);
  // Sets `status` as KOVMachineProbe::NetworkAdapterStatus gives it and `text`
  // to its description.
  void CheckNetworkAdapter(int& status, KOVUnicodeString& text);
  // The number of library records of the requirements.
  int GetNbDLL();
  // Fills the GetNbDLL() records of `records` (followed by a null pointer), in
  // the order of the requirements.
  void CheckDLL(CheckDLLStatus** records);

  // The requirements themselves, for KOVInsPrereq and for tools.
  struct Requirements;
  const Requirements& GetRequirements() const;

 private:
  std::unique_ptr<Requirements> requirements_;
};

#endif  // KOVDUMPCONFIG_H
