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
  bool resuming = false;
  bool backing_out = false;  // an interrupted install is backed out
  bool already = false;      // an install found its payload installed: nothing changed
  long long skipped = 0;     // entries left alone
  int cause = 0;             // the first cause told, 0 for none
  std::string cause_path;
  int cause_error = 0;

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

}  // namespace kovinst

#endif  // KOVINST_TXNEVENTS_H
