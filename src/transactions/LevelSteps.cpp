/*
 * Deletes and restores files by name inside one folder, which the constructor opens and the object
 * holds. A step asks TypeOf what stands at the name, lets Admit refuse what it may not touch, and
 * then removes or renames. Failed steps go to the reporter, since the methods that change files
 * return nothing.
 */
#include "LevelSteps.h"

#include <cerrno>
#include <cstring>

namespace kovtxn {
namespace {

// The name of `path` in its folder.
const char* NameOf(const char* path) {
  const char* cut = std::strrchr(path, KOVPathSeparator);
  // A path without a separator is already a name and comes back whole.
  return cut ? cut + 1 : path;
}

}  // namespace

LevelSteps::LevelSteps(const char* install, const Reporter& report) : report_(report) {
  openError_ = KOVOpenFolderBeneath(KOVFileSystem::Current(), install, ".", &folder_);
  if (openError_ != 0) folder_.reset();
}

KOVEntryType LevelSteps::TypeOf(const char* path) {
  KOVEntryType type = KOVEntryType::kMissing;
  if (!folder_ || folder_->Type(NameOf(path), &type) != 0) return KOVEntryType::kMissing;
  return type;
}

bool LevelSteps::Admit(const char* path, KOVEntryType type) {
  if (!folder_) {
    report_.StepFailed(path, openError_);
    return false;
  }
  if (type == KOVEntryType::kFolder || type == KOVEntryType::kOther) {
    report_.StepFailed(path, type == KOVEntryType::kFolder ? EISDIR : KOVErrNotRegularFile);
    return false;
  }
  return true;
}

bool LevelSteps::Exists(const char* path) { return TypeOf(path) != KOVEntryType::kMissing; }

void LevelSteps::Delete(const char* path) {
  const KOVEntryType type = TypeOf(path);
  if (type == KOVEntryType::kMissing || !Admit(path, type)) return;
  const int deleted = folder_->Remove(NameOf(path));
  // ENOENT here means the name was emptied after TypeOf looked, which is the result wanted.
  if (deleted != 0 && deleted != ENOENT) report_.StepFailed(path, deleted);
}

void LevelSteps::PutBack(const char* file, const char* backup, bool backupRecorded) {
  const KOVEntryType backupType = TypeOf(backup);
  const bool backupNow = backupType != KOVEntryType::kMissing;
  // Must come before the removal below: a rerun would otherwise take the missing backup for "never
  // had one" and delete the file just put back.
  if (backupRecorded && !backupNow) return;
  if (!folder_) {
    report_.StepFailed(file, openError_);
    return;
  }
  // Both names are looked at before either changes: a backup that may not
  // take the file's place leaves the file where it is.
  const KOVEntryType fileType = TypeOf(file);
  if (backupNow && !Admit(backup, backupType)) return;
  if (fileType != KOVEntryType::kMissing && !Admit(file, fileType)) return;
  // A missing file counts as ENOENT, so the test below treats it like one already removed.
  const int deleted = fileType == KOVEntryType::kMissing ? ENOENT : folder_->Remove(NameOf(file));
  if (!backupNow) {
    if (deleted != 0 && deleted != ENOENT) report_.StepFailed(file, deleted);
    return;
  }
  const int renamed = folder_->Rename(NameOf(backup), NameOf(file));
  if (renamed != 0 && renamed != ENOENT) report_.StepFailed(backup, renamed);
}

}  // namespace kovtxn
