// The operations that the process tests run, by the names that the helper
// program takes: commit10, rollback10, rollback20, removehfx (which first
// stores the hot fix's name with GetHFXLevel), and installsp:FOLDER and
// installhfx:FOLDER, which install the payload in FOLDER on the main
// installation, unsigned payloads allowed.
#ifndef KOV_TESTS_TXNOPERATION_H
#define KOV_TESTS_TXNOPERATION_H

#include <string>

#include "KOVInsData.h"

namespace kovtest {

inline int RunTxnOperation(KOVInsData& data, const std::string& operation) {
  if (operation == "commit10") return data.Commit(10);
  if (operation == "rollback10") return data.Rollback(10);
  if (operation == "rollback20") return data.Rollback(20);
  for (const std::string install : {"installsp:", "installhfx:"}) {
    if (operation.compare(0, install.size(), install) != 0) continue;
    data.SetAllowUnsigned(1);
    const std::string payload = operation.substr(install.size());
    return install == "installsp:" ? data.InstallSP(payload.c_str(), 10)
                                   : data.InstallHFX(payload.c_str());
  }
  char* name = nullptr;
  data.GetHFXLevel(name);
  return data.RemoveHFX();
}

}  // namespace kovtest

#endif  // KOV_TESTS_TXNOPERATION_H
