// Commit: makes the pending service pack of one installation permanent by
// deleting the backups that its control lists name, then the level file's
// backup, the service-pack list and, where the selector asks for it, the SDK
// log's backup.
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "ControlPaths.h"
#include "EntrySteps.h"
#include "FolderWork.h"
#include "KOVInsData.h"
#include "KOVSystem.h"
#include "LevelSteps.h"
#include "PreCheck.h"
#include "ServicePackSteps.h"
#include "TxnMessages.h"
#include "TxnObject.h"
#include "TxnProgress.h"
#include "TxnRecord.h"
#include "TxnSession.h"
#include "WordReader.h"

using namespace kovtxn;

namespace {

const SessionMessages kCommitSession = {"Commit", -4};

// The list names of a commit's record, in order.
int RecordedNames(const char* path, std::vector<std::string>* names) {
  RecordReader record;
  int error = record.Open(path);
  if (error != 0) return error;
  for (;;) {
    RecordReader::Item item = record.Next();
    if (item == RecordReader::kEnd) return 0;
    if (item != RecordReader::kList) return record.error() != 0 ? record.error() : EBADMSG;
    names->push_back(record.name());
  }
}

}  // namespace

namespace kovtxn {

int Commit(const Installation& selected, const TxnObject& object) {
  Reporter report(object.messages, MessageBuilder::kInsMsg, "Commit.WarnSkippedEntry",
                  object.events);
  ServicePack pack;
  int code = SelectServicePack(kCommit, report, selected, &pack);
  if (code != 0) return code;
  const char* install = pack.folders.install;
  TxnSession session(TxnKind::kCommit, selected.selector, kCommitSession, report,
                     object.lockTimeout);
  TxnSession::Found found = session.Start(install, &code);
  if (found == TxnSession::kFailed) return code;
  // A resumed commit takes its list names from the record: the service-pack
  // list may be gone. Its control lists stay in place whatever happens.
  if (found == TxnSession::kResume) {
    int error = RecordedNames(session.recordPath(), &pack.names);
    if (error != 0) {
      report.Event(KOVInsTxnEvents::kRecordDamaged, session.recordPath(), error);
      return FailOpenList(kCommit, report, session.recordPath(), error);
    }
  } else {
    // Every list name is checked before the first backup goes, so that a bad
    // package leaves the whole service pack pending.
    code = ReadServicePack(kCommit, report, &pack);
    if (code == 0) code = CheckServicePack(kCommit, report, pack, nullptr);
    std::string tooLong;
    if (code == 0 && FindPathTooLong(install, pack.names, pack.folders.base, &tooLong) != 0) {
      code = FailOpenControl(kCommit, report, tooLong, ENAMETOOLONG);
    }
    if (code != 0) return code;
  }
  const bool withSdkLog = selected.withSdkLog;
  TreePath levelBackup, sdkLogBackup;
  std::string tooLong;
  if (!ComposeAll({{PathKind::kLevelBackup, install, &levelBackup}}, &tooLong) ||
      (withSdkLog && !ComposeAll({{PathKind::kSdkLogBackup, install, &sdkLogBackup}}, &tooLong))) {
    return FailOpenList(kCommit, report, tooLong, ENAMETOOLONG);
  }
  if (found == TxnSession::kNone) {
    code = session.Begin(RecordHead());
    for (const std::string& name : pack.names) session.writer().List(name.c_str());
    if (code == 0) code = session.Finish();
    if (code != 0) return code;
  }

  // The total from the start costs one more reading of the lists, made only
  // for a caller that shows progress.
  ProgressMeter progress(object.progress, "commit", object.events);
  if (object.progress) progress.SetTotal(CountListEntries(install, pack.names));
  // With several jobs, the workers go on from one list to the next: a list
  // that cannot be read is known before anything of the next is handed in.
  WordReader list;
  TreePath listPath;
  std::unique_ptr<FolderWork> work;
  for (const std::string& name : pack.names) {
    if (progress.Poll()) return session.Stop();
    ComposePath(PathKind::kControlList, &listPath, install, name.c_str());
    int error = list.Open(listPath.c_str());
    if (error == 0) {
      if (!work) {
        work = BackupWork(object.jobs, session.touched(), listPath.c_str(), pack.folders, report,
                          progress);
      }
      work->List(listPath.c_str());
      error = HandBackups(*work, list, listPath.c_str(), pack.folders.base);
    }
    list.Close();
    // The lists before are done to their end before the failure is told.
    if (error != 0 && work) work->Finish();
    if (progress.stopped()) return session.Stop();
    if (error != 0) {
      session.Keep();
      return FailOpenControl(kCommit, report, listPath.c_str(), error);
    }
  }
  if (work) {
    work->Finish();
    if (progress.stopped()) return session.Stop();
  }

  // A backup that could not be deleted keeps the service pack pending: its
  // list, the level file's backup, the SDK log's and the record stay for the
  // next run.
  LevelSteps levels(install, report);
  if (report.failedSteps() == 0) levels.Delete(levelBackup.c_str());
  if (withSdkLog && report.failedSteps() == 0) levels.Delete(sdkLogBackup.c_str());
  // The service-pack list goes last: until it does, the service pack is
  // pending.
  if (report.failedSteps() == 0) {
    pack.reader.Close();
    DeleteReported(pack.list.c_str(), report);
  }
  if (report.failedSteps() == 0) session.Close();
  if (report.failedSteps() != 0) {
    session.Keep();
    return report.FailIncomplete();
  }
  progress.Finish();
  return 0;
}

}  // namespace kovtxn
