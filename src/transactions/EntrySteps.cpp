#include "EntrySteps.h"

#include <cerrno>
#include <cstring>

#include "ControlWords.h"
#include "ExistenceProbe.h"
#include "FolderSteps.h"
#include "KOVSystem.h"
#include "PlatformRules.h"

namespace kovtxn {
namespace {

const char kTooLong[] = "its path is too long";

using kovlayout::kBackupSuffix;
using kovlayout::kDisplacedSuffix;

// `head`, `separator` (when not NUL) and `tail` into `out`; false, and
// `out` empty, when they do not fit. The same text as composing it with its
// format (the listed file's, then its backup's and displaced file's suffix
// after it), without a format to interpret for each of a million entries.
bool Concatenate(const char* head, char separator, const char* tail, TreePath* out) {
  const std::size_t headLength = std::strlen(head);
  const std::size_t separatorLength = separator != '\0' ? 1 : 0;
  const std::size_t tailLength = std::strlen(tail);
  if (headLength + separatorLength + tailLength >= sizeof out->text) {
    out->text[0] = '\0';
    return false;
  }
  char* at = out->text;
  std::memcpy(at, head, headLength);
  at += headLength;
  if (separatorLength) *at++ = separator;
  std::memcpy(at, tail, tailLength + 1);
  return true;
}

bool ComposeEntryPaths(const char* base, const char* relative, bool withDisplaced,
                       EntryPaths* paths) {
  return Concatenate(base, KOVPathSeparator, relative, &paths->listed) &&
         Concatenate(paths->listed.text, '\0', kBackupSuffix, &paths->backup) &&
         (!withDisplaced ||
          Concatenate(paths->listed.text, '\0', kDisplacedSuffix, &paths->displaced));
}

}  // namespace

int ResetAndDelete(const char* path) {
  KOVResetFileAttributes(path);
  return KOVDeleteFile(path);
}

namespace {

// The file cannot be deleted: moved to its displaced name, the backup put in
// its place, when the variant says so.
void Displace(FolderSteps& steps, const RestoreVariant& variant, const EntryPaths& paths) {
  if (!variant.displaceStuckFile) return;
  // An older displaced file goes only to make room for this one: when there
  // is no file to move aside, the backup just takes its place.
  if (KOVFileAccess(paths.listed.c_str(), 0) != 0) {
    steps.Rename(paths.backup.c_str(), paths.listed.c_str());
    return;
  }
  steps.ResetAndDelete(paths.displaced.c_str());
  steps.Rename(paths.listed.c_str(), paths.displaced.c_str());
  steps.Rename(paths.backup.c_str(), paths.listed.c_str());
}

// Where a rename replaces a file: the backup is renamed over the file, in one
// step and one call. Only when that fails are the steps taken one by one: the
// file deleted (a file that the package added), or, when it cannot be, moved
// aside or left with its backup as the variant says. A file that is missing
// is not moved aside: there is nothing to displace, and an older displaced
// file of its name stays.
void RestoreByRename(FolderSteps& steps, const RestoreVariant& variant, const EntryPaths& paths) {
  const int moved = steps.Rename(paths.backup.c_str(), paths.listed.c_str());
  if (moved == 0) return;
  const int deleted = steps.ResetAndDelete(paths.listed.c_str());
  if (deleted == 0 || deleted == ENOENT) {
    // ENOENT: there was no backup to move; another failure is tried once
    // more, now that the file is out of the way.
    if (moved != ENOENT) steps.Rename(paths.backup.c_str(), paths.listed.c_str());
    return;
  }
  Displace(steps, variant, paths);
}

}  // namespace

void RestoreEntry(FolderSteps& steps, const RestoreVariant& variant, const EntryPaths& paths,
                  bool selfEntry) {
  if (selfEntry) {
    if (variant.deleteSelfBackup) steps.ResetAndDelete(paths.backup.c_str());
    return;
  }
  if (kRenameReplacesFile) {
    RestoreByRename(steps, variant, paths);
    return;
  }
  const int deleted = steps.ResetAndDelete(paths.listed.c_str());
  if (deleted == 0 || deleted == ENOENT) {
    // Without a backup (a file the package added) this fails and the file
    // stays deleted. A file that was missing gets its backup back, as where a
    // rename replaces the file: there is nothing to displace, and an older
    // displaced file of its name stays.
    steps.Rename(paths.backup.c_str(), paths.listed.c_str());
    return;
  }
  Displace(steps, variant, paths);
}

const char* NameEntry(const char* word, const char* base, bool withDisplaced, EntryPaths* paths) {
  char relative[WordReader::kWordSize];
  CopyWithPlatformSeparators(RelativePath(word), relative);
  const char* reason = UnsafePathReason(relative);
  if (!reason && !ComposeEntryPaths(base, relative, withDisplaced, paths)) reason = kTooLong;
  return reason;
}

void RestoreRecordedEntry(FolderSteps& steps, const RestoreVariant& variant,
                          const EntryPaths& paths, bool selfEntry, const EntryState& state,
                          bool resumed) {
  if (!selfEntry) {
    if (resumed) {
      if (state.backup && KOVFileAccess(paths.backup.c_str(), 0) != 0) return;
      if (state.listed && KOVFileAccess(paths.listed.c_str(), 0) != 0) {
        if (state.backup) steps.Rename(paths.backup.c_str(), paths.listed.c_str());
        return;
      }
    }
    if (!state.backup) {
      // Nothing can take the file's place: it is deleted, or moved aside
      // when it cannot be; where there was no file either, nothing is done.
      if (!state.listed) return;
      const int deleted = steps.ResetAndDelete(paths.listed.c_str());
      if (deleted != 0 && deleted != ENOENT) Displace(steps, variant, paths);
      return;
    }
  }
  RestoreEntry(steps, variant, paths, selfEntry);
}

RecordReader::Item RestoreRecordedEntries(FolderSteps& steps, RecordReader& record,
                                          const char* listPath, const char* base,
                                          const RestoreVariant& variant, bool resumed,
                                          const Reporter& report, ProgressMeter& progress) {
  EntryPaths paths;
  RecordReader::Item item;
  while ((item = record.Next()) == RecordReader::kEntry) {
    const char* word = record.entry();
    if (const char* reason = NameEntry(word, base, variant.displaceStuckFile, &paths)) {
      report.WarnSkipped(word, listPath, reason);
    } else {
      RestoreRecordedEntry(steps, variant, paths, std::strcmp(paths.listed.c_str(), listPath) == 0,
                           record.state(), resumed);
    }
    progress.Step();
  }
  return item;
}

int RecordEntries(WordReader& list, const char* base, ExistenceProbe& probe, RecordWriter& writer) {
  // The files of a list lie in a few folders: one listing of each answers
  // for most of them, instead of two calls for every entry.
  EntryPaths paths;
  while (char* word = list.Next()) {
    if (IsNumericWord(word)) continue;
    EntryState state;
    if (!NameEntry(word, base, false, &paths)) {
      state.backup = probe.Access(paths.backup.c_str()) == 0;
      state.listed = probe.Access(paths.listed.c_str()) == 0;
    }
    writer.Entry(word, state);
  }
  return list.error();
}

int DeleteBackups(FolderSteps& steps, WordReader& list, const char* listPath, const char* base,
                  const Reporter& report, ProgressMeter& progress) {
  char entry[WordReader::kWordSize];
  TreePath listed;  // the whole entry below the base folder
  TreePath backup;
  while (char* word = list.Next()) {
    if (IsNumericWord(word)) continue;
    CopyWithPlatformSeparators(word, entry);
    const char* reason = UnsafePathReason(entry);
    if (!reason && !(Concatenate(base, KOVPathSeparator, entry, &listed) &&
                     Concatenate(listed.text, '\0', kBackupSuffix, &backup))) {
      reason = kTooLong;
    }
    if (reason) {
      report.WarnSkipped(word, listPath, reason);
    } else {
      steps.ResetAndDelete(backup.c_str());
    }
    progress.Step();
  }
  return list.error();
}

}  // namespace kovtxn
