// KOVDumpConfig: the machine-configuration checker. It compares the machine
// (through KOVMachineProbe) with the product's requirements: the file named by
// KOVPrereqFile, or the built-in defaults when it is unset or empty.
//
// Requirements file, one record a line, blank lines and '#' comments ignored:
//   KOVINS-PREREQ 1
//   memory <bytes>
//   library <file name> <least version>
//   os <least version>
//   arch <architecture>
// The first record is the magic line. memory, os and arch come at most once;
// library records are checked in the file's order. A file replaces the
// built-in defaults as a whole. Versions compare as dotted numbers.
//
// A file that cannot be read or is malformed requires nothing of memory and
// libraries; its error is kept in Requirements::error, and KOVInsPrereq
// (KOVInsUtil.h) answers negative with it, so that the fault reaches the user
// instead of a guess about what the file meant.
#ifndef KOVDUMPCONFIG_H
#define KOVDUMPCONFIG_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KOVDumpConfig_export.h"
#include "KOVUnicodeString.h"

// The result of one library check. The texts are empty when created.
class KOVDumpConfig_EXPORT CheckDLLStatus {
 public:
  CheckDLLStatus();
  ~CheckDLLStatus();

  int status;                        // 0 met, 1 older version, 2 not found
  KOVUnicodeString name;             // the library's file name
  KOVUnicodeString requiredVersion;  // the least version required
  KOVUnicodeString location;         // where it was found ("" when not found)
  KOVUnicodeString foundVersion;     // the version found ("" when not found or unknown)
  KOVUnicodeString detail;           // a short English explanation of the status
};

// Compares two versions as dotted numbers: "1.10" > "1.9", missing parts are
// 0 ("2" == "2.0.0"). Only the leading dotted number counts ("6.1.0-18-amd64"
// is 6.1.0); a text without one is 0. Numbers of any length compare exactly.
// Returns -1, 0 or 1 as `a` is below, equal to or above `b`.
KOVDumpConfig_EXPORT int KOVCompareVersions(const char* a, const char* b);

class KOVDumpConfig_EXPORT KOVDumpConfig {
 public:
  // What the product requires of the machine.
  struct Library {
    std::string name;     // a plain file name, no folder
    std::string version;  // the least version, dotted numbers
  };
  struct Requirements {
    std::string source;        // the file read; "" for the built-in defaults
    std::string error;         // why the file was refused; "" when it was read
    std::uint64_t memory = 0;  // least available memory in bytes; 0 for none
    std::vector<Library> libraries;
    std::string os;    // least operating-system version; "" for none
    std::string arch;  // processor architecture; "" for any
  };

  // Reads the requirements (see above); never fails.
  KOVDumpConfig();
  ~KOVDumpConfig();
  KOVDumpConfig(const KOVDumpConfig&) = delete;
  KOVDumpConfig& operator=(const KOVDumpConfig&) = delete;

  // Fills the available and the required memory in bytes (either pointer may
  // be null). The comparison is made on 64 bits; an amount beyond the range of
  // unsigned long is given as its maximum, never wrapped. 0 when the memory
  // suffices, 1 when not.
  int IsMemoryOK(unsigned long* available, unsigned long* required);
  // Sets `status` as KOVMachineProbe::NetworkAdapterStatus gives it (1, -1,
  // -2, -3, or an error number of the system) and `text` to what was found.
  void CheckNetworkAdapter(int& status, KOVUnicodeString& text);
  // The number of library records of the requirements.
  int GetNbDLL();
  // Fills the records of `records`, in the order of the requirements, up to
  // GetNbDLL() of them or the first null pointer, whichever comes first.
  void CheckDLL(CheckDLLStatus** records);

  // The requirements themselves, for KOVInsPrereq and for tools.
  const Requirements& GetRequirements() const;

 private:
  std::unique_ptr<Requirements> requirements_;
};

#endif  // KOVDUMPCONFIG_H
