// Rollback: undoes the pending service pack of one installation. Each package
// of the service-pack list has its files restored from their backups, its
// control list and .toc file deleted and its entry taken out of the table;
// then PRESENT is rewritten, the service-pack list deleted, the level file
// (and, where the selector asks for it, the SDK log) put back, the table loaded anew and the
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
#include "TxnRecord.h"
#include "TxnSession.h"
#include "data/KOVInsDataOwners.h"
#include "data/TableInfo.h"

using namespace kovtxn;

namespace {

const SessionMessages kRollbackSession = {"Rollback", "Rollback", -7};

int FailUpdatePresent(const Reporter& report, const char* present, const char* why) {
  report.Report("Rollback.ErrUpdatePresent",
                KOVInsComposeText("Error Rollback - Cannot update file %s : %s\n", present, why),
                {present, why});
  return -10;
}

// Puts the level file (or the SDK log) back from its backup. A resumed
// rollback whose backup existed at the start and is gone has done it already:
// the file in place is the one put back.
void PutBackLevel(const char* file, const char* backup, bool backupRecorded) {
  const bool backupNow = KOVFileAccess(backup, 0) == 0;
  if (backupRecorded && !backupNow) return;
  KOVDeleteFile(file);
  if (backupNow) KOVRenameFile(backup, file);
}

}  // namespace

int KOVInsData::Rollback(int selector) {
  Reporter report(DataMsgStream, MessageBuilder::kInsMsg, "Rollback", "Rollback.WarnSkippedEntry");
  const Installation selected = Owners::Select(*this, selector);
  ServicePack pack;
  int code = SelectServicePack(kRollback, report, selected, &pack);
  if (code != 0) return code;
  const char* install = pack.folders.install;
  const bool main = selected.main;
  const bool withSdkLog = selected.withSdkLog;
  const char* present = selected.present;
  const int itemType = selected.itemType;
  const RestoreVariant& variant = main ? kRollbackMain : kRollbackSdk;

  TxnSession session(TxnKind::kRollback, selector, kRollbackSession, report);
  TxnSession::Found found = session.Start(install, &code);
  if (found == TxnSession::kFailed) return code;
  // After waiting for another transaction, the table is what it left.
  if (session.waited()) {
    if (KOVINSInstToc* fresh = FreshTable(selected.table, present)) {
      ReplaceTable(selector, fresh);
    }
  }
  KOVINSToc* table = Owners::Select(*this, selector).table;
  const bool resume = found == TxnSession::kResume;
  if (!resume) {
    code = ReadServicePack(kRollback, report, &pack);
    if (code != 0) return code;
  }

  TreePath controlFolder, presentTemp, level, levelBackup, sdkLog, sdkLogBackup;
  std::string tooLong;
  const bool fits = ComposeAll({{PathKind::kControlFolder, install, &controlFolder},
                                {PathKind::kPresentTemp, install, &presentTemp},
                                {PathKind::kLevelFile, install, &level},
                                {PathKind::kLevelBackup, install, &levelBackup}},
                               &tooLong) &&
                    (!withSdkLog || ComposeAll({{PathKind::kSdkLog, install, &sdkLog},
                                                {PathKind::kSdkLogBackup, install, &sdkLogBackup}},
                                               &tooLong));
  RecordHead head = session.head();
  if (!resume) {
    // Every list name is checked before the first file is restored, so that a
    // bad package leaves the whole service pack pending and nothing changed;
    // the record of what the rollback will do is written on the way.
    ExistenceProbe probe;
    ListRecording recording{&session.writer(), true, pack.folders.base, &probe};
    if (fits) {
      head.levelBackup = KOVFileAccess(levelBackup.c_str(), 0) == 0;
      head.sdkLogBackup = withSdkLog && KOVFileAccess(sdkLogBackup.c_str(), 0) == 0;
      code = session.Begin(head);
      if (code != 0) return code;
    }
    code = CheckServicePack(kRollback, report, pack, fits ? &recording : nullptr);
    if (code != 0) {
      session.Abandon();
      return code;
    }
  }
  if (!fits) return FailOpenList(kRollback, report, tooLong, ENAMETOOLONG);
  if (!resume) {
    code = session.Finish();
    if (code != 0) return code;
  }

  ProgressMeter progress(Progress, "rollback");
  TreePath listPath, tocPath;
  // The end of one package, once its files are restored.
  auto finishPackage = [&](const char* name) {
    ResetAndDelete(listPath.c_str());
    ResetAndDelete(tocPath.c_str());
    TableInfo removal;
    if (table) table->Remove(name, itemType);
    if (const char* info = removal.Message()) return FailUpdatePresent(report, present, info);
    return 0;
  };
  // The packages and their entries come from the record, with what existed
  // of each entry's files at the start: the service-pack list and the
  // control lists of the packages done may be gone.
  RecordReader record;
  int error = record.Open(session.recordPath());
  RecordReader::Item item = error == 0 ? record.Next() : RecordReader::kDamaged;
  while (item == RecordReader::kList) {
    const std::string name = record.name();
    ComposePath(PathKind::kControlList, &listPath, install, name.c_str());
    ComposePath(PathKind::kTocFile, &tocPath, install, name.c_str());
    item = RestoreRecordedEntries(record, listPath.c_str(), pack.folders.base, variant, resume,
                                  report, progress);
    if (item == RecordReader::kDamaged) break;
    code = finishPackage(name.c_str());
    if (code != 0) return code;
  }
  // A record that cannot be read to its end stays, so that the rest of the
  // service pack is not given up; so does the list of the package at which
  // the reading stopped.
  if (item != RecordReader::kEnd) {
    session.Keep();
    return FailOpenList(kRollback, report, session.recordPath(),
                        record.error() != 0 ? record.error() : EBADMSG);
  }

  // Nothing is written from a table that was never loaded.
  if (table) {
    error = WritePresent(*table, present, presentTemp.c_str(), controlFolder.c_str());
    if (error != 0) {
      session.Keep();
      return FailUpdatePresent(report, present, ErrorText(error).c_str());
    }
  }
  pack.reader.Close();
  ResetAndDelete(pack.list.c_str());
  PutBackLevel(level.c_str(), levelBackup.c_str(), resume && head.levelBackup);
  if (withSdkLog) PutBackLevel(sdkLog.c_str(), sdkLogBackup.c_str(), resume && head.sdkLogBackup);
  progress.Finish();

  // The new table replaces the old one, and with it the GA level and hot-fix
  // name that were taken from the old one.
  ReplaceTable(selector, nullptr);
  {
    TableInfo load;
    ReplaceTable(selector, new KOVINSInstToc(present));
    if (const char* info = load.Message()) {
      report.Report("Data.ErrOpenPresent", KOVInsComposeText("Cannot open file %s\n", present),
                    {present});
      report.Line(info);
      return -11;
    }
  }
  int integrity = main ? CheckIntegrity(0) : CheckIntegrityZEB2(0);
  if (integrity == 2) return 1;
  if (integrity == 0) return -12;
  return 0;
}
