// FolderWork: the file entries of one control list, split by folder over
// several workers (KOVInsData::SetJobs), with the end of one job.
//
// The calling thread reads the entries and hands them in with Add, in the
// list's order, each with the folder of its files; Skip hands in one that is
// left alone before any step. Entries are grouped by folder, a folder known
// by its identity, not by its spelling (two spellings of one folder, a link
// to it included, are one group). A worker takes one group at a time and
// does its entries in the list's order through its own FolderSteps, so the
// steps on one file come in the order one job makes them, and steps on
// files of different folders do not depend on each other. The workers are
// started once, as groups come, and do a group's entries while the calling
// thread reads the next ones: a group is handed over once it has a run of
// entries or the list moves on to another folder, with one wake-up at most.
// At most kBatch entries are in hand at once, so that memory stays bounded
// whatever the list's size: the calling thread waits for the oldest to be
// done before it takes one more. Only the calling thread calls the progress
// hook, asks whether to stop and writes messages: the notes of the entries
// (warnings, failed steps) are told in the list's order as the entries are
// done, so the messages are those of one job. A stop asked for on the way
// lets each worker end the entry it is at; the entries not done are left as
// a crash would leave them. With one job, each entry is done on the calling
// thread as it is handed in, and reported before Add returns: the same
// steps, notes and messages, without a group, a thread or an entry held.
// With more, a list of few entries, or of one folder, is done on the
// calling thread in its order, without a thread.
//
// One FolderWork may take the entries of several lists of one control
// folder, one after the other (List), so that the workers go on with the
// next list's folders while the last entries of one are done: a file named
// in two lists is still stepped in the lists' order, since its entries fall
// in one group. What is to follow a list once all its entries are done (its
// control files deleted, its entry taken out of a table) is handed in as a
// mark (Then) and runs on the calling thread in its place in the order. A
// list after which the run may stop must be followed by Finish instead, so
// that nothing of the next list is done before that is known.
//
// A replayed run (JobsReplay.h, a test hook) has its entries handed over
// kBatch at a time and the workers take turns entry by entry in an order
// drawn from its seed: each run with the same seed makes the same calls in the same order, so that
// a fault found with several jobs can be run again as it happened.
#ifndef KOV_TRANSACTIONS_FOLDERWORK_H
#define KOV_TRANSACTIONS_FOLDERWORK_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "FolderSteps.h"
#include "TxnMessages.h"
#include "TxnProgress.h"
#include "TxnRecord.h"

namespace kovtxn {

// One entry handed in: its word as the list or record gives it, what the
// record found of its files, whether it is the list's own entry.
struct WorkEntry {
  std::string word;
  EntryState state;
  bool self = false;
  std::size_t index = 0;  // its place in the list, skipped entries counted (set by Add)
  // The path of its listed file as the calling thread composed it, so that
  // the worker does not name it again; empty when the caller left it out.
  std::string listed;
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

// The workers worth starting for `entries` entries in `groups` folders with
// `jobs` asked for: no more than there are folders, and one for each
// kEntriesPerWorker entries, since a thread started and joined costs as much
// as steps on some ten files; 1 means the calling thread alone.
enum { kEntriesPerWorker = 256 };
int WorkersFor(int jobs, std::size_t groups, std::size_t entries);

class FolderWork {
 public:
  enum { kBatch = 16384 };  // entries in hand at most

  // The steps of one entry on worker `worker` (from 0 to the jobs; the
  // highest is the calling thread's), through that worker's own steps; its
  // outcome goes into `notes` (NoteOutcome), what it found into `entry`.
  using Action = std::function<void(std::size_t worker, FolderSteps& steps, WorkEntry& entry,
                                    std::vector<EntryNote>& notes)>;
  // What is told of one entry done, on the calling thread in the list's
  // order, after its notes.
  using Reported = std::function<void(const WorkEntry& entry)>;

  // The workers that `jobs` asked for may number, the calling thread's
  // included: for the state an action keeps for each.
  static std::size_t Workers(int jobs) { return static_cast<std::size_t>(jobs > 1 ? jobs : 1) + 1; }

  // `jobs` workers (1: the calling thread alone) on the files below `base` of the list
  // `listPath`, `other` the other installation's folder as FolderSteps takes
  // it. The folders changed go into `touched`, notes to `report`, each
  // entry counts in `progress`. None is owned; all outlive the work.
  FolderWork(int jobs, const char* base, const char* listPath, const char* other,
             TouchedFolders& touched, const Reporter& report, ProgressMeter& progress,
             Action action);

  // Hands in the entry `entry`, whose files lie in `folder` (as composed);
  // with kBatch entries in hand, waits for the oldest to be done first.
  void Add(WorkEntry entry, std::string_view folder);
  // The same for the entry `word`, its listed file composed as `listed`,
  // without a word of its own to be made for each entry.
  void Add(const char* word, const EntryState& state, bool self, std::string_view listed,
           std::string_view folder);
  // Hands in an entry left alone for `reason` (a static text) before any
  // step: counted and warned about in its place.
  void Skip(const char* word, const char* reason);
  // `reported` is told each entry done from now on (Reported).
  void OnReported(Reported reported) { reportedHook_ = std::move(reported); }
  // The entries handed in from now on are those of the list `listPath`, in
  // the control folder of the first: their warnings name it.
  void List(const char* listPath);
  // Once every entry handed in so far is done and told, `done` runs on the
  // calling thread, before anything handed in later is told; it does not
  // run after a stop.
  void Then(std::function<void()> done);
  // Returns once every entry handed in is done and told, every mark run,
  // and the workers' folders are in `touched`. More entries may follow.
  void Finish();
  // A stop was asked for: the caller hands in nothing more.
  bool stopped() const { return progress_.stopped(); }

  // Ends the workers; without Finish, the entries not done are left as a
  // stop leaves them.
  ~FolderWork();
  FolderWork(const FolderWork&) = delete;
  FolderWork& operator=(const FolderWork&) = delete;

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // A run of entries of one folder handed over at once; entries in hand,
  // at least, before workers pay.
  enum { kRun = 64, kBlock = 1024 };

  // One entry in hand, at its place `number % kBatch`.
  struct Slot {
    WorkEntry entry;
    std::size_t link = kNone;       // the next entry of its group, by number
    std::vector<EntryNote> notes;   // what became of it, once done
    std::atomic<bool> done{false};  // set by its worker
  };

  // The entries of one folder: a chain through the slots' links in the
  // list's order. `last`, `unhanded` and `pending` are the calling thread's;
  // the rest is under mutex_.
  struct Chain {
    std::size_t last = kNone;        // its last entry handed in
    std::size_t unhanded = 0;        // of them, not yet handed over
    std::size_t pending = kNone;     // the first of those
    std::size_t lastHanded = kNone;  // its last entry handed over
    std::size_t todo = kNone;        // its first entry handed over and not taken by a worker
    bool queued = false;             // in ready_
    bool owned = false;              // a worker does its entries
  };

  Slot& At(std::size_t number) {
    const std::size_t place = number % kBatch;
    return blocks_[place / kBlock][place % kBlock];
  }
  // The group for the folder `folder`.
  std::size_t Group(std::string_view folder);
  // Takes the next place, in the group of `folder`, once it is free; null
  // after a stop.
  WorkEntry* Place(std::string_view folder);
  // Puts the entry `number`, whose files lie in `folder`, at the end of its
  // folder's group; hands the last group over when the list moved on.
  void JoinGroup(std::string_view folder, std::size_t number);
  // After an entry placed: with one job, does it and reports it; else hands
  // runs over and reports what is done.
  void Placed();
  // Hands over the entries of group `g` not yet handed over, under mutex_;
  // true when the group became ready for a worker.
  bool HandOverLocked(std::size_t g);
  // HandOverLocked, then wakes or starts a worker for the group.
  void HandOverAndWake(std::size_t g);
  // Starts one more worker; false when it cannot be.
  bool StartWorker();
  FolderSteps& StepsOf(std::size_t w);
  // The body of worker `w`.
  void WorkerMain(int w);
  // Worker `w` does the next ready group, under `lock` (held on entry and
  // on return).
  void DoReadyGroup(int w, std::unique_lock<std::mutex>& lock);
  // Worker `w`'s turns in a replayed round.
  void WorkInTurns(int w);
  // Does entry `number` on worker `w`.
  void DoEntry(std::size_t w, std::size_t number);
  // Reports (warnings, failed steps, a progress step each), in the list's
  // order, the entries done from the oldest on, and the skipped ones and
  // marks before them; all of them (those not done passed over) when `all`.
  // Asks whether to stop.
  void ReportDone(bool all);
  // Reports the skipped entries and runs the marks that come before the entry
  // at `index` in the list's order (kNone: all of them).
  void ReportSkippedAndMarksBefore(std::size_t index);
  // Waits for the workers to be done with all that was handed over.
  void Drain();
  // Waits until the oldest entry in hand is done and told.
  void WaitOldest();
  // The entries in hand, all of them handed over, done before ReportDone(true):
  // on the workers in turns (a replay), or on the calling thread in the
  // list's order.
  void RunRound();
  void RunHere();

  const int jobs_;
  const bool inline_;  // one job: each entry done on the calling thread as it comes
  const std::string base_, listPath_, other_;  // listPath_: the first list
  const Containment within_;                   // of the steps, for grouping by folder
  std::string reportedList_;                   // the list of the entries being reported
  TouchedFolders& touched_;
  const Reporter& report_;
  ProgressMeter& progress_;
  Action action_;
  Reported reportedHook_;
  bool seeded_ = false;
  unsigned long seed_ = 0;
  std::size_t next_ = 0;      // the list index of the next entry handed in
  std::size_t placed_ = 0;    // entries placed, by number
  std::size_t reported_ = 0;  // the oldest not told
  std::size_t round_ = 0;     // the first entry not handed over in rounds (replay, or here)
  std::vector<std::unique_ptr<Slot[]>> blocks_;  // kBatch / kBlock, made as needed
  std::vector<Chain> groups_;
  std::unordered_map<std::string, std::size_t> keyGroups_;  // folder key to group
  std::unordered_map<std::string, std::string> keys_;       // folder as composed to its key
  std::string lastFolder_;  // the folder of the last entry placed, and its group
  std::size_t lastGroup_ = kNone;
  std::vector<EntryNote> skipped_;  // Skip notes not yet told
  std::size_t skippedAt_ = 0;       // of them, the first not told
  // A list's start or a Then, before the entry `index` of the order.
  struct Mark {
    std::size_t index;
    std::string list;  // the list that starts there, or empty
    std::function<void()> done;
  };
  std::deque<Mark> marks_;   // not yet reached
  bool passedOver_ = false;  // an entry was told without being done
  bool streaming_ = false;   // groups are handed over as they come

  // What the workers share with the calling thread.
  std::mutex mutex_;
  std::condition_variable wake_;     // a group is ready, a round starts, or the end
  std::condition_variable drained_;  // the awaited entry is done, or the workers are idle
  std::vector<std::size_t> ready_;   // groups handed over and owned by no worker
  std::size_t readyAt_ = 0;          // ready_'s first not taken
  int idle_ = 0;                     // workers waiting for a group
  int called_ = 0;                   // of them, woken and not yet up
  int busy_ = 0;                     // workers owning a group, or in a round
  bool quit_ = false;
  int rounds_ = 0;        // replayed rounds started
  int roundWorkers_ = 0;  // the workers of the replayed round
  class Turns;
  std::unique_ptr<Turns> turns_;  // the replayed round's
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> awaited_{kNone};  // the entry the calling thread waits for
  std::vector<std::thread> threads_;
  std::vector<std::unique_ptr<FolderSteps>> steps_;  // one for each worker, then the caller's
  std::vector<TouchedFolders> workerTouched_;        // beside steps_
  std::vector<std::vector<EntryNote>> scratch_;      // beside steps_: an entry's notes
};

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_FOLDERWORK_H
