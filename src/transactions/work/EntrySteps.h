// The file steps of the transactions on the entries of one control list:
// deleting the backups of a commit, restoring the files of a rollback or of a
// hot-fix removal, and the reset-and-delete they share; and the record of
// what exists of the entries' files that the check pass writes before them.
#ifndef KOV_TRANSACTIONS_ENTRYSTEPS_H
#define KOV_TRANSACTIONS_ENTRYSTEPS_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ControlPaths.h"
#include "ExistenceProbe.h"
#include "FolderSteps.h"
#include "TxnMessages.h"
#include "TxnProgress.h"
#include "TxnRecord.h"
#include "WordReader.h"

namespace kovtxn {

class FolderWork;

// Resets the file's attributes to normal, so that a read-only file can go,
// then deletes it. The deletion's result: 0 when the file was deleted.
int ResetAndDelete(const char* path);

// ResetAndDelete of a file the operation wants gone: a failure other than a
// missing file is a failed step, reported through `report`.
void DeleteReported(const char* path, const Reporter& report);

// How a restore treats the list's own entry and a file that cannot be deleted.
struct RestoreVariant {
  bool deleteSelfBackup;   // the self entry's backup is deleted (else left with the list)
  bool displaceStuckFile;  // a file that cannot be deleted moves to its .Temp name
};
const RestoreVariant kRollbackMain = {true, true};
const RestoreVariant kRollbackSdk = {true, false};
const RestoreVariant kRemoveHotfix = {false, true};

// The step of an entry that failed: its path and the errno value, or no
// path when every step came to the end the operation wants.
struct StepFailure {
  const char* path = nullptr;
  int error = 0;
  explicit operator bool() const { return path != nullptr; }
};

// The paths of one file entry below the base folder.
struct EntryPaths {
  TreePath listed;
  TreePath backup;
  TreePath displaced;  // composed only for a variant that displaces
};

// Restores one file entry: the backup takes the listed file's place; without
// a backup the listed file is deleted. A file that cannot be deleted is moved
// to its displaced name first, or left with its backup, as the variant says.
// Where the platform's rename replaces a file (POSIX), the backup is renamed
// over the file in one call, and the steps are taken one by one only when
// that fails; a missing file then gets its backup without an older displaced
// file being deleted.
// The self entry (the control list itself) is never restored. Renames and
// deletions go through `steps`. The failed step, when the entry is left
// otherwise (the listed file neither restored, deleted nor displaced, or a
// backup that stays): a missing file or backup is no failure, and neither is
// a file that could not be deleted but was displaced.
StepFailure RestoreEntry(FolderSteps& steps, const RestoreVariant& variant, const EntryPaths& paths,
                         bool selfEntry);

// Names the files of the file entry `word` below `base`: null when they may
// be used, else why the entry is left alone (its path is absolute, steps out
// with "..", or does not fit).
const char* NameEntry(const char* word, const char* base, bool withDisplaced, EntryPaths* paths);

// Whether an entry of the control lists `names` of the installation folder
// `install` names a file below `base` whose path, or its backup's, is longer
// than the platform takes: ENAMETOOLONG then, with the first such path (the
// listed file's, or its backup's where only that does not fit) in `*path`;
// else 0. The lists are read only when `base` leaves no room for a word of
// the longest length; a list that cannot be read is passed over (its check
// tells). Made before the first change, so that such an entry refuses the
// whole transaction instead of leaving it half done.
int FindPathTooLong(const char* install, const std::vector<std::string>& names, const char* base,
                    std::string* path);

// Restores one file entry from what its transaction's record found at the
// start (`state`). A file without a backup is deleted (moved aside when it
// cannot be, as the variant says) without its backup being asked for, and an
// entry that had neither file is passed over: the end is what RestoreEntry
// would leave. An entry whose backup existed and is gone is done, so a file
// that took its backup's place is never deleted: the interrupted run restored
// it, or an earlier entry of this run naming the same file did. A `resumed`
// run may have restored the entry half-way before it stopped: a listed file
// that existed and is gone was deleted or displaced, and only its backup is
// still to be put in place. The failed step, as RestoreEntry answers.
StepFailure RestoreRecordedEntry(FolderSteps& steps, const RestoreVariant& variant,
                                 const EntryPaths& paths, bool selfEntry, const EntryState& state,
                                 bool resumed);

// The restores of the entries of packages read from their transaction's
// record, on `jobs` workers (1: the calling thread alone), for the entries
// of one list or several in a row (HandRecordedEntries), the first
// `listPath`. An entry whose paths would not fit, would leave the base
// folder of `folders` or name a file of either installation's control folder
// is left alone with a warning; a failed step is reported (and counted)
// through `report`, and the next entries go on. The folders the steps change
// go into `touched`, to be flushed before the record goes.
std::unique_ptr<FolderWork> RestoreWork(int jobs, TouchedFolders& touched, const char* listPath,
                                        const Folders& folders, const RestoreVariant& variant,
                                        bool resumed, const Reporter& report,
                                        ProgressMeter& progress);
// Hands into `work` the entries of the list `listPath` read from its
// record, up to the next item that is no entry, which it returns (a list,
// the end, or kDamaged). The entries are done once `work` is finished.
RecordReader::Item HandRecordedEntries(FolderWork& work, RecordReader& record, const char* listPath,
                                       const char* base, const RestoreVariant& variant);

// EntryRecorder: the check pass's record of the control lists, one recorder
// for the whole check. Each list's name is written, then each file entry
// with what exists of its files now, list after list. A word too long to be
// read whole is no entry: it is left out, with a warning to `report`; each
// word handled (CountEntries) is a step of `progress` (when not null), told
// on the calling thread as the words are read.
//
// The entries go through one FolderWork for the whole check, grouped by the
// identity of their files' folder: with one job, each is looked at and
// written as it is read; with more, the workers look at the files of a
// folder's group, each worker through an ExistenceProbe of its own, and the
// calling thread writes the entries and names in the order read, so that
// the record is the one a single job writes, byte for byte, whatever the
// number of jobs or the size of the lists. Memory is bounded by the entries
// the work holds at once.
//
// Flush writes what is held: the check calls it once every list is
// recorded. A check that fails part-way abandons the record instead, and
// what is held is never written.
class EntryRecorder {
 public:
  // Records into `writer` the entries' files below the base folder of
  // `folders`; `report` and `progress` as above. None is owned; all outlive
  // the recorder.
  EntryRecorder(RecordWriter& writer, const Folders& folders, const Reporter& report,
                ProgressMeter* progress, int jobs);
  ~EntryRecorder();

  // The control list `name` comes next.
  void List(const char* name);
  // The file entries of the open control list `list`, at `listPath`. 0, or
  // the errno value of a read error.
  int Entries(WordReader& list, const char* listPath);
  // Writes what is held.
  void Flush();

  EntryRecorder(const EntryRecorder&) = delete;
  EntryRecorder& operator=(const EntryRecorder&) = delete;

 private:
  // Makes the work, at the first list `listPath`.
  void Start(const char* listPath);

  RecordWriter& writer_;
  const std::string base_, other_;
  const Reporter& report_;
  ProgressMeter* const progress_;
  const int jobs_;
  // The work's own count, never stopped: the words are counted as they are
  // read, and a check is not stopped half-way.
  ProgressMeter counted_{nullptr, "check"};
  TouchedFolders untouched_;            // the check changes nothing
  std::vector<ExistenceProbe> probes_;  // one for each worker
  std::unique_ptr<FolderWork> work_;    // from the first list on
};

// The words of the open control list `list` that EntryRecorder and
// HandBackups handle one by one (all but the numeric words), read to its
// end or to a read error: the total of a pass over them.
long long CountEntries(WordReader& list);

// The deletions of the backups of a commit's control lists, on `jobs`
// workers (1: the calling thread alone), for several lists in a row
// (HandBackups), the first `listPath`. Each backup is named from the whole
// entry, lead included, below the base folder of `folders`. An entry whose
// paths would not fit, would leave the base folder or name a file of either
// installation's control folder is left alone with a warning; a backup that
// cannot be deleted is a failed step, reported through `report`. The
// folders of the deletions go into `touched`.
std::unique_ptr<FolderWork> BackupWork(int jobs, TouchedFolders& touched, const char* listPath,
                                       const Folders& folders, const Reporter& report,
                                       ProgressMeter& progress);
// Hands into `work` the entries of the open control list `list`; the
// entries are done once `work` is finished. 0, or the errno value of a read
// error.
int HandBackups(FolderWork& work, WordReader& list, const char* listPath, const char* base);

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_ENTRYSTEPS_H
