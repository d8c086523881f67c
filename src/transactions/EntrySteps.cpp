#include "EntrySteps.h"

#include <cstring>

#include "ControlWords.h"
#include "KOVSystem.h"

namespace kovtxn {
namespace {

const char kTooLong[] = "its path is too long";

bool ComposeEntryPaths(const char* base, const char* relative, bool withDisplaced,
                       EntryPaths* paths) {
  return ComposePath(PathKind::kListedFile, &paths->listed, base, relative) &&
         ComposePath(PathKind::kBackup, &paths->backup, base, relative) &&
         (!withDisplaced || ComposePath(PathKind::kDisplaced, &paths->displaced, base, relative));
}

}  // namespace

int ResetAndDelete(const char* path) {
  KOVResetFileAttributes(path);
  return KOVDeleteFile(path);
}

void RestoreEntry(const RestoreVariant& variant, const EntryPaths& paths, bool selfEntry) {
  if (selfEntry) {
    if (variant.deleteSelfBackup) ResetAndDelete(paths.backup.c_str());
    return;
  }
  if (ResetAndDelete(paths.listed.c_str()) == 0) {
    // Without a backup (a file the package added) this fails and the file
    // stays deleted.
    KOVRenameFile(paths.backup.c_str(), paths.listed.c_str());
    return;
  }
  if (!variant.displaceStuckFile) return;
  ResetAndDelete(paths.displaced.c_str());
  KOVRenameFile(paths.listed.c_str(), paths.displaced.c_str());
  KOVRenameFile(paths.backup.c_str(), paths.listed.c_str());
}

int RestoreEntries(WordReader& list, const char* listPath, const char* base,
                   const RestoreVariant& variant, const Reporter& report, ProgressMeter& progress) {
  char relative[WordReader::kWordSize];
  EntryPaths paths;
  while (char* word = list.Next()) {
    if (IsNumericWord(word)) continue;
    CopyWithPlatformSeparators(RelativePath(word), relative);
    const char* reason = UnsafePathReason(relative);
    if (!reason && !ComposeEntryPaths(base, relative, variant.displaceStuckFile, &paths)) {
      reason = kTooLong;
    }
    if (reason) {
      report.WarnSkipped(word, listPath, reason);
    } else {
      RestoreEntry(variant, paths, std::strcmp(paths.listed.c_str(), listPath) == 0);
    }
    progress.Step();
  }
  return list.error();
}

int DeleteBackups(WordReader& list, const char* listPath, const char* base, const Reporter& report,
                  ProgressMeter& progress) {
  char entry[WordReader::kWordSize];
  TreePath backup;
  while (char* word = list.Next()) {
    if (IsNumericWord(word)) continue;
    CopyWithPlatformSeparators(word, entry);
    const char* reason = UnsafePathReason(entry);
    if (!reason && !ComposePath(PathKind::kBackup, &backup, base, entry)) reason = kTooLong;
    if (reason) {
      report.WarnSkipped(word, listPath, reason);
    } else {
      ResetAndDelete(backup.c_str());
    }
    progress.Step();
  }
  return list.error();
}

}  // namespace kovtxn
