// Commit: makes the pending service pack of one installation permanent by
// deleting the backups that its control lists name, then the level file's
// backup, the service-pack list and, with selector 20, the SDK log's backup.
#include <cerrno>
#include <string>
#include <vector>

#include "ControlPaths.h"
#include "EntrySteps.h"
#include "KOVInsData.h"
#include "KOVSystem.h"
#include "PreCheck.h"
#include "TxnMessages.h"
#include "TxnProgress.h"
#include "WordReader.h"

using namespace kovtxn;

namespace {

const char kNoSdkFolder[] = "(no SDK installed)";

int FailOpenList(const Reporter& report, const std::string& path, int error) {
  std::string text = ErrorText(error);
  report.Report(
      "Commit.ErrOpenSPK",
      ComposeText("Error Commit - Cannot open file %s : %s \n", path.c_str(), text.c_str()),
      {path.c_str(), text.c_str()});
  return -4;
}

int FailNoControl(const Reporter& report, const std::string& path) {
  report.Report("Commit.ErrNoControl",
                ComposeText("Error Commit - File %s is not found \n", path.c_str()),
                {path.c_str()});
  return -5;
}

int FailOpenControl(const Reporter& report, const std::string& path, int error) {
  std::string text = ErrorText(error);
  report.Report(
      "Commit.ErrOpenControl",
      ComposeText("Error Commit - Cannot open file %s : %s\n", path.c_str(), text.c_str()),
      {path.c_str(), text.c_str()});
  return -6;
}

}  // namespace

int KOVInsData::Commit(int selector) {
  Reporter report(DataMsgStream, MessageBuilder::kInsMsg, "Commit", "Commit.WarnSkippedEntry");
  Folders folders;
  if (!SelectFolders(selector, UnloadDir, UnloadDirOS, UnloadDirZEB2, &folders)) {
    return FailOpenList(report, ShowPath(PathKind::kServicePackList, kNoSdkFolder), ENOENT);
  }
  const bool withSdkLog = selector == 20;
  TreePath servicePackList, levelBackup, sdkLogBackup;
  std::string tooLong;
  if (!ComposeAll({{PathKind::kServicePackList, folders.install, &servicePackList},
                   {PathKind::kLevelBackup, folders.install, &levelBackup}},
                  &tooLong) ||
      (withSdkLog &&
       !ComposeAll({{PathKind::kSdkLogBackup, folders.install, &sdkLogBackup}}, &tooLong))) {
    return FailOpenList(report, tooLong, ENAMETOOLONG);
  }

  // Every list name is checked before the first backup goes, so that a bad
  // package leaves the whole service pack pending.
  WordReader spk;
  int error = spk.Open(servicePackList.c_str());
  std::vector<std::string> names;
  if (error == 0) error = ReadListNames(spk, &names);
  if (error != 0) return FailOpenList(report, servicePackList.c_str(), error);
  ListFault fault = CheckListNames(folders.install, names, false);
  if (fault.kind == ListFault::kNoControl) return FailNoControl(report, fault.listPath);
  if (fault.kind == ListFault::kCannotOpen) {
    return FailOpenControl(report, fault.listPath, fault.error);
  }

  ProgressMeter progress(Progress, "commit");
  WordReader list;
  TreePath listPath;
  for (const std::string& name : names) {
    ComposePath(PathKind::kControlList, &listPath, folders.install, name.c_str());
    error = list.Open(listPath.c_str());
    if (error == 0) error = DeleteBackups(list, listPath.c_str(), folders.base, report, progress);
    list.Close();
    if (error != 0) return FailOpenControl(report, listPath.c_str(), error);
  }

  if (KOVFileAccess(levelBackup.c_str(), 0) == 0) KOVDeleteFile(levelBackup.c_str());
  spk.Close();
  ResetAndDelete(servicePackList.c_str());
  if (withSdkLog && KOVFileAccess(sdkLogBackup.c_str(), 0) == 0) {
    KOVDeleteFile(sdkLogBackup.c_str());
  }
  progress.Finish();
  return 0;
}
