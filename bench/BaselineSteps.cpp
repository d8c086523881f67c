/*
 * Records file operations as small steps and replays them later as system calls. BuildSteps fills
 * a StepList and marks where each package ends; GroupByFolder then cuts the flat list into spans
 * of step indices, and Run either goes straight through the list or shares the groups among
 * threads. Both ways end in Make, which turns one step into its calls. Steps must all be added
 * before grouping, because a later one would be in no group.
 */
#include "BaselineSteps.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kovbench {

// Returns an offset and not a pointer, since text_ may move as it grows. In an empty buffer "ab"
// gets offset 0 and fills 3 bytes with its NUL, so the next text starts at 3. The texts together
// must fit a 32-bit offset.
std::uint32_t StepList::Keep(const std::string& text) {
  const auto offset = static_cast<std::uint32_t>(text_.size());
  text_.insert(text_.end(), text.begin(), text.end());
  text_.push_back('\0');
  return offset;
}

void StepList::Access(const std::string& path) { steps_.push_back({Call::kAccess, Keep(path), 0}); }

void StepList::Unlink(const std::string& path) { steps_.push_back({Call::kUnlink, Keep(path), 0}); }

void StepList::Rename(const std::string& from, const std::string& to) {
  const std::uint32_t a = Keep(from);
  steps_.push_back({Call::kRename, a, Keep(to)});
}

void StepList::Write(const std::string& path, const std::string& text) {
  const std::uint32_t a = Keep(path);
  steps_.push_back({Call::kWrite, a, Keep(text)});
}

// The folder of the last step in a folder, held open for the next ones.
class StepList::HeldFolder {
 public:
  ~HeldFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The name of `path` in its folder, opened when need be (counted in
  // `calls`); null for a path of no folder.
  const char* Enter(const char* path, long* calls) {
    // "/t/win/a" splits into folder "/t/win" and name "a". Both "a" and "/a" give null, and the
    // caller then uses the whole path.
    const char* cut = std::strrchr(path, '/');
    if (!cut || cut == path) return nullptr;
    const std::size_t length = static_cast<std::size_t>(cut - path);
    // Compares in place, so a step in the folder already held builds no string. After a failed
    // open fd_ stays negative, and the next step tries again and counts that try too.
    if (fd_ < 0 || folder_.compare(0, std::string::npos, path, length) != 0) {
      if (fd_ >= 0) ::close(fd_);
      folder_.assign(path, length);
      fd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      ++*calls;
    }
    return fd_ >= 0 ? cut + 1 : nullptr;
  }
  // Tests a rename's target without opening anything. True also means that `path` has a slash,
  // which Make relies on when it takes the name after it.
  bool Holds(const char* path) const {
    const char* cut = std::strrchr(path, '/');
    return fd_ >= 0 && cut &&
           folder_.compare(0, std::string::npos, path, static_cast<std::size_t>(cut - path)) == 0;
  }
  int fd() const { return fd_; }

 private:
  std::string folder_;
  int fd_ = -1;
};

void StepList::Make(const Step& step, bool inFolder, HeldFolder* held, long* calls) const {
  const char* a = text_.data() + step.a;
  const char* b = text_.data() + step.b;
  switch (step.call) {
    case Call::kAccess:
      ::access(a, F_OK);
      ++*calls;
      break;
    case Call::kUnlink:
      if (const char* name = inFolder ? held->Enter(a, calls) : nullptr) {
        ::unlinkat(held->fd(), name, 0);
      } else {
        ::unlink(a);
      }
      ++*calls;
      break;
    case Call::kRename: {
      const char* name = inFolder ? held->Enter(a, calls) : nullptr;
      if (name && held->Holds(b)) {
        ::renameat(held->fd(), name, held->fd(), std::strrchr(b, '/') + 1);
      } else {
        ::rename(a, b);
      }
      ++*calls;
      break;
    }
    case Call::kWrite: {
      int fd = ::open(a, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) {
        // The text ends at its first NUL. A short write goes on with the rest; a result of 0 or
        // less gives up. Whatever happens here, the step counts as three calls: open, write,
        // close.
        for (std::size_t n = std::char_traits<char>::length(b); n > 0;) {
          ssize_t put = ::write(fd, b, n);
          if (put <= 0) break;
          b += put;
          n -= static_cast<std::size_t>(put);
        }
        ::close(fd);
      }
      *calls += 3;
      break;
    }
  }
}

namespace {

// The folder part of `path`: empty for a path of no folder.
std::string FolderOf(const char* path) {
  const char* cut = std::strrchr(path, '/');
  return cut ? std::string(path, static_cast<std::size_t>(cut - path)) : std::string();
}

}  // namespace

// For steps in folders d, d, e, d, group 0 (d) gets the spans [0,2) and [3,4), group 1 (e) gets
// [2,3), and the single round ends at 2. A step is filed by its first path, so a rename keeps its
// order with other steps on its target when both paths share a folder, as BuildSteps lays them
// out.
void StepList::GroupByFolder(bool inTurn) {
  groups_.clear();
  roundEnds_.clear();
  std::unordered_map<std::string, std::size_t> index;
  std::string last;
  std::size_t current = 0;  // the group of `last`
  std::size_t package = 0;  // packageEnds_'s next
  bool fresh = true;        // no step yet in this round
  for (std::uint32_t i = 0; i < steps_.size(); ++i) {
    // A package done in turn starts a round of its own.
    while (inTurn && package < packageEnds_.size() && i == packageEnds_[package]) {
      ++package;
      if (!fresh) roundEnds_.push_back(groups_.size());
      index.clear();
      fresh = true;
    }
    std::string folder = FolderOf(text_.data() + steps_[i].a);
    if (!fresh && folder == last) {
      ++groups_[current].back().end;
      continue;
    }
    fresh = false;
    auto found = index.emplace(folder, groups_.size());
    if (found.second) groups_.emplace_back();
    current = found.first->second;
    groups_[current].push_back({i, i + 1});
    last = std::move(folder);
  }
  // Closes the last round, which in turn mode also takes the steps that follow the last package.
  roundEnds_.push_back(groups_.size());
}

namespace {

// Lets `count` threads wait for each other, round after round.
class Barrier {
 public:
  explicit Barrier(int count) : count_(count) {}
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The round number is copied because `waiting_` may already be counting the next round when a
    // slow thread wakes. Comparing rounds also sends a spurious wake-up back to waiting.
    const long round = round_;
    if (++waiting_ == count_) {
      waiting_ = 0;
      ++round_;
      all_.notify_all();
      return;
    }
    all_.wait(lock, [&] { return round_ != round; });
  }

 private:
  const int count_;
  int waiting_ = 0;
  long round_ = 0;
  std::mutex mutex_;
  std::condition_variable all_;
};

}  // namespace

long StepList::Run(bool inFolder, int jobs) const {
  if (jobs <= 1) {
    long calls = 0;
    HeldFolder held;
    for (const Step& step : steps_) Make(step, inFolder, &held, &calls);
    return calls;
  }
  // Each worker takes the next folder of the round not yet taken, until none
  // is left; the round over, all go on to the next.
  std::vector<std::atomic<std::size_t>> next(roundEnds_.size());
  // Each round's counter starts where the round before it ended: ends of 3 and 5 give starts of 0
  // and 3.
  std::size_t first = 0;
  for (std::size_t r = 0; r < roundEnds_.size(); ++r) {
    next[r] = first;
    first = roundEnds_[r];
  }
  std::atomic<long> total{0};
  Barrier barrier(jobs);
  auto work = [&] {
    long calls = 0;
    HeldFolder held;
    for (std::size_t r = 0; r < roundEnds_.size(); ++r) {
      // fetch_add hands a group to one worker alone. Workers that find nothing left push the
      // counter past the end, which does no harm, as the next round has its own.
      for (std::size_t g; (g = next[r].fetch_add(1)) < roundEnds_[r];) {
        for (const Span& span : groups_[g]) {
          for (std::uint32_t i = span.first; i < span.end; ++i) {
            Make(steps_[i], inFolder, &held, &calls);
          }
        }
      }
      if (roundEnds_.size() > 1) barrier.Wait();
    }
    total += calls;
  };
  std::vector<std::thread> pool;
  // The calling thread is the last worker, so jobs - 1 threads are started. The barrier counts on
  // exactly `jobs` callers and would block forever with fewer.
  for (int t = 1; t < jobs; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  return total;
}

namespace {

// The per-file steps of a restore (Rollback, RemoveHFX).
void RestoreSteps(const TreeLayout& layout, int p, Operation operation, Baseline baseline,
                  StepList* steps) {
  layout.ForEachEntry(p, [&](const Entry& entry) {
    const std::string file = layout.Path(entry.relative);
    const std::string backup = file + ".beforeSPK";
    if (entry.kind == EntryKind::kSelf) {
      // Rollback deletes the list's own backup; RemoveHFX leaves it.
      if (operation == Operation::kRollback) steps->Unlink(backup);
      // Leaves the lambda, not RestoreSteps: the walk goes on with the next entry.
      return;
    }
    if (baseline == Baseline::kSameCalls) {
      steps->Unlink(file);
      steps->Rename(backup, file);
    } else if (entry.kind == EntryKind::kAdded) {
      steps->Unlink(file);
    } else if (baseline == Baseline::kLimitRenameOver) {
      // A POSIX rename replaces its target, so no delete is needed first.
      steps->Rename(backup, file);
    } else {
      steps->Unlink(file);
      steps->Rename(backup, file);
    }
  });
}

// Commit's per-file steps: the algorithm deletes the backup named from the
// whole entry, its ".\" lead included; the limit only the backups there are.
void CommitSteps(const TreeLayout& layout, int p, Baseline baseline, StepList* steps) {
  layout.ForEachEntry(p, [&](const Entry& entry) {
    if (baseline == Baseline::kSameCalls) {
      steps->Unlink(layout.Path("./" + entry.relative + ".beforeSPK"));
    } else if (entry.kind != EntryKind::kAdded) {
      steps->Unlink(layout.Path(entry.relative + ".beforeSPK"));
    }
  });
}

}  // namespace

StepList BuildSteps(const TreeLayout& layout, Operation operation, Baseline baseline) {
  const bool same = baseline == Baseline::kSameCalls;
  const std::string install = layout.Install();
  StepList steps;
  for (int p = 0; p < layout.lists(); ++p) {
    const std::string list = layout.Control(layout.ListName(p));
    if (same) steps.Access(list);
    if (operation == Operation::kCommit) {
      CommitSteps(layout, p, baseline, &steps);
      steps.EndPackage();
      continue;
    }
    RestoreSteps(layout, p, operation, baseline, &steps);
    steps.Unlink(list);
    steps.Unlink(list + ".toc");
    steps.EndPackage();
  }
  // These steps come after the last EndPackage. Split in turn, they form a final round after all
  // packages; otherwise they share the one round with the rest. For a rollback they are six steps
  // with kSameCalls, eight calls as the write counts three, and three steps, five calls, for
  // either limit.
  const std::string present = layout.Control("PRESENT");
  const std::string level = install + "/LevelSPK.txt";
  switch (operation) {
    case Operation::kCommit:
      if (same) steps.Access(level + ".beforeSPK");
      steps.Unlink(level + ".beforeSPK");
      steps.Unlink(layout.Control("SPK.list"));
      break;
    case Operation::kRollback:
      if (same) steps.Unlink(present);
      steps.Write(present, layout.PresentText(true));
      steps.Unlink(layout.Control("SPK.list"));
      if (same) {
        steps.Unlink(level);
        steps.Access(level + ".beforeSPK");
      }
      steps.Rename(level + ".beforeSPK", level);
      break;
    case Operation::kRemoveHotFix:
      if (same) steps.Unlink(present);
      steps.Write(present, layout.PresentText(true));
      steps.Unlink(install + "/LevelHFX.txt");
      break;
  }
  return steps;
}

}  // namespace kovbench
