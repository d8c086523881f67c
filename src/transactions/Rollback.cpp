// Rollback: undoes the pending service pack of one installation. Each package
// of the service-pack list has its files restored from their backups, its
// control list and .toc file deleted and its entry taken out of the table;
// then PRESENT is rewritten, the service-pack list deleted, the level file
// (and, with selector 20, the SDK log) put back, the table loaded anew and the
// installation's integrity checked.
#include <cerrno>
#include <string>
#include <vector>

#include "ControlPaths.h"
#include "EntrySteps.h"
#include "KOVINSToc.h"
#include "KOVInsData.h"
#include "KOVSystem.h"
#include "PreCheck.h"
#include "PresentWriter.h"
#include "ServicePackSteps.h"
#include "TxnMessages.h"
#include "TxnProgress.h"
#include "WordReader.h"

using namespace kovtxn;

namespace {

int FailUpdatePresent(const Reporter& report, const char* present, const char* why) {
  report.Report("Rollback.ErrUpdatePresent",
                ComposeText("Error Rollback - Cannot update file %s : %s\n", present, why),
                {present, why});
  return -10;
}

// Takes the package `name` out of `table` (when it is loaded). The table
// library's information message, or null when the removal brought none; the
// caller clears it.
const char* RemovePackage(KOVINSToc* table, const char* name, int type) {
  KOVINSToc::sResetInfoMsg();
  if (table) table->Remove(name, type);
  char* info = nullptr;
  KOVINSToc::sGetInfoMsg(info);
  return (info && *info) ? info : nullptr;
}

}  // namespace

int KOVInsData::Rollback(int selector) {
  Reporter report(DataMsgStream, MessageBuilder::kInsMsg, "Rollback", "Rollback.WarnSkippedEntry");
  // Every list name is checked before the first file is restored, so that a
  // bad package leaves the whole service pack pending and nothing changed.
  ServicePack pack;
  int code =
      OpenServicePack(kRollback, report, selector, UnloadDir, UnloadDirOS, UnloadDirZEB2, &pack);
  if (code != 0) return code;
  const char* install = pack.folders.install;
  const bool main = selector == 10;
  const bool withSdkLog = selector == 20;
  KOVINSToc* table = main ? Toc : TocZEB2;
  const char* present = main ? PresentPath : PresentPathZEB2;
  const int itemType = main ? 0 : 1;
  const RestoreVariant& variant = main ? kRollbackMain : kRollbackSdk;

  TreePath controlFolder, presentTemp, level, levelBackup, sdkLog, sdkLogBackup;
  std::string tooLong;
  if (!ComposeAll({{PathKind::kControlFolder, install, &controlFolder},
                   {PathKind::kPresentTemp, install, &presentTemp},
                   {PathKind::kLevelFile, install, &level},
                   {PathKind::kLevelBackup, install, &levelBackup}},
                  &tooLong) ||
      (withSdkLog && !ComposeAll({{PathKind::kSdkLog, install, &sdkLog},
                                  {PathKind::kSdkLogBackup, install, &sdkLogBackup}},
                                 &tooLong))) {
    return FailOpenList(kRollback, report, tooLong, ENAMETOOLONG);
  }

  ProgressMeter progress(Progress, "rollback");
  WordReader list;
  TreePath listPath, tocPath;
  for (const std::string& name : pack.names) {
    ComposePath(PathKind::kControlList, &listPath, install, name.c_str());
    ComposePath(PathKind::kTocFile, &tocPath, install, name.c_str());
    int error = list.Open(listPath.c_str());
    if (error == 0) {
      error = RestoreEntries(list, listPath.c_str(), pack.folders.base, variant, report, progress);
    }
    list.Close();
    // A list that could not be read to its end stays, so that the rest of
    // its package is not given up.
    if (error != 0) return FailOpenControl(kRollback, report, listPath.c_str(), error);
    ResetAndDelete(listPath.c_str());
    ResetAndDelete(tocPath.c_str());
    if (const char* info = RemovePackage(table, name.c_str(), itemType)) {
      int code = FailUpdatePresent(report, present, info);
      KOVINSToc::sClearInfoMsg();
      return code;
    }
    KOVINSToc::sClearInfoMsg();
  }

  // Nothing is written from a table that was never loaded.
  if (table) {
    int error = WritePresent(*table, present, presentTemp.c_str(), controlFolder.c_str());
    if (error != 0) return FailUpdatePresent(report, present, ErrorText(error).c_str());
  }
  pack.reader.Close();
  ResetAndDelete(pack.list.c_str());
  KOVDeleteFile(level.c_str());
  if (KOVFileAccess(levelBackup.c_str(), 0) == 0) {
    KOVRenameFile(levelBackup.c_str(), level.c_str());
  }
  if (withSdkLog) {
    KOVDeleteFile(sdkLog.c_str());
    if (KOVFileAccess(sdkLogBackup.c_str(), 0) == 0) {
      KOVRenameFile(sdkLogBackup.c_str(), sdkLog.c_str());
    }
  }
  progress.Finish();

  // The new table replaces the old one, and with it the GA level and hot-fix
  // name that were taken from the old one.
  ReplaceTable(selector, nullptr);
  KOVINSToc::sResetInfoMsg();
  ReplaceTable(selector, new KOVINSInstToc(present));
  char* info = nullptr;
  KOVINSToc::sGetInfoMsg(info);
  if (info && *info) {
    report.Report("Data.ErrOpenPresent", ComposeText("Cannot open file %s\n", present), {present});
    report.Line(info);
    KOVINSToc::sClearInfoMsg();
    return -11;
  }
  KOVINSToc::sClearInfoMsg();
  int integrity = main ? CheckIntegrity(0) : CheckIntegrityZEB2(0);
  if (integrity == 2) return 1;
  if (integrity == 0) return -12;
  return 0;
}
