// On Windows the machine's configuration lives under ProgramData, whatever
// folder the program was unpacked into: <ProgramData>\qxinstdata\trusted-keys.
#include "KOVSystem.h"
#include "TrustedKeysDefault.h"

std::string KOVInsDefaultTrustedKeyFolder() {
  const char* data = KOVGetEnv("ProgramData");
  std::string folder = data != nullptr && data[0] != '\0' ? data : "C:\\ProgramData";
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + "qxinstdata\\trusted-keys";
}
