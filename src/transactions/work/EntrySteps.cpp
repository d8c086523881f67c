#include "EntrySteps.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ControlWords.h"
#include "EntryReasons.h"
#include "ExistenceProbe.h"
#include "FolderSteps.h"
#include "FolderWork.h"
#include "KOVSystem.h"
#include "PlatformRules.h"

namespace kovtxn {
namespace {

using kovlayout::JoinPath;
using kovlayout::kBackupSuffix;
using kovlayout::kDisplacedSuffix;

// The backup's and displaced file's paths beside the listed file's.
bool AddSuffixes(bool withDisplaced, EntryPaths* paths) {
  return JoinPath(paths->listed.c_str(), '\0', kBackupSuffix, &paths->backup) &&
         (!withDisplaced ||
          JoinPath(paths->listed.c_str(), '\0', kDisplacedSuffix, &paths->displaced));
}

bool ComposeEntryPaths(const char* base, const char* relative, bool withDisplaced,
                       EntryPaths* paths) {
  return JoinPath(base, KOVPathSeparator, relative, &paths->listed) &&
         AddSuffixes(withDisplaced, paths);
}

// The paths of an entry whose listed file the calling thread named (they
// fit: it composed them all).
void PathsOfListed(const std::string& listed, bool withDisplaced, EntryPaths* paths) {
  JoinPath(listed.c_str(), '\0', "", &paths->listed);
  AddSuffixes(withDisplaced, paths);
}

}  // namespace

int ResetAndDelete(const char* path) {
  KOVResetFileAttributes(path);
  return KOVDeleteFile(path);
}

void DeleteReported(const char* path, const Reporter& report) {
  const int deleted = ResetAndDelete(path);
  if (deleted != 0 && deleted != ENOENT) report.StepFailed(path, deleted);
}

namespace {

// A step's result that leaves the entry otherwise than wanted: an error other
// than a missing file.
StepFailure Failure(const char* path, int error) {
  StepFailure failure;
  if (error != 0 && error != ENOENT) {
    failure.path = path;
    failure.error = error;
  }
  return failure;
}

// The file cannot be deleted (`deleted` is why): moved to its displaced name,
// the backup put in its place, when the variant says so; where it does not,
// the file and its backup stay, and that is a failed step.
StepFailure Displace(FolderSteps& steps, const RestoreVariant& variant, const EntryPaths& paths,
                     int deleted) {
  if (!variant.displaceStuckFile) return Failure(paths.listed.c_str(), deleted);
  // An older displaced file goes only to make room for this one: when there
  // is no file to move aside, the backup just takes its place.
  if (KOVFileAccess(paths.listed.c_str(), 0) != 0) {
    return Failure(paths.backup.c_str(), steps.Rename(paths.backup.c_str(), paths.listed.c_str()));
  }
  // Where the older displaced file stays, the rename below says whether this
  // one could take its name.
  steps.ResetAndDelete(paths.displaced.c_str());
  if (StepFailure failed = Failure(paths.listed.c_str(),
                                   steps.Rename(paths.listed.c_str(), paths.displaced.c_str()))) {
    return failed;
  }
  return Failure(paths.backup.c_str(), steps.Rename(paths.backup.c_str(), paths.listed.c_str()));
}

// Where a rename replaces a file: the backup is renamed over the file, in one
// step and one call. Only when that fails are the steps taken one by one: the
// file deleted (a file that the package added), or, when it cannot be, moved
// aside or left with its backup as the variant says. A file that is missing
// is not moved aside: there is nothing to displace, and an older displaced
// file of its name stays.
StepFailure RestoreAfterRename(FolderSteps& steps, const RestoreVariant& variant,
                               const EntryPaths& paths, int moved) {
  if (moved == 0) return StepFailure();
  const int deleted = steps.ResetAndDelete(paths.listed.c_str());
  if (deleted == 0 || deleted == ENOENT) {
    // ENOENT: there was no backup to move; another failure is tried once
    // more, now that the file is out of the way.
    if (moved == ENOENT) return StepFailure();
    return Failure(paths.backup.c_str(), steps.Rename(paths.backup.c_str(), paths.listed.c_str()));
  }
  return Displace(steps, variant, paths, deleted);
}

StepFailure RestoreByRename(FolderSteps& steps, const RestoreVariant& variant,
                            const EntryPaths& paths) {
  return RestoreAfterRename(steps, variant, paths,
                            steps.Rename(paths.backup.c_str(), paths.listed.c_str()));
}

}  // namespace

StepFailure RestoreEntry(FolderSteps& steps, const RestoreVariant& variant, const EntryPaths& paths,
                         bool selfEntry) {
  if (selfEntry) {
    if (!variant.deleteSelfBackup) return StepFailure();
    return Failure(paths.backup.c_str(), steps.ResetAndDelete(paths.backup.c_str()));
  }
  if (kRenameReplacesFile) return RestoreByRename(steps, variant, paths);
  const int deleted = steps.ResetAndDelete(paths.listed.c_str());
  if (deleted == 0 || deleted == ENOENT) {
    // Without a backup (a file the package added) this fails and the file
    // stays deleted. A file that was missing gets its backup back, as where a
    // rename replaces the file: there is nothing to displace, and an older
    // displaced file of its name stays.
    return Failure(paths.backup.c_str(), steps.Rename(paths.backup.c_str(), paths.listed.c_str()));
  }
  return Displace(steps, variant, paths, deleted);
}

const char* NameEntry(const char* word, const char* base, bool withDisplaced, EntryPaths* paths) {
  char relative[WordReader::kWordSize];
  CopyWithPlatformSeparators(RelativePath(word), relative);
  const char* reason = UnsafePathReason(relative);
  if (!reason && !ComposeEntryPaths(base, relative, withDisplaced, paths)) reason = kPathTooLong;
  return reason;
}

int FindPathTooLong(const char* install, const std::vector<std::string>& names, const char* base,
                    std::string* path) {
  const std::size_t longestWord = WordReader::kWordSize - 1;
  if (kovlayout::FitsPlatform(std::strlen(base) + 1 + longestWord + std::strlen(kBackupSuffix))) {
    return 0;
  }
  TreePath listPath;
  WordReader list;
  EntryPaths paths;
  for (const std::string& name : names) {
    if (!IsListName(name.c_str()) ||
        !ComposePath(PathKind::kControlList, &listPath, install, name.c_str()) ||
        list.Open(listPath.c_str()) != 0) {
      continue;
    }
    while (char* word = list.Next()) {
      if (list.tooLong() || IsNumericWord(word)) continue;
      if (NameEntry(word, base, false, &paths) != kPathTooLong) continue;
      char relative[WordReader::kWordSize];
      CopyWithPlatformSeparators(RelativePath(word), relative);
      *path = std::string(base) + KOVPathSeparator + relative;
      if (kovlayout::FitsPlatform(path->size())) *path += kBackupSuffix;
      return ENAMETOOLONG;
    }
    list.Close();
  }
  return 0;
}

StepFailure RestoreRecordedEntry(FolderSteps& steps, const RestoreVariant& variant,
                                 const EntryPaths& paths, bool selfEntry, const EntryState& state,
                                 bool resumed) {
  if (!selfEntry) {
    // A backup that was there before the first change and is gone now was
    // put in place already: by the interrupted run, or in this run by an
    // entry naming the same file before (a list may name a file twice, or
    // two packages the same file). Restoring it again would delete the
    // file just restored, as a file the package added. Where a rename
    // replaces a file, the rename itself says so (ENOENT), in the one call
    // that restores the file otherwise; a half-restored entry of a resumed
    // run, its file deleted or displaced, is then restored by it too.
    if (state.backup && kRenameReplacesFile) {
      const int moved = steps.Rename(paths.backup.c_str(), paths.listed.c_str());
      if (moved == ENOENT) return StepFailure();
      return RestoreAfterRename(steps, variant, paths, moved);
    }
    if (state.backup && KOVFileAccess(paths.backup.c_str(), 0) != 0) return StepFailure();
    if (resumed) {
      if (state.listed && KOVFileAccess(paths.listed.c_str(), 0) != 0) {
        if (!state.backup) return StepFailure();
        return Failure(paths.backup.c_str(),
                       steps.Rename(paths.backup.c_str(), paths.listed.c_str()));
      }
    }
    if (!state.backup) {
      // Nothing can take the file's place: it is deleted, or moved aside
      // when it cannot be; where there was no file either, nothing is done.
      if (!state.listed) return StepFailure();
      const int deleted = steps.ResetAndDelete(paths.listed.c_str());
      if (deleted == 0 || deleted == ENOENT) return StepFailure();
      return Displace(steps, variant, paths, deleted);
    }
  }
  return RestoreEntry(steps, variant, paths, selfEntry);
}

namespace {

// The folder of `path`: all but its last name.
std::string_view FolderOf(const char* path) {
  const char* cut = std::strrchr(path, KOVPathSeparator);
  return cut ? std::string_view(path, static_cast<std::size_t>(cut - path)) : std::string_view();
}

// Restores one admitted entry or finds why it is left alone: the reason, or
// the failed step into `failed`.
const char* RestoreAdmitted(FolderSteps& steps, const RestoreVariant& variant,
                            const EntryPaths& paths, const WorkEntry& entry, bool resumed,
                            StepFailure* failed) {
  const char* reason =
      steps.Admit(paths.listed.c_str(), paths.backup.c_str(),
                  variant.displaceStuckFile ? paths.displaced.c_str() : nullptr, entry.self);
  if (!reason)
    *failed = RestoreRecordedEntry(steps, variant, paths, entry.self, entry.state, resumed);
  return reason;
}

}  // namespace

std::unique_ptr<FolderWork> RestoreWork(int jobs, TouchedFolders& touched, const char* listPath,
                                        const Folders& folders, const RestoreVariant& variant,
                                        bool resumed, const Reporter& report,
                                        ProgressMeter& progress) {
  return std::make_unique<FolderWork>(
      jobs, folders.base, listPath, folders.other, touched, report, progress,
      [&variant, resumed](std::size_t, FolderSteps& steps, WorkEntry& entry,
                          std::vector<EntryNote>& notes) {
        EntryPaths mine;
        PathsOfListed(entry.listed, variant.displaceStuckFile, &mine);
        StepFailure failed;
        const char* reason = RestoreAdmitted(steps, variant, mine, entry, resumed, &failed);
        NoteOutcome(notes, entry.index, entry.word.c_str(), reason, failed.path, failed.error);
      });
}

RecordReader::Item HandRecordedEntries(FolderWork& work, RecordReader& record, const char* listPath,
                                       const char* base, const RestoreVariant& variant) {
  EntryPaths paths;
  RecordReader::Item item = RecordReader::kEntry;
  while (!work.stopped() && (item = record.Next()) == RecordReader::kEntry) {
    const char* word = record.entry();
    if (const char* reason = NameEntry(word, base, variant.displaceStuckFile, &paths)) {
      work.Skip(word, reason);
      continue;
    }
    work.Add(word, record.state(), std::strcmp(paths.listed.c_str(), listPath) == 0,
             paths.listed.c_str(), FolderOf(paths.listed.c_str()));
  }
  return item;
}

namespace {

// The next word of the open control list `list` that is a file entry, null
// at its end or at a read error. The words the recorder handles are each a
// step of `progress`; one too long to be read whole is passed over with a
// warning to `report` (both when not null).
char* NextEntry(WordReader& list, const char* listPath, const Reporter* report,
                ProgressMeter* progress) {
  while (char* word = list.Next()) {
    if (!list.tooLong() && IsNumericWord(word)) continue;
    if (progress) progress->Step();
    if (!list.tooLong()) return word;
    // It names no file of the tree: its cut text must not act as one.
    if (report) report->WarnSkipped(word, listPath, kTooLongWord);
  }
  return nullptr;
}

}  // namespace

EntryRecorder::EntryRecorder(RecordWriter& writer, const Folders& folders, const Reporter& report,
                             ProgressMeter* progress, int jobs)
    : writer_(writer),
      base_(folders.base),
      other_(folders.other ? folders.other : ""),
      report_(report),
      progress_(progress),
      jobs_(jobs),
      probes_(FolderWork::Workers(jobs)) {}

EntryRecorder::~EntryRecorder() = default;

void EntryRecorder::List(const char* name) {
  if (!work_) {
    writer_.List(name);  // nothing is held before it
    return;
  }
  work_->Then([this, held = std::string(name)] { writer_.List(held.c_str()); });
}

int EntryRecorder::Entries(WordReader& list, const char* listPath) {
  if (!work_) Start(listPath);
  // The words are read, warned about and counted as they come; an entry
  // that names no file of the tree is recorded with neither file, in its
  // place.
  EntryPaths paths;
  while (char* word = NextEntry(list, listPath, &report_, progress_)) {
    if (NameEntry(word, base_.c_str(), false, &paths)) {
      work_->Add(word, EntryState(), false, std::string_view(), base_);
    } else {
      work_->Add(word, EntryState(), false, paths.listed.c_str(), FolderOf(paths.listed.c_str()));
    }
  }
  return list.error();
}

void EntryRecorder::Start(const char* listPath) {
  // The files of a list lie in a few folders: one listing of each answers
  // for most of them, instead of two calls for every entry. Each worker
  // asks through a probe of its own.
  work_ = std::make_unique<FolderWork>(
      jobs_, base_.c_str(), listPath, other_.empty() ? nullptr : other_.c_str(), untouched_,
      report_, counted_,
      [this](std::size_t worker, FolderSteps&, WorkEntry& entry, std::vector<EntryNote>&) {
        if (entry.listed.empty()) return;
        EntryPaths mine;
        PathsOfListed(entry.listed, false, &mine);
        ExistenceProbe& probe = probes_[worker];
        entry.state.backup = probe.Access(mine.backup.c_str()) == 0;
        entry.state.listed = probe.Access(mine.listed.c_str()) == 0;
      });
  work_->OnReported(
      [this](const WorkEntry& entry) { writer_.Entry(entry.word.c_str(), entry.state); });
}

void EntryRecorder::Flush() {
  if (work_) work_->Finish();
}

long long CountEntries(WordReader& list) {
  long long count = 0;
  while (char* word = list.Next()) {
    if (list.tooLong() || !IsNumericWord(word)) ++count;
  }
  return count;
}

namespace {

// Names the files of the commit's entry `word` (`tooLong` when the list could
// not read it whole): the whole entry, lead included, below `base`, and its
// backup; `self` when it is the list's own entry. Null when they may be
// used, else why the entry is left alone.
const char* NameBackup(const char* word, bool tooLong, const char* base, const char* listPath,
                       TreePath* listed, TreePath* backup, bool* self) {
  char entry[WordReader::kWordSize];
  TreePath plain;  // the listed file as the list's own path is composed
  if (tooLong) return kTooLongWord;
  CopyWithPlatformSeparators(word, entry);
  const char* reason = UnsafePathReason(entry);
  if (!reason && !(JoinPath(base, KOVPathSeparator, entry, listed) &&
                   JoinPath(listed->c_str(), '\0', kBackupSuffix, backup))) {
    reason = kPathTooLong;
  }
  if (!reason) {
    *self = JoinPath(base, KOVPathSeparator, RelativePath(entry), &plain) &&
            std::strcmp(plain.c_str(), listPath) == 0;
  }
  return reason;
}

// Deletes the backup of one named entry, or finds why it is left alone: the
// reason, or the failed step into `failed`.
const char* DeleteAdmitted(FolderSteps& steps, const TreePath& listed, const TreePath& backup,
                           bool self, StepFailure* failed) {
  const char* reason = steps.Admit(listed.c_str(), backup.c_str(), nullptr, self);
  if (!reason) *failed = Failure(backup.c_str(), steps.ResetAndDelete(backup.c_str()));
  return reason;
}

}  // namespace

std::unique_ptr<FolderWork> BackupWork(int jobs, TouchedFolders& touched, const char* listPath,
                                       const Folders& folders, const Reporter& report,
                                       ProgressMeter& progress) {
  return std::make_unique<FolderWork>(
      jobs, folders.base, listPath, folders.other, touched, report, progress,
      [](std::size_t, FolderSteps& steps, WorkEntry& entry, std::vector<EntryNote>& notes) {
        EntryPaths mine;
        PathsOfListed(entry.listed, false, &mine);
        StepFailure failed;
        const char* reason = DeleteAdmitted(steps, mine.listed, mine.backup, entry.self, &failed);
        NoteOutcome(notes, entry.index, entry.word.c_str(), reason, failed.path, failed.error);
      });
}

int HandBackups(FolderWork& work, WordReader& list, const char* listPath, const char* base) {
  TreePath listed;  // the whole entry below the base folder
  TreePath backup;
  bool self = false;
  while (!work.stopped()) {
    char* word = list.Next();
    if (!word) break;
    if (!list.tooLong() && IsNumericWord(word)) continue;
    if (const char* reason =
            NameBackup(word, list.tooLong(), base, listPath, &listed, &backup, &self)) {
      work.Skip(word, reason);
      continue;
    }
    work.Add(word, EntryState(), self, listed.c_str(), FolderOf(listed.c_str()));
  }
  return list.error();
}

}  // namespace kovtxn
