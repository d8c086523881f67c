// What the library tells of a transaction or an install as it runs, kept for
// the outcome, and the real cause of a refusal as the summary names it.
#ifndef KOVINST_TXNEVENTS_H
#define KOVINST_TXNEVENTS_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "Output.h"
#include "StopRequest.h"

namespace kovinst {

// The process id that the holder of the lock file `path` wrote into it; ""
// when it cannot be read.
std::string Holder(const char* path);

// A wait of more than a second is shown while it lasts (from a thread of its
// own: the library's thread is waiting); resuming, the entries left alone and
// the first cause of a refusal are kept.
class Events : public StopEvents {
 public:
  // `install`: the installation folder, as the lines name it.
  explicit Events(const std::string& install) : install_(install) {}
  ~Events() override { EndWait(); }
  void OnTxnEvent(int event, const char* path, int error) override;

  const std::string& install() const { return install_; }
  // Called once the lock is held after a wait, on the transaction's thread.
  std::function<void()> on_lock_held;
  int lock_timeout = -1;  // the seconds the library waits for the lock (SetLockTimeout)
  bool resuming = false;
  bool backing_out = false;  // an interrupted install is backed out
  bool already = false;      // an install found its payload installed: nothing changed
  long long skipped = 0;     // entries left alone
  int cause = 0;             // the first cause told, 0 for none
  std::string cause_path;
  int cause_error = 0;
  std::string holder;  // the process id of the lock's holder, when a wait began

 private:
  void Keep(int event, const char* path, int error);
  void StartWait(const std::string& holder);
  void EndWait();

  std::string install_;
  std::thread waiter_;
  std::mutex mutex_;
  std::condition_variable over_changed_;
  bool over_ = true;
};

// The real cause of a refusal that `events` kept, in words: a lock that
// cannot be taken (for lack of rights with the hint to run as a user who can
// write the installation), an interrupted transaction or install with the
// commands that finish it and back it out (`interrupted`: what Interrupted
// answered before the run), a record that cannot be used, a service-pack list
// that cannot be read. "" when none was told: the result's meaning says it.
std::string CauseText(const Events& events, const nlohmann::json& interrupted);

// A refusal because the wait for the lock ended without it: once the lock
// timeout passed, exit status 4 (the tree is busy) with "in_progress" in the
// JSON; on a stop asked for while waiting, the stop's status. Nothing else
// is touched: nothing was changed either way.
void SettleLockWait(const Events& events, Outcome& out);

}  // namespace kovinst

#endif  // KOVINST_TXNEVENTS_H
