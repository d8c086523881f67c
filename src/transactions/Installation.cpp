/*
 * Fills one Installation from the selector, taking either the main or the SDK set of the caller's
 * arguments. Nulls pass through unchecked, and the table and PRESENT path are borrowed pointers
 * that must outlive the result.
 */
#include "Installation.h"

#include "EntrySteps.h"
#include "Selector.h"

namespace kovtxn {

Installation SelectInstallation(int selector, const char* parent, const char* mainFolder,
                                const char* sdkFolder, const char* present, const char* sdkPresent,
                                KOVINSInstToc* table, KOVINSInstToc* sdkTable) {
  Installation installation;
  installation.selector = selector;
  installation.main = kovlayout::SelectsMain(selector);
  installation.withSdkLog = kovlayout::HandlesSdkLog(selector);
  if (installation.main) {
    installation.folders = {mainFolder, parent, sdkFolder};
    installation.present = present;
    installation.table = table;
    installation.itemType = 0;
    installation.rollbackRestore = &kRollbackMain;
  } else {
    // The SDK folder takes the first two places, where the main branch puts the main folder and
    // its parent.
    installation.folders = {sdkFolder, sdkFolder, mainFolder};
    installation.present = sdkPresent;
    installation.table = sdkTable;
    installation.itemType = 1;
    installation.rollbackRestore = &kRollbackSdk;
  }
  return installation;
}

}  // namespace kovtxn
