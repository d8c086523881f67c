// FolderWork: the file entries of one control list, split by folder over
// several workers (KOVInsData::SetJobs), with the end of one job.
//
// The calling thread reads the entries and hands them in with Add, in the
// list's order, each with the folder of its files; Skip hands in one that is
// left alone before any step. A batch of entries (at most kBatch, so that
// memory stays bounded whatever the list's size) is grouped by folder, a
// folder known by its identity, not by its spelling (two spellings of one
// folder, a link to it included, are one group). Each worker takes whole
// groups and does their entries in the list's order through its own
// FolderSteps, so the steps on one file come in the order one job makes
// them, and steps on files of different folders do not depend on each
// other. The calling thread waits for the batch to end and only it calls
// the progress hook, asks whether to stop and writes messages: the notes of
// a batch (warnings, failed steps) are told in the entries' order once it
// ends, so the messages are those of one job. A stop asked for on the way
// lets each worker end the entry it is at; the entries not done are left as
// a crash would leave them.
//
// With the environment variable KOVInsJobsSeed set to a number, the
// workers take turns entry by entry in an order drawn from that number:
// each run with the same number makes the same calls in the same order, so
// that a fault found with several jobs can be run again as it happened.
#ifndef KOV_TRANSACTIONS_FOLDERWORK_H
#define KOV_TRANSACTIONS_FOLDERWORK_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FolderSteps.h"
#include "TxnMessages.h"
#include "TxnProgress.h"
#include "TxnRecord.h"

namespace kovtxn {

// One entry of a batch: its word as the list or record gives it, what the
// record found of its files, whether it is the list's own entry.
struct WorkEntry {
  std::string word;
  EntryState state;
  bool self = false;
  std::size_t index = 0;  // its place in the list, skipped entries counted (set by Add)
};

// What became of one entry, told on the calling thread: a warning that it
// was left alone (`reason`, a static text), or a failed step on `text`.
struct EntryNote {
  std::size_t index = 0;  // the entry's place in the list
  const char* reason = nullptr;
  std::string text;  // the entry's word (a warning) or the step's path
  int error = 0;
};

// Notes one outcome into `notes`: the entry `word` left alone for `reason`,
// or else a failed step on `failedPath` with `error`, or else (both null)
// nothing.
void NoteOutcome(std::vector<EntryNote>& notes, std::size_t index, const char* word,
                 const char* reason, const char* failedPath, int error);

// Calls `work(worker, group)` once for each group from 0 to `groups` - 1,
// on at most `jobs` threads of its own (worker 0 to jobs - 1, each group on
// one of them), and returns once all are done. For a pass that only reads;
// where no thread can be started, the calling thread does the groups.
void ForEachGroup(int jobs, std::size_t groups,
                  const std::function<void(int worker, std::size_t group)>& work);

// The workers worth starting for `entries` entries in `groups` folders with
// `jobs` asked for: no more than there are folders, and one for each
// kEntriesPerWorker entries, since a thread started and joined costs as much
// as steps on some ten files; 1 means the calling thread alone.
enum { kEntriesPerWorker = 256 };
int WorkersFor(int jobs, std::size_t groups, std::size_t entries);

class FolderWork {
 public:
  enum { kBatch = 16384 };

  // The steps of one entry on a worker, through that worker's own steps; its
  // outcome goes into `notes` (NoteOutcome).
  using Action = std::function<void(FolderSteps& steps, const WorkEntry& entry, std::size_t index,
                                    std::vector<EntryNote>& notes)>;

  // `jobs` workers (more than 1) on the files below `base` of the list
  // `listPath`, `other` the other installation's folder as FolderSteps takes
  // it. The folders changed go into `touched`, notes to `report`, each
  // entry counts in `progress`. None is owned; all outlive the work.
  FolderWork(int jobs, const char* base, const char* listPath, const char* other,
             TouchedFolders& touched, const Reporter& report, ProgressMeter& progress,
             Action action);

  // Hands in the entry `entry`, whose files lie in `folder` (as composed),
  // and runs the batch once it is full.
  void Add(WorkEntry entry, std::string_view folder);
  // Hands in an entry left alone for `reason` (a static text) before any
  // step: counted and warned about in its place.
  void Skip(const char* word, const char* reason);
  // Runs the entries handed in and not yet run.
  void Finish();
  // A stop was asked for: the caller hands in nothing more.
  bool stopped() const { return progress_.stopped(); }

 private:
  // The workers to start for the batch; 1 means the calling thread alone.
  int Workers() const;
  // Runs the batch on the workers, then tells its notes in order.
  void Run();
  // Ends a batch on the calling thread: the workers' folders taken into the
  // transaction's, the batch's notes told in the entries' order.
  void Tell(std::vector<std::vector<EntryNote>>& notes, std::vector<TouchedFolders>& touched);
  // The group of the batch for the folder `folder`.
  std::size_t Group(std::string_view folder);

  const int jobs_;
  const std::string base_, listPath_, other_;
  TouchedFolders& touched_;
  const Reporter& report_;
  ProgressMeter& progress_;
  Action action_;
  bool seeded_ = false;
  unsigned long seed_ = 0;
  std::size_t next_ = 0;        // the index of the next entry handed in
  std::size_t batchStart_ = 0;  // the index of the batch's first entry
  std::vector<WorkEntry> entries_;
  std::vector<std::vector<std::size_t>> groups_;            // entries (in the batch) of each folder
  std::unordered_map<std::string, std::size_t> keyGroups_;  // folder key to group, this batch
  std::unordered_map<std::string, std::string> keys_;       // folder as composed to its key
  std::vector<EntryNote> skipped_;                          // this batch's Skip notes
};

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_FOLDERWORK_H
