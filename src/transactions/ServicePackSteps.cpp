/*
 * Runs the opening steps shared by the two service-pack operations, with a ServicePackOperation
 * constant supplying the message prefix and result codes. SelectServicePack has to come first,
 * because it fills in the list path that ReadServicePack opens; the names read there are what
 * CheckServicePack goes through. Each step returns 0 or the code of a Fail function that has
 * already reported, so a caller only passes the code on.
 */
#include "ServicePackSteps.h"

#include <cerrno>

#include "KOVInsData.h"

namespace kovtxn {
namespace {

// Stands for the folder of an SDK that is not installed, in messages.
const char kNoSdkFolder[] = "(no SDK installed)";

// With kRollback and "ErrOpenSPK" this gives "Rollback.ErrOpenSPK", so each operation needs its
// own catalog entry for every reason used here.
std::string Key(const ServicePackOperation& op, const char* reason) {
  return std::string(op.name) + "." + reason;
}

}  // namespace

const ServicePackOperation kCommit = {"Commit", -4, -5, -6, false};
const ServicePackOperation kRollback = {"Rollback", -7, -8, -9, true};

int FailOpenList(const ServicePackOperation& op, const Reporter& report, const std::string& path,
                 int error) {
  std::string text = ErrorText(error);
  report.Report(Key(op, "ErrOpenSPK").c_str(), {path.c_str(), text.c_str()});
  return op.cannotOpenList;
}

int FailNoControl(const ServicePackOperation& op, const Reporter& report, const std::string& path) {
  report.Report(Key(op, "ErrNoControl").c_str(), {path.c_str()});
  return op.noControlList;
}

int FailOpenControl(const ServicePackOperation& op, const Reporter& report, const std::string& path,
                    int error) {
  std::string text = ErrorText(error);
  report.Report(Key(op, "ErrOpenControl").c_str(), {path.c_str(), text.c_str()});
  return op.cannotOpenControl;
}

int SelectServicePack(const ServicePackOperation& op, const Reporter& report,
                      const Installation& installation, ServicePack* pack) {
  // No file is looked for when the selected installation has no folder.
  pack->folders = installation.folders;
  if (!installation.HasFolders()) {
    return FailOpenList(op, report, ShowPath(PathKind::kServicePackList, kNoSdkFolder), ENOENT);
  }
  const char* folder = pack->folders.install;
  if (!ComposePath(PathKind::kServicePackList, &pack->list, folder)) {
    return FailOpenList(op, report, ShowPath(PathKind::kServicePackList, folder), ENAMETOOLONG);
  }
  return 0;
}

int ReadServicePack(const ServicePackOperation& op, const Reporter& report, ServicePack* pack) {
  int error = pack->reader.Open(pack->list.c_str());
  // The names are read only after a successful open, and the reader stays open afterwards:
  // Undo::PutBackLevels closes it just before deleting the list.
  if (error == 0) error = ReadListNames(pack->reader, &pack->names);
  if (error != 0) {
    // Only the event tells a missing list from an unreadable one. For kRollback both still return
    // -7.
    report.Event(
        error == ENOENT ? KOVInsTxnEvents::kNothingPending : KOVInsTxnEvents::kListUnreadable,
        pack->list.c_str(), error);
  }
  return error != 0 ? FailOpenList(op, report, pack->list.c_str(), error) : 0;
}

int CheckServicePack(const ServicePackOperation& op, const Reporter& report,
                     const ServicePack& pack, const ListRecording* recording) {
  // A null recording still checks the names: Rollback's Plan passes null when its later paths do
  // not fit.
  ListFault fault = CheckListNames(pack.folders.install, pack.names, op.withToc, recording);
  if (fault.kind == ListFault::kNoControl) return FailNoControl(op, report, fault.listPath);
  if (fault.kind == ListFault::kCannotOpen) {
    return FailOpenControl(op, report, fault.listPath, fault.error);
  }
  return 0;
}

}  // namespace kovtxn
