// Commit: makes the pending service pack of one installation permanent by
// deleting the backups that its control lists name, then the level file's
// backup, the service-pack list and, with selector 20, the SDK log's backup.
#include <cerrno>
#include <string>

#include "ControlPaths.h"
#include "EntrySteps.h"
#include "KOVInsData.h"
#include "KOVSystem.h"
#include "PreCheck.h"
#include "ServicePackSteps.h"
#include "TxnMessages.h"
#include "TxnProgress.h"
#include "WordReader.h"

using namespace kovtxn;

int KOVInsData::Commit(int selector) {
  Reporter report(DataMsgStream, MessageBuilder::kInsMsg, "Commit", "Commit.WarnSkippedEntry");
  // Every list name is checked before the first backup goes, so that a bad
  // package leaves the whole service pack pending.
  ServicePack pack;
  int code =
      OpenServicePack(kCommit, report, selector, UnloadDir, UnloadDirOS, UnloadDirZEB2, &pack);
  if (code != 0) return code;
  const char* install = pack.folders.install;
  const bool withSdkLog = selector == 20;
  TreePath levelBackup, sdkLogBackup;
  std::string tooLong;
  if (!ComposeAll({{PathKind::kLevelBackup, install, &levelBackup}}, &tooLong) ||
      (withSdkLog && !ComposeAll({{PathKind::kSdkLogBackup, install, &sdkLogBackup}}, &tooLong))) {
    return FailOpenList(kCommit, report, tooLong, ENAMETOOLONG);
  }

  ProgressMeter progress(Progress, "commit");
  WordReader list;
  TreePath listPath;
  for (const std::string& name : pack.names) {
    ComposePath(PathKind::kControlList, &listPath, install, name.c_str());
    int error = list.Open(listPath.c_str());
    if (error == 0) {
      error = DeleteBackups(list, listPath.c_str(), pack.folders.base, report, progress);
    }
    list.Close();
    if (error != 0) return FailOpenControl(kCommit, report, listPath.c_str(), error);
  }

  if (KOVFileAccess(levelBackup.c_str(), 0) == 0) KOVDeleteFile(levelBackup.c_str());
  pack.reader.Close();
  ResetAndDelete(pack.list.c_str());
  if (withSdkLog && KOVFileAccess(sdkLogBackup.c_str(), 0) == 0) {
    KOVDeleteFile(sdkLogBackup.c_str());
  }
  progress.Finish();
  return 0;
}
