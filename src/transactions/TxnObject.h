// What a transaction may use of the object beside the installation it works
// on (Installation.h): the message stream, the progress sink, and the two
// calls back into the object that a rollback and a hot-fix removal make. A
// transaction is a function over these two values and the file system seam;
// it touches nothing else of the object.
#ifndef KOV_TRANSACTIONS_TXNOBJECT_H
#define KOV_TRANSACTIONS_TXNOBJECT_H

#include <functional>
#include <iosfwd>

#include "Installation.h"

class KOVINSInstToc;
class KOVInsProgress;
class KOVInsTxnEvents;

namespace kovtxn {

struct TxnObject {
  std::ostream* messages = nullptr;    // the information-message stream; null for none
  KOVInsProgress* progress = nullptr;  // null for none
  KOVInsTxnEvents* events = nullptr;   // null for none
  int jobs = 1;                        // workers of the file work; 1 for the calling thread alone
  int lockTimeout = -1;  // seconds to wait for another transaction's lock; negative: no limit
  // Lets go of the installation's table and holds `table` (may be null) in
  // its place, with what the object takes from it; returns the table now
  // held.
  std::function<KOVINSInstToc*(KOVINSInstToc* table)> replaceTable;
  // Holds `table`, loaded anew because the file changed, in place of the
  // installation's table as replaceTable does, but keeps the old one alive
  // until the object goes: texts handed out from it stay valid.
  std::function<KOVINSInstToc*(KOVINSInstToc* table)> refreshTable;
  // The installation's integrity check in its first mode: 0 damaged, 1
  // sound, 2 sound with a warning.
  std::function<int()> checkIntegrity;
};

// The transactions. Each returns the code its KOVInsData member returns.
int Commit(const Installation& installation, const TxnObject& object);
int Rollback(Installation installation, const TxnObject& object);
// `hotfix` is the name GetHFXLevel stored, null when none.
int RemoveHotfix(const Installation& installation, const char* hotfix, const TxnObject& object);
// Install the payload in the folder `payload` (transactions/Install.cpp);
// `allowUnsigned` lets a payload without a signature through with a warning.
int InstallServicePack(const Installation& installation, const char* payload, bool allowUnsigned,
                       const TxnObject& object);
int InstallHotfix(const Installation& installation, const char* payload, bool allowUnsigned,
                  const TxnObject& object);

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_TXNOBJECT_H
