// The product's own prerequisites: the operating system's version and the
// processor architecture that the requirements name.
#include <string>

#include "KOVDumpConfig.h"
#include "KOVInsUtil.h"
#include "KOVMachineProbe.h"

int KOVInsPrereq(KOVUnicodeString* explanation) {
  KOVDumpConfig checker;
  const KOVDumpConfig::Requirements& required = checker.GetRequirements();
  std::string why;
  if (!required.error.empty()) {
    // A broken requirements file must not pass for a machine that meets it.
    why = "Check prerequisites : KO\nRequirements file error: " + required.error + "\n";
  } else {
    KOVMachineProbe* machine = KOVMachineProbe::Current();
    if (!required.os.empty()) {
      const std::string os = machine->OsVersion();
      if (KOVCompareVersions(os.c_str(), required.os.c_str()) < 0) {
        why += "Operating system version = " + (os.empty() ? std::string("unknown") : os) +
               " Required version = " + required.os + "\n";
      }
    }
    if (!required.arch.empty()) {
      const std::string arch = machine->Architecture();
      if (arch != required.arch) {
        why += "Processor architecture = " + (arch.empty() ? std::string("unknown") : arch) +
               " Required architecture = " + required.arch + "\n";
      }
    }
    if (!why.empty()) why = "Check prerequisites : KO\n" + why;
  }
  if (why.empty()) return 0;
  if (explanation != nullptr) *explanation = why.c_str();
  return -1;
}
