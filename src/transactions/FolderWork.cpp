/*
 * Runs an action on the entries of a list, grouped by folder and spread over threads, and reports
 * the outcome in the list's order. Add and Skip number the entries as they come; a full batch, or
 * Finish, starts Run. Within a batch a group belongs to one worker, which has its own FolderSteps,
 * notes and touched folders, so these need no lock. Progress and messages stay on the calling
 * thread: Run steps the meter, then Tell merges the workers' results and empties the batch.
 */
#include "FolderWork.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include "KOVSystem.h"

namespace kovtxn {

namespace {

const char kSeedVariable[] = "KOVInsJobsSeed";

// Lets one worker at a time go on, the next drawn from a seed, when the run
// is to be replayable; without a seed every call returns at once.
class Turns {
 public:
  Turns(bool seeded, unsigned long seed, int workers)
      : seeded_(seeded), draw_(seed), turned_(static_cast<std::size_t>(workers)) {
    for (int w = 0; w < workers; ++w) waiting_.push_back(w);
    // The first turn is drawn before any thread starts, so it does not depend on which thread
    // arrives first.
    if (seeded_) Pick();
  }
  // Waits for worker `w`'s turn, if it takes turns.
  void Take(int w) {
    if (!seeded_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // The second condition lets through a worker that takes turns no more: when no thread could be
    // started, Run has taken them all out and then runs worker 0 itself.
    turned_[static_cast<std::size_t>(w)].wait(lock, [&] { return turn_ == w || !Takes(w); });
  }
  // Worker `w` ends its turn; it takes turns no more once `leaving`.
  void Pass(int w, bool leaving) {
    if (!seeded_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (leaving && Takes(w)) waiting_.erase(std::find(waiting_.begin(), waiting_.end(), w));
    if (leaving || turn_ == w) Pick();
    // Only the worker whose turn it is now wakes.
    if (turn_ >= 0 && turn_ != w) turned_[static_cast<std::size_t>(turn_)].notify_one();
  }

 private:
  bool Takes(int w) const {
    return std::find(waiting_.begin(), waiting_.end(), w) != waiting_.end();
  }
  // With workers 0, 2 and 3 waiting, a draw of 7 gives 7 % 3 = 1, so worker 2 is next; -1 means
  // that nobody is left.
  void Pick() { turn_ = waiting_.empty() ? -1 : waiting_[draw_() % waiting_.size()]; }

  const bool seeded_;
  std::mt19937 draw_;
  std::vector<int> waiting_;  // the workers still taking turns
  int turn_ = -1;
  std::mutex mutex_;
  // Sized once in the constructor: a condition variable cannot be moved, as a growing vector would
  // need.
  std::vector<std::condition_variable> turned_;  // one for each worker
};

}  // namespace

void NoteOutcome(std::vector<EntryNote>& notes, std::size_t index, const char* word,
                 const char* reason, const char* failedPath, int error) {
  // An entry that went well leaves no note. A reason wins over a failed path, and Tell uses it to
  // choose between a warning and a failed step.
  if (!reason && !failedPath) return;
  EntryNote note;
  note.index = index;
  note.reason = reason;
  note.text = reason ? word : failedPath;
  note.error = error;
  notes.push_back(std::move(note));
}

int WorkersFor(int jobs, std::size_t groups, std::size_t entries) {
  // The smallest limit decides: 8 jobs, 3 groups and entries worth 5 workers give 3. The result is
  // at least 1, even without groups.
  const std::size_t worth = std::max<std::size_t>(1, entries / kEntriesPerWorker);
  return static_cast<int>(
      std::max<std::size_t>(1, std::min({static_cast<std::size_t>(jobs), groups, worth})));
}

void ForEachGroup(int jobs, std::size_t groups,
                  const std::function<void(int worker, std::size_t group)>& work) {
  std::atomic<std::size_t> next{0};
  const auto worker = [&](int w) {
    // The shared counter hands out each group once, so a worker that finishes early takes the next
    // one instead of waiting on a fixed share.
    for (std::size_t g; (g = next++) < groups;) work(w, g);
  };
  const int workers =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(jobs), groups));
  if (workers <= 1) {
    worker(0);
    return;
  }
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    try {
      threads.emplace_back(worker, w);
    } catch (const std::system_error&) {
      break;
    }
  }
  // Threads that did start take all the groups between them; the calling thread steps in only when
  // there are none.
  if (threads.empty()) worker(0);
  for (std::thread& thread : threads) thread.join();
}

FolderWork::FolderWork(int jobs, const char* base, const char* listPath, const char* other,
                       TouchedFolders& touched, const Reporter& report, ProgressMeter& progress,
                       Action action)
    : jobs_(jobs),
      base_(base),
      listPath_(listPath),
      other_(other ? other : ""),
      touched_(touched),
      report_(report),
      progress_(progress),
      action_(std::move(action)) {
  const char* seed = KOVGetEnv(kSeedVariable);
  if (seed && *seed) {
    char* end = nullptr;
    seed_ = std::strtoul(seed, &end, 10);
    // The whole text must be a number: 42 gives a seed, while 42x leaves the run without turns.
    seeded_ = *end == '\0';
  }
}

// Goes from spelling to key to group, so two spellings with the same key share a group and their
// files are never handled by two workers at once. The keys are kept from batch to batch; the
// groups are not.
std::size_t FolderWork::Group(std::string_view folder) {
  std::string spelled(folder);
  auto known = keys_.find(spelled);
  if (known == keys_.end()) {
    known = keys_.emplace(spelled, FolderKey(base_.c_str(), spelled)).first;
  }
  auto group = keyGroups_.emplace(known->second, groups_.size());
  if (group.second) groups_.emplace_back();
  return group.first->second;
}

void FolderWork::Add(WorkEntry entry, std::string_view folder) {
  // Stores the entry's position in this batch, whereas `index` counts on through all batches and
  // skipped words.
  groups_[Group(folder)].push_back(entries_.size());
  entry.index = next_++;
  entries_.push_back(std::move(entry));
  if (entries_.size() >= kBatch) Run();
}

void FolderWork::Skip(const char* word, const char* reason) {
  // The warning is only noted here, so that Tell can place it among the other messages by its
  // index.
  NoteOutcome(skipped_, next_++, word, reason, nullptr, 0);
  progress_.Step();
}

// Runs the entries left below a full batch. With skipped words alone there are 0 workers, and Run
// goes straight on to Tell.
void FolderWork::Finish() { Run(); }

// Taking turns, the workers asked for are started whatever the batch's
// size, so that a replayed run on a small tree has them too.
int FolderWork::Workers() const {
  if (!seeded_) return WorkersFor(jobs_, groups_.size(), entries_.size());
  return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(jobs_), groups_.size()));
}

void FolderWork::Run() {
  const int workers = groups_.empty() ? 0 : Workers();
  std::vector<std::vector<EntryNote>> notes(static_cast<std::size_t>(workers));
  std::vector<TouchedFolders> touched(static_cast<std::size_t>(workers));
  // A small batch (a small package) is done on the calling thread, in the
  // list's order, as one job does it.
  if (workers == 1) {
    FolderSteps steps(base_.c_str(), listPath_.c_str(), &touched[0],
                      other_.empty() ? nullptr : other_.c_str());
    for (const WorkEntry& entry : entries_) {
      if (progress_.stopped()) break;
      action_(steps, entry, entry.index, notes[0]);
      progress_.Step();
    }
    Tell(notes, touched);
    return;
  }
  std::atomic<std::size_t> nextGroup{0};
  std::atomic<bool> stop{progress_.stopped()};
  std::mutex mutex;
  std::condition_variable progressed;
  std::size_t done = 0;  // entries done, under `mutex`
  int ended = 0;         // workers ended, under `mutex`
  // Adding the batch's start gives each batch its own draws, which the same seed and list repeat.
  Turns turns(seeded_, seed_ + batchStart_, workers);

  const auto work = [&](int w) {
    FolderSteps steps(base_.c_str(), listPath_.c_str(), &touched[static_cast<std::size_t>(w)],
                      other_.empty() ? nullptr : other_.c_str());
    const std::vector<std::size_t>* group = nullptr;
    std::size_t at = 0;
    for (;;) {
      turns.Take(w);
      // A worker keeps its group until the last entry and only then draws another. This happens
      // within its turn, so a seed also settles who gets which group.
      while (!stop && (!group || at == group->size())) {
        const std::size_t g = nextGroup++;
        if (g >= groups_.size()) break;
        group = &groups_[g];
        at = 0;
      }
      if (stop || !group || at == group->size()) {
        turns.Pass(w, true);
        break;
      }
      const std::size_t entry = (*group)[at++];
      action_(steps, entries_[entry], entries_[entry].index, notes[static_cast<std::size_t>(w)]);
      turns.Pass(w, false);
      std::lock_guard<std::mutex> lock(mutex);
      if (++done % ProgressMeter::kPoll == 0) progressed.notify_one();
    }
    std::lock_guard<std::mutex> lock(mutex);
    ++ended;
    progressed.notify_one();
  };

  // Workers that cannot be started leave their groups to the others, or
  // to the calling thread.
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    try {
      threads.emplace_back(work, w);
    } catch (const std::system_error&) {
      turns.Pass(w, true);
      std::lock_guard<std::mutex> lock(mutex);
      // A worker that never started counts as ended, or the wait below would not finish.
      ++ended;
    }
  }
  if (threads.empty() && workers > 0) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // With 4 workers and no thread this sets 3, and work(0) makes it 4.
      ended = workers - 1;
    }
    work(0);  // no longer taking turns: alone
  }

  // The hooks are called here only, on the calling thread.
  std::size_t told = 0;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    progressed.wait(lock, [&] { return ended == workers || done - told >= ProgressMeter::kPoll; });
    const std::size_t now = done;
    // Read under the same lock as `done`, so when all workers have ended the last entries are
    // still stepped before the loop is left.
    const bool over = ended == workers;
    lock.unlock();
    for (; told < now; ++told) progress_.Step();
    // Workers look at `stop` before each entry, so one already begun is completed.
    if (progress_.stopped()) stop = true;
    if (over) break;
    lock.lock();
  }
  // The threads use this function's locals by reference and fill `notes` and `touched`, so they
  // must end before Tell reads those.
  for (std::thread& thread : threads) thread.join();
  Tell(notes, touched);
}

void FolderWork::Tell(std::vector<std::vector<EntryNote>>& notes,
                      std::vector<TouchedFolders>& touched) {
  for (TouchedFolders& folders : touched) touched_.Take(folders);
  std::vector<EntryNote> all = std::move(skipped_);
  for (std::vector<EntryNote>& some : notes) {
    all.insert(all.end(), std::make_move_iterator(some.begin()),
               std::make_move_iterator(some.end()));
  }
  // Restores the list's order whichever worker was faster; being stable, it keeps several notes of
  // one entry in the order they were made.
  std::stable_sort(all.begin(), all.end(),
                   [](const EntryNote& a, const EntryNote& b) { return a.index < b.index; });
  for (const EntryNote& note : all) {
    if (note.reason) {
      report_.WarnSkipped(note.text.c_str(), listPath_.c_str(), note.reason);
    } else {
      report_.StepFailed(note.text.c_str(), note.error);
    }
  }
  skipped_.clear();
  entries_.clear();
  groups_.clear();
  keyGroups_.clear();
  batchStart_ = next_;
}

}  // namespace kovtxn
