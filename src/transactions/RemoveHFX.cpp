// RemoveHFX: removes the hot fix installed in the main installation, the one
// whose name GetHFXLevel stored, or backs out an interrupted install of one
// (InstallBackOut.h). Its files are restored from their backups,
// its control list and .toc file deleted, its entry taken out of the main
// table, PRESENT rewritten and the hot-fix level file deleted.
#include <cerrno>
#include <memory>
#include <string>

#include "ControlPaths.h"
#include "EntrySteps.h"
#include "FolderWork.h"
#include "InstallBackOut.h"
#include "KOVINSToc.h"
#include "KOVInsData.h"
#include "KOVSystem.h"
#include "LevelSteps.h"
#include "PreCheck.h"
#include "PresentWriter.h"
#include "TableInfo.h"
#include "TxnMessages.h"
#include "TxnObject.h"
#include "TxnProgress.h"
#include "TxnRecord.h"
#include "TxnSession.h"

using namespace kovtxn;

namespace {

const SessionMessages kRemoveSession = {"RemoveHFX", -9};

int FailNoHotfix(const Reporter& report) {
  report.Event(KOVInsTxnEvents::kNothingPending, nullptr, 0);
  report.Report("RemoveHFX.ErrNoHFX", {});
  return -8;
}

int FailNoControl(const Reporter& report, const char* name) {
  report.Report("RemoveHFX.ErrNoControl", {name});
  return -8;
}

int FailOpenControl(const Reporter& report, const std::string& path, int error) {
  std::string text = ErrorText(error);
  report.Report("RemoveHFX.ErrOpenControl", {path.c_str(), text.c_str()});
  return -9;
}

int FailUpdatePresent(const Reporter& report, const char* present, const char* why) {
  report.Report("RemoveHFX.ErrUpdatePresent", {present, why});
  return -10;
}

// The paths of the hot fix and of the steps after the restore, composed
// before the first change.
struct HotfixPaths {
  TreePath listPath, tocPath, controlFolder, presentTemp, hotfixLevel;
  bool fits = false;

  HotfixPaths(const char* install, const char* name) {
    ComposePath(PathKind::kControlList, &listPath, install, name);
    ComposePath(PathKind::kTocFile, &tocPath, install, name);
    std::string tooLong;
    fits = ComposeAll({{PathKind::kControlFolder, install, &controlFolder},
                       {PathKind::kPresentTemp, install, &presentTemp},
                       {PathKind::kHotfixLevel, install, &hotfixLevel}},
                      &tooLong);
  }
};

// A fresh removal's plan, made before the first change: the record begun
// with the hot fix's name, its control list checked and its entries
// recorded (by `jobs` workers), the paths of the later steps known to fit,
// the record made durable. The pass over the entries reports to `sink` as
// "check". 0, or the result of the reported failure.
int Plan(const Reporter& report, const Installation& selected, const std::string& name,
         const HotfixPaths& paths, const char* present, TxnSession* session, KOVInsProgress* sink,
         int jobs) {
  RecordHead head;
  head.hotfix = name;
  int code = session->Begin(head);
  if (code != 0) return code;
  ProgressMeter checking(sink, "check");
  if (sink) checking.SetTotal(CountListEntries(selected.folders.install, {name}));
  EntryRecorder recorder(session->writer(), selected.folders, report, &checking, jobs);
  const ListRecording recording{&recorder, true};
  ListFault fault = CheckListName(selected.folders.install, name.c_str(), true, &recording);
  if (fault.kind != ListFault::kNone) session->Abandon();
  if (fault.kind == ListFault::kNoControl) return FailNoControl(report, name.c_str());
  if (fault.kind == ListFault::kCannotOpen) {
    return FailOpenControl(report, fault.listPath, fault.error);
  }
  std::string tooLong;
  if (FindPathTooLong(selected.folders.install, {name}, selected.folders.base, &tooLong) != 0) {
    session->Abandon();
    return FailOpenControl(report, tooLong, ENAMETOOLONG);
  }
  if (!paths.fits) {
    session->Abandon();
    return FailUpdatePresent(report, present, ErrorText(ENAMETOOLONG).c_str());
  }
  recorder.Flush();
  checking.Finish();
  return session->Finish();
}

}  // namespace

namespace kovtxn {

int RemoveHotfix(const Installation& selected, const char* hotfix, const TxnObject& object) {
  Reporter report(object.messages, MessageBuilder::kCatalog, "RemoveHFX.WarnSkippedEntry",
                  object.events);
  const char* const install = selected.folders.install;
  const char* const present = selected.present;
  if (!install) {
    // No path is built from a missing name.
    return hotfix ? FailNoControl(report, hotfix) : FailNoHotfix(report);
  }

  // 1. The lock and the record first: after a stop past the rewrite of
  // PRESENT, only the record still names the hot fix.
  TxnSession session(TxnKind::kRemoveHotfix, selected.selector, kRemoveSession, report,
                     object.lockTimeout);
  session.TakeUp(TxnKind::kInstallHotfix);
  int code = 0;
  TxnSession::Found found = session.Start(install, &code);
  if (found == TxnSession::kFailed) return code;
  const bool resume = found == TxnSession::kResume;
  // An interrupted install of a hot fix is backed out, never finished.
  if (resume && session.head().kind == TxnKind::kInstallHotfix) {
    KOVINSToc* table = selected.table;
    if (KOVINSInstToc* fresh = FreshTable(selected.table, present)) {
      table = object.refreshTable(fresh);
    }
    return BackOutInstall(kBackOutHotfix, selected, table, session, object, report);
  }
  if (!resume && !hotfix) return FailNoHotfix(report);
  // The name the caller asked about, kept apart from the table it came from.
  const std::string name = resume ? session.head().hotfix : std::string(hotfix);
  // Another transaction may have changed PRESENT since the table was loaded:
  // the table worked on is the one the file holds now, and a hot fix that is
  // no longer in it is not installed.
  KOVINSToc* table = selected.table;
  if (KOVINSInstToc* fresh = FreshTable(selected.table, present)) {
    table = object.refreshTable(fresh);
    const char* installed = table ? table->GetHFXName() : nullptr;
    if (!resume && (!installed || name != installed)) return FailNoHotfix(report);
  }

  // 2. The plan: a fresh run makes and records it; a resumed run has it in
  // its record.
  const HotfixPaths paths(install, name.c_str());
  if (resume) {
    if (!paths.fits) {
      session.Abandon();
      return FailUpdatePresent(report, present, ErrorText(ENAMETOOLONG).c_str());
    }
  } else {
    code = Plan(report, selected, name, paths, present, &session, object.progress, object.jobs);
    if (code != 0) return code;
  }

  // 3. The entries restored from the record, with what existed of their
  // files at the start: after a stop, the control list may be gone.
  ProgressMeter progress(object.progress, "removehfx", object.events);
  progress.SetTotal(session.entries());
  RecordReader record;
  int error = record.Open(session.recordPath());
  RecordReader::Item item = error == 0 ? record.Next() : RecordReader::kDamaged;
  if (item == RecordReader::kList) {
    std::unique_ptr<FolderWork> work =
        RestoreWork(object.jobs, session.touched(), paths.listPath.c_str(), selected.folders,
                    kRemoveHotfix, resume, report, progress);
    item = HandRecordedEntries(*work, record, paths.listPath.c_str(), selected.folders.base,
                               kRemoveHotfix);
    work->Finish();
  }
  if (progress.stopped()) return session.Stop();
  // A record that cannot be read to its end stays, with the hot fix.
  if (item != RecordReader::kEnd) {
    session.Keep();
    return FailOpenControl(report, session.recordPath(),
                           record.error() != 0 ? record.error() : EBADMSG);
  }
  record.Close();  // read to its END: the record may go now

  // 4. The control list and .toc file deleted, the entry taken out of the
  // table, PRESENT rewritten, the hot-fix level file deleted. After a failed
  // step all of them stay with the record, for the next run.
  auto incomplete = [&session, &report] {
    session.Keep();
    return report.FailIncomplete();
  };
  if (report.failedSteps() != 0) return incomplete();
  DeleteReported(paths.listPath.c_str(), report);
  DeleteReported(paths.tocPath.c_str(), report);
  // The record of the hot fix's files goes with its list (none is no fault).
  TreePath filesPath;
  if (ComposePath(PathKind::kFileRecord, &filesPath, install, name.c_str())) {
    DeleteReported(filesPath.c_str(), report);
  }
  if (report.failedSteps() != 0) return incomplete();

  {
    TableInfo removal;
    if (table) table->Remove(name.c_str(), selected.itemType);
    if (const char* info = removal.Message()) return FailUpdatePresent(report, present, info);
  }

  if (table) {
    error = WritePresent(*table, present, paths.presentTemp.c_str(), paths.controlFolder.c_str());
    if (error != 0) {
      session.Keep();
      return FailUpdatePresent(report, present, ErrorText(error).c_str());
    }
  }
  LevelSteps(install, report).Delete(paths.hotfixLevel.c_str());
  if (report.failedSteps() == 0) session.Close();
  if (report.failedSteps() != 0) return incomplete();
  progress.Finish();
  return 0;
}

}  // namespace kovtxn
