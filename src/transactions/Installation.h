// The installation a selector names, as one value: its folders, its table and
// PRESENT path, the table's item filter, how a rollback restores its entries,
// and whether the SDK's service-pack log is handled. Made once from the
// selector and the object (KOVInsData::Owners::Select), then read by the
// transactions, the queries and the resume record; nothing else decodes the
// selector.
#ifndef KOV_TRANSACTIONS_INSTALLATION_H
#define KOV_TRANSACTIONS_INSTALLATION_H

#include "ControlPaths.h"
#include "Selector.h"

class KOVINSInstToc;

namespace kovtxn {

struct RestoreVariant;

struct Installation {
  int selector = kovlayout::kSelectMain;            // as the caller gave it: the record keeps it
  bool main = true;                                 // the main installation, else the SDK
  bool withSdkLog = false;                          // the SDK's service-pack log is handled too
  Folders folders;                                  // null where the installation has no folder
  const char* present = nullptr;                    // its PRESENT path (null before Init)
  KOVINSInstToc* table = nullptr;                   // its table, null when none is loaded
  int itemType = 0;                                 // the item filter of its table's entries
  const RestoreVariant* rollbackRestore = nullptr;  // how a rollback restores an entry

  // True when the selected installation has its folders.
  bool HasFolders() const { return folders.install != nullptr && folders.base != nullptr; }
};

// The installation of `selector`, from the object's parent, main and SDK
// folders, PRESENT paths and tables.
Installation SelectInstallation(int selector, const char* parent, const char* mainFolder,
                                const char* sdkFolder, const char* present, const char* sdkPresent,
                                KOVINSInstToc* table, KOVINSInstToc* sdkTable);

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_INSTALLATION_H
