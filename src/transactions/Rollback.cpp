// Rollback: undoes the pending service pack of one installation, or backs out
// an interrupted install of one (InstallBackOut.h). Each package
// of the service-pack list has its files restored from their backups, its
// control list and .toc file deleted and its entry taken out of the table;
// then PRESENT is rewritten, the service-pack list deleted, the level file
// (and, where the selector asks for it, the SDK log) put back, the table
// loaded anew and the installation's integrity checked.
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "ControlPaths.h"
#include "EntrySteps.h"
#include "FolderWork.h"
#include "InstallBackOut.h"
#include "KOVINSToc.h"
#include "KOVSystem.h"
#include "LevelSteps.h"
#include "LoadedTable.h"
#include "PreCheck.h"
#include "PresentWriter.h"
#include "ServicePackSteps.h"
#include "TableInfo.h"
#include "TxnMessages.h"
#include "TxnObject.h"
#include "TxnProgress.h"
#include "TxnRecord.h"
#include "TxnSession.h"

using namespace kovtxn;

namespace {

const SessionMessages kRollbackSession = {"Rollback", -7};

int FailUpdatePresent(const Reporter& report, const char* present, const char* why) {
  report.Report("Rollback.ErrUpdatePresent", {present, why});
  return -10;
}

// The paths of the steps after the restore, composed before the first
// change: a path that does not fit fails the rollback while nothing has
// changed.
struct LastStepPaths {
  TreePath controlFolder, presentTemp, level, levelBackup, sdkLog, sdkLogBackup;
  bool fits = false;
  std::string tooLong;  // the path that did not fit

  LastStepPaths(const char* install, bool withSdkLog) {
    fits = ComposeAll({{PathKind::kControlFolder, install, &controlFolder},
                       {PathKind::kPresentTemp, install, &presentTemp},
                       {PathKind::kLevelFile, install, &level},
                       {PathKind::kLevelBackup, install, &levelBackup}},
                      &tooLong) &&
           (!withSdkLog || ComposeAll({{PathKind::kSdkLog, install, &sdkLog},
                                       {PathKind::kSdkLogBackup, install, &sdkLogBackup}},
                                      &tooLong));
  }
  int FailTooLong(const Reporter& report) const {
    return FailOpenList(kRollback, report, tooLong, ENAMETOOLONG);
  }
};

// A fresh rollback's plan, made before the first change: the service-pack
// list read, every list name checked (so that a bad package leaves the whole
// service pack pending and nothing changed), and the record of what the
// rollback will do written on the way and made durable (what exists of the
// entries' files found by `jobs` workers). The pass over the entries reports
// to `sink` as "check". 0, or the result of the reported failure.
int Plan(const Reporter& report, bool withSdkLog, const LastStepPaths& paths, ServicePack* pack,
         TxnSession* session, KOVInsProgress* sink, int jobs) {
  int code = ReadServicePack(kRollback, report, pack);
  if (code != 0) return code;
  ProgressMeter checking(sink, "check");
  if (sink) checking.SetTotal(CountListEntries(pack->folders.install, pack->names));
  EntryRecorder recorder(session->writer(), pack->folders, report, &checking, jobs);
  const ListRecording recording{&recorder, true};
  if (paths.fits) {
    RecordHead head;
    LevelSteps levels(pack->folders.install, report);
    head.levelBackup = levels.Exists(paths.levelBackup.c_str());
    head.sdkLogBackup = withSdkLog && levels.Exists(paths.sdkLogBackup.c_str());
    code = session->Begin(head);
    if (code != 0) return code;
  }
  code = CheckServicePack(kRollback, report, *pack, paths.fits ? &recording : nullptr);
  std::string tooLong;
  if (code == 0 &&
      FindPathTooLong(pack->folders.install, pack->names, pack->folders.base, &tooLong) != 0) {
    code = FailOpenControl(kRollback, report, tooLong, ENAMETOOLONG);
  }
  if (code != 0) {
    session->Abandon();
    return code;
  }
  if (!paths.fits) return paths.FailTooLong(report);
  recorder.Flush();
  checking.Finish();
  return session->Finish();
}

// What follows the restore of the package `name` of `selected`, whose
// installation folder is `install`, when no step of it failed (the steps
// failed so far are `failedBefore`): its control list, .toc file and file
// record deleted and its entry taken out of the table. 0, or the result of
// the failed update of the table.
int FinishPackage(const char* name, const char* install, const Installation& selected,
                  int failedBefore, const Reporter& report) {
  if (report.failedSteps() != failedBefore) return 0;
  TreePath path;
  const PathKind kinds[] = {PathKind::kControlList, PathKind::kTocFile, PathKind::kFileRecord};
  for (PathKind kind : kinds) {
    // The record of the package's files goes with its list (none is no fault).
    if (ComposePath(kind, &path, install, name)) DeleteReported(path.c_str(), report);
  }
  if (report.failedSteps() != failedBefore) return 0;
  TableInfo removal;
  if (selected.table) selected.table->Remove(name, selected.itemType);
  if (const char* info = removal.Message()) {
    return FailUpdatePresent(report, selected.present, info);
  }
  return 0;
}

// Whether taking `name` out of `table` with the filter `type` may leave a
// message, now or after other names were taken out: a name outside what the
// filter covers. Names are unique in a table and taking out only ever
// removes, so a name installed under the filter now never leaves one.
bool MayFailRemoval(const KOVINSToc* table, const char* name, int type) {
  return table && type != KOVINSTypeAll && table->IsInstalled(name, type) != 1;
}

// A rollback past its plan: what its last steps share. Returning early, it
// leaves the record for the next run (the session's record is kept) unless
// a step let the record go.
struct Undo {
  Undo(const Installation& selected, const TxnObject& object, const Reporter& report,
       ServicePack& pack, TxnSession& session, const LastStepPaths& paths, bool resume)
      : selected(selected),
        object(object),
        report(report),
        pack(pack),
        session(session),
        paths(paths),
        resume(resume),
        kept(session),
        progress(object.progress, "rollback", object.events) {}

  // 3. Each package in the record: its files restored, its control list and
  // .toc file deleted, its entry taken out of the table. The service-pack
  // list and the control lists of the packages done may be gone. A package
  // with a failed step keeps its list, its .toc file and its entry, for the
  // next run. 0, or the result of the run.
  int RestorePackages();
  // 4. PRESENT rewritten (nothing is written from a table that was never
  // loaded), the level file and SDK log put back, the service-pack list
  // deleted. After a failed step, PRESENT holds what was finished, and the
  // rest stays with the record for the next run. 0, or the result.
  int PutBackLevels();

  const Installation& selected;
  const TxnObject& object;
  const Reporter& report;
  ServicePack& pack;
  TxnSession& session;
  const LastStepPaths& paths;
  const bool resume;
  KeptRecord kept;
  ProgressMeter progress;
};

int Undo::RestorePackages() {
  const char* install = pack.folders.install;
  const RestoreVariant& variant = *selected.rollbackRestore;
  progress.SetTotal(session.entries());
  int failedBefore = report.failedSteps();  // of the packages before the one finished
  int finished = 0;                         // the result of the first that failed
  auto finishPackage = [&](const char* name) {
    if (finished == 0) finished = FinishPackage(name, install, selected, failedBefore, report);
    failedBefore = report.failedSteps();
  };
  // Its files restored, a package whose table cannot be updated lets the
  // record go: its list is gone.
  auto failedFinish = [&] {
    kept.Release();
    return finished;
  };
  // With several jobs, the workers go on from one package to the next, and
  // what follows a package runs once its files are done. A package whose
  // finishing may fail the rollback is waited for, so that nothing of the
  // next one is done before that is known.
  std::unique_ptr<FolderWork> work;
  TreePath listPath;
  RecordReader record;
  const int error = record.Open(session.recordPath());
  RecordReader::Item item = error == 0 ? record.Next() : RecordReader::kDamaged;
  while (item == RecordReader::kList) {
    if (progress.Poll()) return session.Stop();
    const std::string name = record.name();
    ComposePath(PathKind::kControlList, &listPath, install, name.c_str());
    if (!work) {
      work = RestoreWork(object.jobs, session.touched(), listPath.c_str(), pack.folders, variant,
                         resume, report, progress);
    }
    work->List(listPath.c_str());
    item = HandRecordedEntries(*work, record, listPath.c_str(), pack.folders.base, variant);
    // A package stopped half-way is finished by the next run.
    if (progress.stopped()) return session.Stop();
    if (item == RecordReader::kDamaged) break;
    if (!MayFailRemoval(selected.table, name.c_str(), selected.itemType)) {
      work->Then([&finishPackage, name] { finishPackage(name.c_str()); });
      continue;
    }
    work->Finish();
    if (progress.stopped()) return session.Stop();
    finishPackage(name.c_str());
    if (finished != 0) return failedFinish();
  }
  if (work) {
    work->Finish();
    if (progress.stopped()) return session.Stop();
    if (finished != 0) return failedFinish();
  }
  // A record that cannot be read to its end stays, so that the rest of the
  // service pack is not given up; so does the list of the package at which
  // the reading stopped.
  if (item != RecordReader::kEnd) {
    return FailOpenList(kRollback, report, session.recordPath(),
                        record.error() != 0 ? record.error() : EBADMSG);
  }
  record.Close();  // read to its END: the record may go now
  return 0;
}

int Undo::PutBackLevels() {
  const char* const present = selected.present;
  if (selected.table) {
    const int error = WritePresent(*selected.table, present, paths.presentTemp.c_str(),
                                   paths.controlFolder.c_str());
    if (error != 0) return FailUpdatePresent(report, present, ErrorText(error).c_str());
  }
  // The service-pack list goes last: until it does, the installation says
  // which service pack is still pending.
  const RecordHead& head = session.head();
  LevelSteps levels(pack.folders.install, report);
  if (report.failedSteps() == 0) {
    levels.PutBack(paths.level.c_str(), paths.levelBackup.c_str(), resume && head.levelBackup);
  }
  if (selected.withSdkLog && report.failedSteps() == 0) {
    levels.PutBack(paths.sdkLog.c_str(), paths.sdkLogBackup.c_str(), resume && head.sdkLogBackup);
  }
  pack.reader.Close();
  if (report.failedSteps() == 0) DeleteReported(pack.list.c_str(), report);
  if (report.failedSteps() == 0) session.Close();
  if (report.failedSteps() != 0) return report.FailIncomplete();
  progress.Finish();
  return 0;
}

// 5. The new table replaces the old one, and with it the GA level and
// hot-fix name that were taken from the old one; then the installation's
// integrity is checked. The rollback's result.
int ReloadAndCheck(const TxnObject& object, const Reporter& report, const char* present) {
  object.replaceTable(nullptr);
  {
    TableInfo load;
    object.replaceTable(new LoadedTable(present));
    if (const char* info = load.Message()) {
      report.Report("Data.ErrOpenPresent", {present});
      report.Line(info);
      return -11;
    }
  }
  const int integrity = object.checkIntegrity();
  if (integrity == 2) return 1;
  if (integrity == 0) return -12;
  return 0;
}

}  // namespace

namespace kovtxn {

int Rollback(Installation selected, const TxnObject& object) {
  Reporter report(object.messages, MessageBuilder::kInsMsg, "Rollback.WarnSkippedEntry",
                  object.events);

  // 1. The service-pack list's path, the lock and the record.
  ServicePack pack;
  int code = SelectServicePack(kRollback, report, selected, &pack);
  if (code != 0) return code;
  const char* install = pack.folders.install;
  TxnSession session(TxnKind::kRollback, selected.selector, kRollbackSession, report,
                     object.lockTimeout);
  session.TakeUp(TxnKind::kInstallSP);
  TxnSession::Found found = session.Start(install, &code);
  if (found == TxnSession::kFailed) return code;
  // Another transaction may have changed PRESENT since the table was loaded:
  // the table worked on is the one the file holds now.
  if (KOVINSInstToc* fresh = FreshTable(selected.table, selected.present)) {
    selected.table = object.refreshTable(fresh);
  }
  // An interrupted install of a service pack is backed out, never finished.
  if (found == TxnSession::kResume && session.head().kind == TxnKind::kInstallSP) {
    return BackOutInstall(kBackOutServicePack, selected, selected.table, session, object, report);
  }

  // 2. The plan: a fresh run makes and records it; a resumed run has it in
  // its record, with what existed of the level file's and SDK log's backups
  // at the start.
  const bool resume = found == TxnSession::kResume;
  const LastStepPaths paths(install, selected.withSdkLog);
  if (resume) {
    if (!paths.fits) return paths.FailTooLong(report);
  } else {
    code = Plan(report, selected.withSdkLog, paths, &pack, &session, object.progress, object.jobs);
    if (code != 0) return code;
  }

  // 3. and 4. The packages restored, then the level files put back.
  Undo undo(selected, object, report, pack, session, paths, resume);
  code = undo.RestorePackages();
  if (code == 0) code = undo.PutBackLevels();
  if (code != 0) return code;
  return ReloadAndCheck(object, report, selected.present);
}

}  // namespace kovtxn
