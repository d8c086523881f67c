// RemoveHFX: removes the hot fix installed in the main installation, the one
// whose name GetHFXLevel stored. Its files are restored from their backups,
// its control list and .toc file deleted, its entry taken out of the main
// table, PRESENT rewritten and the hot-fix level file deleted.
#include <cerrno>
#include <string>

#include "ControlPaths.h"
#include "EntrySteps.h"
#include "KOVINSToc.h"
#include "KOVInsData.h"
#include "KOVSystem.h"
#include "PreCheck.h"
#include "PresentWriter.h"
#include "Selector.h"
#include "TxnMessages.h"
#include "TxnProgress.h"
#include "TxnRecord.h"
#include "TxnSession.h"
#include "data/KOVInsDataOwners.h"
#include "data/TableInfo.h"

using namespace kovtxn;

namespace {

const SessionMessages kRemoveSession = {"RemoveHFX", "Removing hot fix", -9};

int FailNoHotfix(const Reporter& report) {
  report.Report("RemoveHFX.ErrNoHFX", "Error Removing hot fix - No hot fix is installed\n", {});
  return -8;
}

int FailNoControl(const Reporter& report, const char* name) {
  report.Report("RemoveHFX.ErrNoControl",
                KOVInsComposeText("Error Removing hot fix - File %s is not found \n", name),
                {name});
  return -8;
}

int FailOpenControl(const Reporter& report, const std::string& path, int error) {
  std::string text = ErrorText(error);
  report.Report("RemoveHFX.ErrOpenControl",
                KOVInsComposeText("Error Removing hot fix - Cannot open file %s : %s\n",
                                  path.c_str(), text.c_str()),
                {path.c_str(), text.c_str()});
  return -9;
}

int FailUpdatePresent(const Reporter& report, const char* present, const char* why) {
  report.Report(
      "RemoveHFX.ErrUpdatePresent",
      KOVInsComposeText("Error Removing HFX - Cannot update file %s : %s\n", present, why),
      {present, why});
  return -10;
}

}  // namespace

int KOVInsData::RemoveHFX() {
  Reporter report(DataMsgStream, MessageBuilder::kCatalog, "Removing hot fix",
                  "RemoveHFX.WarnSkippedEntry");
  const Installation selected = Owners::Select(*this, kovlayout::kSelectMain);
  const char* install = selected.folders.install;
  if (!install) {
    // No path is built from a missing name.
    return HFXName ? FailNoControl(report, HFXName) : FailNoHotfix(report);
  }
  // The record comes first: after a stop past the rewrite of PRESENT, only
  // the record still names the hot fix.
  TxnSession session(TxnKind::kRemoveHotfix, selected.selector, kRemoveSession, report);
  int code = 0;
  TxnSession::Found found = session.Start(install, &code);
  if (found == TxnSession::kFailed) return code;
  const bool resume = found == TxnSession::kResume;
  if (!resume && !HFXName) return FailNoHotfix(report);
  // The name the caller asked about, kept apart from the table it came from.
  const std::string name = resume ? session.head().hotfix : std::string(HFXName);
  if (session.waited()) {
    if (KOVINSInstToc* fresh = FreshTable(Toc, PresentPath)) ReplaceTable(selected.selector, fresh);
  }

  // Everything is checked before the first change: the name, its paths, its
  // control list, and the paths of the steps after the restore.
  TreePath listPath, tocPath, controlFolder, presentTemp, hotfixLevel;
  if (!resume) {
    RecordHead head;
    head.hotfix = name;
    code = session.Begin(head);
    if (code != 0) return code;
    ExistenceProbe probe;
    ListRecording recording{&session.writer(), true, UnloadDir, &probe};
    ListFault fault = CheckListName(install, name.c_str(), true, &recording);
    if (fault.kind != ListFault::kNone) session.Abandon();
    if (fault.kind == ListFault::kNoControl) return FailNoControl(report, name.c_str());
    if (fault.kind == ListFault::kCannotOpen) {
      return FailOpenControl(report, fault.listPath, fault.error);
    }
  }
  ComposePath(PathKind::kControlList, &listPath, install, name.c_str());
  ComposePath(PathKind::kTocFile, &tocPath, install, name.c_str());
  std::string tooLong;
  if (!ComposeAll({{PathKind::kControlFolder, install, &controlFolder},
                   {PathKind::kPresentTemp, install, &presentTemp},
                   {PathKind::kHotfixLevel, install, &hotfixLevel}},
                  &tooLong)) {
    session.Abandon();
    return FailUpdatePresent(report, PresentPath, ErrorText(ENAMETOOLONG).c_str());
  }
  if (!resume) {
    code = session.Finish();
    if (code != 0) return code;
  }

  ProgressMeter progress(Progress, "removehfx");
  // The entries come from the record, with what existed of their files at
  // the start: after a stop, the control list may be gone.
  RecordReader record;
  int error = record.Open(session.recordPath());
  RecordReader::Item item = error == 0 ? record.Next() : RecordReader::kDamaged;
  if (item == RecordReader::kList) {
    item = RestoreRecordedEntries(record, listPath.c_str(), UnloadDir, kRemoveHotfix, resume,
                                  report, progress);
  }
  // A record that cannot be read to its end stays, with the hot fix.
  if (item != RecordReader::kEnd) {
    session.Keep();
    return FailOpenControl(report, session.recordPath(),
                           record.error() != 0 ? record.error() : EBADMSG);
  }
  ResetAndDelete(listPath.c_str());
  ResetAndDelete(tocPath.c_str());

  {
    TableInfo removal;
    if (Toc) Toc->Remove(name.c_str(), 0);
    if (const char* info = removal.Message()) return FailUpdatePresent(report, PresentPath, info);
  }

  if (Toc) {
    error = WritePresent(*Toc, PresentPath, presentTemp.c_str(), controlFolder.c_str());
    if (error != 0) {
      session.Keep();
      return FailUpdatePresent(report, PresentPath, ErrorText(error).c_str());
    }
  }
  KOVDeleteFile(hotfixLevel.c_str());
  progress.Finish();
  return 0;
}
