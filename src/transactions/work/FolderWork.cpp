#include "FolderWork.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <system_error>
#include <utility>

#include "JobsReplay.h"

namespace kovtxn {

// Lets one worker at a time go on, the next drawn from a seed, when the run
// is to be replayable; without a seed every call returns at once.
class FolderWork::Turns {
 public:
  Turns(bool seeded, unsigned long seed, int workers)
      : seeded_(seeded), draw_(seed), turned_(static_cast<std::size_t>(workers)) {
    for (int w = 0; w < workers; ++w) waiting_.push_back(w);
    if (seeded_) Pick();
  }
  // Waits for worker `w`'s turn, if it takes turns.
  void Take(int w) {
    if (!seeded_) return;
    std::unique_lock<std::mutex> lock(mutex_);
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
  void Pick() { turn_ = waiting_.empty() ? -1 : waiting_[draw_() % waiting_.size()]; }

  const bool seeded_;
  std::mt19937 draw_;
  std::vector<int> waiting_;  // the workers still taking turns
  int turn_ = -1;
  std::mutex mutex_;
  std::vector<std::condition_variable> turned_;  // one for each worker
};

void NoteOutcome(std::vector<EntryNote>& notes, std::size_t index, const char* word,
                 const char* reason, const char* failedPath, int error) {
  if (!reason && !failedPath) return;
  EntryNote note;
  note.index = index;
  note.reason = reason;
  note.text = reason ? word : failedPath;
  note.error = error;
  notes.push_back(std::move(note));
}

int WorkersFor(int jobs, std::size_t groups, std::size_t entries) {
  const std::size_t worth = std::max<std::size_t>(1, entries / kEntriesPerWorker);
  return static_cast<int>(
      std::max<std::size_t>(1, std::min({static_cast<std::size_t>(jobs), groups, worth})));
}

FolderWork::FolderWork(int jobs, const char* base, const char* listPath, const char* other,
                       TouchedFolders& touched, const Reporter& report, ProgressMeter& progress,
                       Action action)
    : jobs_(std::max(jobs, 1)),
      inline_(jobs_ == 1),
      base_(base),
      listPath_(listPath),
      other_(other ? other : ""),
      within_(base, listPath, other),
      reportedList_(listPath),
      touched_(touched),
      report_(report),
      progress_(progress),
      action_(std::move(action)),
      blocks_(kBatch / kBlock),
      steps_(static_cast<std::size_t>(jobs_) + 1),
      workerTouched_(static_cast<std::size_t>(jobs_) + 1),
      scratch_(static_cast<std::size_t>(jobs_) + 1) {
  seeded_ = JobsReplaySeed(&seed_);
  if (inline_) StepsOf(static_cast<std::size_t>(jobs_));
}

FolderWork::~FolderWork() {
  stop_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::size_t FolderWork::Group(std::string_view folder) {
  // The entries of a list come folder by folder.
  if (lastGroup_ != kNone && folder == lastFolder_) return lastGroup_;
  std::string spelled(folder);
  auto known = keys_.find(spelled);
  if (known == keys_.end()) {
    known = keys_.emplace(spelled, FolderKey(within_, spelled)).first;
  }
  auto group = keyGroups_.emplace(known->second, groups_.size());
  if (group.second) {
    std::lock_guard<std::mutex> lock(mutex_);  // the workers read the groups under it
    groups_.emplace_back();
  }
  lastFolder_ = std::move(spelled);
  lastGroup_ = group.first->second;
  return lastGroup_;
}

WorkEntry* FolderWork::Place(std::string_view folder) {
  // The place of the entry kBatch before this one is free once it is told.
  if (placed_ >= reported_ + kBatch) {
    if (streaming_) {
      WaitOldest();
    } else if (seeded_) {
      RunRound();
    } else {
      RunHere();
    }
    if (stop_ || placed_ >= reported_ + kBatch) return nullptr;
  }
  const std::size_t number = placed_++;
  const std::size_t place = number % kBatch;
  std::unique_ptr<Slot[]>& block = blocks_[place / kBlock];
  if (!block) block = std::make_unique<Slot[]>(kBlock);
  Slot& slot = block[place % kBlock];
  slot.done.store(false, std::memory_order_relaxed);
  slot.link = kNone;
  slot.notes.clear();
  if (!inline_) JoinGroup(folder, number);
  slot.entry.index = next_++;
  return &slot.entry;
}

void FolderWork::JoinGroup(std::string_view folder, std::size_t number) {
  const std::size_t before = lastGroup_;
  const std::size_t g = Group(folder);
  // The list moved on to another folder: the last one's entries go.
  if (streaming_ && before != kNone && before != g) HandOverAndWake(before);
  Chain& chain = groups_[g];
  // No worker reads the link of the group's last entry handed over; one
  // told already may have given its place to another.
  if (chain.last != kNone && chain.last >= reported_) At(chain.last).link = number;
  if (chain.unhanded++ == 0) chain.pending = number;
  chain.last = number;
}

void FolderWork::Placed() {
  if (inline_) {
    DoEntry(static_cast<std::size_t>(jobs_), placed_ - 1);
    ReportDone(false);
    return;
  }
  if (!streaming_ && !seeded_ && WorkersFor(jobs_, groups_.size(), placed_ - reported_) > 1) {
    streaming_ = true;
    for (std::size_t g = 0; g < groups_.size(); ++g) HandOverAndWake(g);
  }
  if (!streaming_) return;
  if (groups_[lastGroup_].unhanded >= kRun) HandOverAndWake(lastGroup_);
  if (placed_ % ProgressMeter::kPoll == 0) ReportDone(false);
}

void FolderWork::Add(WorkEntry entry, std::string_view folder) {
  WorkEntry* placed = Place(folder);
  if (!placed) return;
  entry.index = placed->index;
  *placed = std::move(entry);
  Placed();
}

void FolderWork::Add(const char* word, const EntryState& state, bool self, std::string_view listed,
                     std::string_view folder) {
  WorkEntry* placed = Place(folder);
  if (!placed) return;
  placed->word.assign(word);  // into the place's own text: no allocation once it is long enough
  placed->state = state;
  placed->self = self;
  placed->listed.assign(listed);
  Placed();
}

void FolderWork::Skip(const char* word, const char* reason) {
  NoteOutcome(skipped_, next_++, word, reason, nullptr, 0);
  progress_.Step();
  if (reported_ == placed_) ReportDone(false);
}

void FolderWork::Finish() {
  if (inline_) {
    // Every entry was done as it came.
  } else if (streaming_) {
    for (std::size_t g = 0; g < groups_.size(); ++g) HandOverAndWake(g);
    Drain();
  } else if (seeded_) {
    RunRound();
  } else {
    RunHere();
  }
  ReportDone(true);
  for (TouchedFolders& folders : workerTouched_) touched_.Take(folders);
}

bool FolderWork::HandOverLocked(std::size_t g) {
  Chain& chain = groups_[g];
  if (chain.unhanded == 0) return false;
  if (chain.todo == kNone) chain.todo = chain.pending;
  chain.lastHanded = chain.last;
  chain.unhanded = 0;
  if (chain.owned || chain.queued) return false;
  chain.queued = true;
  ready_.push_back(g);
  return true;
}

void FolderWork::HandOverAndWake(std::size_t g) {
  if (groups_[g].unhanded == 0) return;
  bool ready = false;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ready = HandOverLocked(g);
    wake = ready && idle_ > called_;
    if (wake) ++called_;
  }
  if (wake) {
    wake_.notify_one();
  } else if (ready) {
    StartWorker();
  }
}

FolderSteps& FolderWork::StepsOf(std::size_t w) {
  if (!steps_[w]) {
    steps_[w] = std::make_unique<FolderSteps>(base_.c_str(), listPath_.c_str(), &workerTouched_[w],
                                              other_.empty() ? nullptr : other_.c_str());
  }
  return *steps_[w];
}

bool FolderWork::StartWorker() {
  const std::size_t w = threads_.size();
  if (w >= static_cast<std::size_t>(jobs_)) return false;
  StepsOf(w);  // made before the worker reads it
  try {
    threads_.emplace_back(&FolderWork::WorkerMain, this, static_cast<int>(w));
  } catch (const std::system_error&) {
    return false;  // the others, or the calling thread, do its groups
  }
  return true;
}

void FolderWork::WorkerMain(int w) {
  int seen = 0;  // replayed rounds seen
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (quit_) return;
    if (seeded_ && rounds_ != seen) {
      seen = rounds_;
      if (w < roundWorkers_) {
        lock.unlock();
        WorkInTurns(w);
        lock.lock();
        if (--busy_ == 0) drained_.notify_all();
      }
      continue;
    }
    if (!seeded_ && readyAt_ < ready_.size()) {
      DoReadyGroup(w, lock);
      continue;
    }
    ++idle_;
    wake_.wait(lock);
    --idle_;
    if (called_ > 0) --called_;
  }
}

void FolderWork::DoReadyGroup(int w, std::unique_lock<std::mutex>& lock) {
  const std::size_t g = ready_[readyAt_++];
  if (readyAt_ == ready_.size()) {
    ready_.clear();
    readyAt_ = 0;
  }
  groups_[g].queued = false;
  groups_[g].owned = true;
  ++busy_;
  // The group's entries handed over, a run at a time, until the calling
  // thread has handed over no more; `groups_` may grow meanwhile.
  while (groups_[g].todo != kNone && !stop_) {
    const std::size_t end = groups_[g].lastHanded;
    std::size_t at = groups_[g].todo;
    groups_[g].todo = kNone;
    lock.unlock();
    while (at != kNone && !stop_) {
      const std::size_t number = at;
      at = number == end ? kNone : At(number).link;  // read before its place may be given away
      DoEntry(static_cast<std::size_t>(w), number);
    }
    lock.lock();
  }
  if (stop_) groups_[g].todo = kNone;
  groups_[g].owned = false;
  if (--busy_ == 0 && readyAt_ == ready_.size()) drained_.notify_all();
}

void FolderWork::WorkInTurns(int w) {
  std::size_t g = kNone;
  std::size_t at = kNone;
  std::size_t end = kNone;
  for (;;) {
    turns_->Take(w);
    if (at == kNone && !stop_) {
      std::lock_guard<std::mutex> lock(mutex_);
      while (g == kNone || groups_[g].todo == kNone) {
        if (g != kNone) groups_[g].owned = false;
        g = kNone;
        if (readyAt_ == ready_.size()) break;
        g = ready_[readyAt_++];
        groups_[g].queued = false;
        groups_[g].owned = true;
      }
      if (g != kNone) {
        at = groups_[g].todo;
        end = groups_[g].lastHanded;
        groups_[g].todo = kNone;
      }
    }
    if (at == kNone || stop_) {
      if (g != kNone) {
        std::lock_guard<std::mutex> lock(mutex_);
        groups_[g].owned = false;
      }
      turns_->Pass(w, true);
      return;
    }
    const std::size_t number = at;
    at = number == end ? kNone : At(number).link;
    DoEntry(static_cast<std::size_t>(w), number);
    turns_->Pass(w, false);
  }
}

void FolderWork::DoEntry(std::size_t w, std::size_t number) {
  Slot& slot = At(number);
  std::vector<EntryNote>& notes = scratch_[w];
  action_(w, *steps_[w], slot.entry, notes);
  if (!notes.empty()) {
    slot.notes.swap(notes);
    notes.clear();
  }
  slot.done.store(true);
  if (awaited_.load() == number) {
    std::lock_guard<std::mutex> lock(mutex_);
    drained_.notify_all();
  }
}

void FolderWork::List(const char* listPath) { marks_.push_back({next_, listPath, nullptr}); }

void FolderWork::Then(std::function<void()> done) {
  marks_.push_back({next_, std::string(), std::move(done)});
  if (reported_ == placed_) ReportDone(false);
}

void FolderWork::ReportSkippedAndMarksBefore(std::size_t index) {
  for (;;) {
    const bool skip = skippedAt_ < skipped_.size() && skipped_[skippedAt_].index < index;
    // A mark comes before the entries of its index, skipped ones included.
    const bool mark = !marks_.empty() && marks_.front().index <= index &&
                      (!skip || marks_.front().index <= skipped_[skippedAt_].index);
    if (mark) {
      Mark reached = std::move(marks_.front());
      marks_.pop_front();
      if (!reached.list.empty()) reportedList_ = std::move(reached.list);
      // What follows a list follows only a list done to its end.
      if (reached.done && !passedOver_ && !stop_ && !progress_.stopped()) reached.done();
    } else if (skip) {
      const EntryNote& note = skipped_[skippedAt_++];
      report_.LeftAlone(note.text.c_str(), reportedList_.c_str(), note.reason);
    } else {
      break;
    }
  }
  if (skippedAt_ == skipped_.size()) {
    skipped_.clear();
    skippedAt_ = 0;
  }
}

void FolderWork::ReportDone(bool all) {
  for (; reported_ < placed_; ++reported_) {
    Slot& slot = At(reported_);
    const bool done = slot.done.load();
    if (!done && !all) break;
    ReportSkippedAndMarksBefore(slot.entry.index);
    for (const EntryNote& note : slot.notes) {
      if (note.reason) {
        report_.LeftAlone(note.text.c_str(), reportedList_.c_str(), note.reason);
      } else {
        report_.StepFailed(note.text.c_str(), note.error);
      }
    }
    if (done) {
      if (reportedHook_) reportedHook_(slot.entry);
      progress_.Step();
    } else {
      passedOver_ = true;
    }
  }
  if (reported_ == placed_) ReportSkippedAndMarksBefore(kNone);
  if (progress_.stopped()) stop_ = true;
}

void FolderWork::WaitOldest() {
  if (lastGroup_ != kNone) HandOverAndWake(lastGroup_);  // the oldest may wait in it
  ReportDone(false);
  while (!stop_ && placed_ >= reported_ + kBatch) {
    if (threads_.empty()) {
      // No worker could be started: the calling thread does the groups.
      StepsOf(static_cast<std::size_t>(jobs_));
      std::unique_lock<std::mutex> lock(mutex_);
      while (readyAt_ < ready_.size()) DoReadyGroup(jobs_, lock);
    } else {
      std::unique_lock<std::mutex> lock(mutex_);
      // Woken once a good part of the entries in hand may be told, not for
      // each: the entry a quarter on, or the oldest once that one is done.
      std::size_t awaited = reported_ + kBatch / 4;
      if (At(awaited).done.load()) awaited = reported_;
      awaited_ = awaited;
      // Now and then the hooks, on the calling thread.
      drained_.wait_for(lock, std::chrono::milliseconds(10),
                        [this, awaited] { return At(awaited).done.load(); });
      awaited_ = kNone;
    }
    ReportDone(false);
  }
}

void FolderWork::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto over = [this] { return busy_ == 0 && (seeded_ || readyAt_ == ready_.size()); };
  while (!over()) {
    if (threads_.empty()) {
      StepsOf(static_cast<std::size_t>(jobs_));
      DoReadyGroup(jobs_, lock);  // no worker could be started: the calling thread does it
      continue;
    }
    drained_.wait_for(lock, std::chrono::milliseconds(10), over);
    lock.unlock();
    ReportDone(false);  // now and then the hooks, on the calling thread
    lock.lock();
  }
}

void FolderWork::RunRound() {
  std::size_t groups = 0;
  for (const Chain& chain : groups_) groups += chain.unhanded > 0 ? 1 : 0;
  std::size_t workers = std::min(static_cast<std::size_t>(jobs_), groups);
  // Taking turns, the workers asked for are started whatever the number of
  // entries, so that a replayed run on a small tree has them too.
  while (threads_.size() < workers && StartWorker()) {
  }
  workers = std::min(workers, threads_.size());
  if (workers <= 1) {
    RunHere();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t g = 0; g < groups_.size(); ++g) HandOverLocked(g);
    turns_ = std::make_unique<Turns>(true, seed_ + round_, static_cast<int>(workers));
    roundWorkers_ = static_cast<int>(workers);
    busy_ = roundWorkers_;
    ++rounds_;
  }
  wake_.notify_all();
  Drain();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ready_.clear();
    readyAt_ = 0;
  }
  round_ = placed_;
  ReportDone(true);
}

void FolderWork::RunHere() {
  const std::size_t here = static_cast<std::size_t>(jobs_);
  StepsOf(here);
  for (std::size_t number = round_; number < placed_ && !stop_; ++number) {
    DoEntry(here, number);
    ReportDone(false);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Chain& chain : groups_) {
      chain.lastHanded = chain.last;
      chain.unhanded = 0;
      chain.todo = kNone;
    }
  }
  round_ = placed_;
  ReportDone(true);
}

}  // namespace kovtxn
