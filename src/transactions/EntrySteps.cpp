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

const char* NameEntry(const char* word, const char* base, bool withDisplaced, EntryPaths* paths) {
  char relative[WordReader::kWordSize];
  CopyWithPlatformSeparators(RelativePath(word), relative);
  const char* reason = UnsafePathReason(relative);
  if (!reason && !ComposeEntryPaths(base, relative, withDisplaced, paths)) reason = kTooLong;
  return reason;
}

void ResumeEntry(const RestoreVariant& variant, const EntryPaths& paths, bool selfEntry,
                 const EntryState& state) {
  if (!selfEntry) {
    if (state.backup && KOVFileAccess(paths.backup.c_str(), 0) != 0) return;
    if (state.listed && KOVFileAccess(paths.listed.c_str(), 0) != 0) {
      if (state.backup) KOVRenameFile(paths.backup.c_str(), paths.listed.c_str());
      return;
    }
  }
  RestoreEntry(variant, paths, selfEntry);
}

RecordReader::Item ResumeEntries(RecordReader& record, const char* listPath, const char* base,
                                 const RestoreVariant& variant, const Reporter& report,
                                 ProgressMeter& progress) {
  EntryPaths paths;
  RecordReader::Item item;
  while ((item = record.Next()) == RecordReader::kEntry) {
    const char* word = record.entry();
    if (const char* reason = NameEntry(word, base, variant.displaceStuckFile, &paths)) {
      report.WarnSkipped(word, listPath, reason);
    } else {
      ResumeEntry(variant, paths, std::strcmp(paths.listed.c_str(), listPath) == 0, record.state());
    }
    progress.Step();
  }
  return item;
}

int RecordEntries(WordReader& list, const char* base, RecordWriter& writer) {
  EntryPaths paths;
  while (char* word = list.Next()) {
    if (IsNumericWord(word)) continue;
    EntryState state;
    if (!NameEntry(word, base, false, &paths)) {
      state.backup = KOVFileAccess(paths.backup.c_str(), 0) == 0;
      state.listed = KOVFileAccess(paths.listed.c_str(), 0) == 0;
    }
    writer.Entry(word, state);
  }
  return list.error();
}

int RestoreEntries(WordReader& list, const char* listPath, const char* base,
                   const RestoreVariant& variant, const Reporter& report, ProgressMeter& progress) {
  EntryPaths paths;
  while (char* word = list.Next()) {
    if (IsNumericWord(word)) continue;
    if (const char* reason = NameEntry(word, base, variant.displaceStuckFile, &paths)) {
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
