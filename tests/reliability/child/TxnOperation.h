// The operations that the process tests run, by the names that the helper
// program takes: commit10, rollback10, rollback20 and removehfx (which first
// stores the hot fix's name with GetHFXLevel).
#ifndef KOV_TESTS_TXNOPERATION_H
#define KOV_TESTS_TXNOPERATION_H

#include <string>

#include "KOVInsData.h"

namespace kovtest {

inline int RunTxnOperation(KOVInsData& data, const std::string& operation) {
  if (operation == "commit10") return data.Commit(10);
  if (operation == "rollback10") return data.Rollback(10);
  if (operation == "rollback20") return data.Rollback(20);
  char* name = nullptr;
  data.GetHFXLevel(name);
  return data.RemoveHFX();
}

}  // namespace kovtest

#endif  // KOV_TESTS_TXNOPERATION_H
