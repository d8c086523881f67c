/*
 * Turns the library's transaction events into state that the outcome code reads once the run is
 * over. Progress events set flags or counters, while the first event that explains a refusal is
 * kept as the cause with its path and error number. A lock wait is the one part with a second
 * thread, which prints a single line if the wait lasts longer than a second. After the run,
 * CauseText words the stored cause and SettleLockWait adjusts the exit status when the lock was
 * never obtained.
 */
#include "TxnEvents.h"

#include <cerrno>
#include <chrono>

#include "KOVFileSystem.h"
#include "KOVSystem.h"
#include "Output.h"
#include "Session.h"
#include "Texts.h"

namespace kovinst {

std::string Holder(const char* path) {
  std::string text;
  if (path == nullptr || KOVReadWholeFile(path, &text) != 0) return "";
  // Only the leading digits count: "4711\n" gives "4711", and text that starts with anything else
  // gives "". More than 20 digits, the length of the largest unsigned 64-bit number, is rejected
  // rather than cut short.
  const std::size_t digits = text.find_first_not_of("0123456789");
  text.resize(digits == std::string::npos ? text.size() : digits);
  return text.size() <= 20 ? text : "";
}

// Events with a branch of their own are never taken as a cause by their own code; whatever is left
// over is, and only while `cause` is still 0, so later consequences don't hide the first reason.
void Events::OnTxnEvent(int event, const char* path, int error) {
  if (event == kResuming) {
    resuming = true;
  } else if (event == kBackingOut) {
    backing_out = true;
  } else if (event == kAlreadyInstalled) {
    already = true;
  } else if (event == kSkippedEntry) {
    ++skipped;
  } else if (event == kWaiting) {
    holder = Holder(path);
    StartWait(holder);
  } else if (event == kLockHeld) {
    // Ends the wait before the callback runs: the waiting thread is joined here, so its line
    // cannot appear after what the callback prints.
    EndWait();
    // The same event reports a failed wait through a nonzero `error`; it is stored as kLockFailed,
    // the code CauseText and SettleLockWait test for.
    if (error != 0 && cause == 0) Keep(kLockFailed, path, error);
    if (error == 0 && on_lock_held) on_lock_held();
  } else if (cause == 0) {
    Keep(event, path, error);
  }
}

void Events::Keep(int event, const char* path, int error) {
  cause = event;
  cause_path = Text(path);
  cause_error = error;
}

void Events::StartWait(const std::string& holder) {
  // A previous waiter must be joined first, since assigning to a joinable std::thread terminates
  // the program. With no waiter left, `over_` can be reset without the mutex.
  EndWait();
  over_ = false;
  const std::string seconds = std::to_string(lock_timeout);
  const std::string line =
      holder.empty()
          ? (lock_timeout < 0
                 ? Say("Txn.Waiting", "Waiting for another transaction on {1} ...", {install_})
                 : Say("Txn.WaitingAtMost",
                       "Waiting for another transaction on {1}, at most {2} s ...",
                       {install_, seconds}))
          : (lock_timeout < 0
                 ? Say("Txn.WaitingFor", "Waiting for another transaction on {1} (process {2}) ...",
                       {install_, holder})
                 : Say("Txn.WaitingForAtMost",
                       "Waiting for another transaction on {1} (process {2}), at most {3} s ...",
                       {install_, holder, seconds}));
  // `line` is captured by value because the thread outlives this call.
  waiter_ = std::thread([this, line] {
    std::unique_lock<std::mutex> hold(mutex_);
    // The predicate covers spurious wakeups and an EndWait that comes before the thread starts
    // waiting. A wait of 0.3 s prints nothing; one of 5 s prints the line once, after the first
    // second.
    if (!over_changed_.wait_for(hold, std::chrono::seconds(1), [this] { return over_; })) {
      PrintError(line);
    }
  });
}

void Events::EndWait() {
  {
    // Setting the flag under the mutex keeps the notification from falling between the waiter's
    // check and its sleep.
    std::lock_guard<std::mutex> hold(mutex_);
    over_ = true;
  }
  over_changed_.notify_all();
  // Does nothing when no wait was started, so the destructor and repeated calls can use it freely.
  if (waiter_.joinable()) waiter_.join();
}

namespace {

// The interrupted transaction in words, as status says it: never the
// library's internal name of it.
std::string OtherUnfinished(const nlohmann::json& interrupted) {
  // The caller has checked that "command" is a string; "operation", and for installs the payload's
  // name and "back_out", are read without a check.
  const std::string operation = interrupted["operation"].get<std::string>();
  const std::string command = interrupted["command"].get<std::string>();
  if (operation == "install-sp" || operation == "install-hotfix") {
    const nlohmann::json& payload = interrupted["payload"];
    const std::vector<std::string> params = {payload["name"].get<std::string>(), command,
                                             interrupted["back_out"].get<std::string>()};
    return operation == "install-sp"
               ? Say("Cause.OtherInstallSp",
                     "an interrupted install of service pack {1} must be finished or backed out "
                     "first: run `{2}` to finish it, or `{3}` to back it out",
                     params)
               : Say("Cause.OtherInstallHotFix",
                     "an interrupted install of hot fix {1} must be finished or backed out "
                     "first: run `{2}` to finish it, or `{3}` to back it out",
                     params);
  }
  if (operation == "remove-hotfix") {
    return Say("Cause.OtherRemoveHotFix",
               "an interrupted hot-fix removal must be finished first: run `{1}`", {command});
  }
  return Say("Cause.OtherRun", "an interrupted {1} must be finished first: run `{2}`",
             {operation, command});
}

}  // namespace

std::string CauseText(const Events& events, const nlohmann::json& interrupted) {
  const std::string why = events.cause_error != 0 ? KOVErrorText(events.cause_error) : "";
  switch (events.cause) {
    case KOVInsTxnEvents::kLockFailed:
      // Timeout and stop are told apart first because they mean the lock was busy, not that it
      // could not be taken.
      if (events.cause_error == ETIMEDOUT) {
        const std::vector<std::string> params = {
            events.install(), std::to_string(events.lock_timeout), events.holder};
        return events.holder.empty()
                   ? Say("Cause.LockTimeout",
                         "another transaction on {1} still holds the lock after {2} s; nothing "
                         "was changed: run the command again once it is done",
                         params)
                   : Say("Cause.LockTimeoutHolder",
                         "another transaction on {1} (process {3}) still holds the lock after {2} "
                         "s; nothing was changed: run the command again once it is done",
                         params);
      }
      if (events.cause_error == EINTR) {
        return Say("Cause.LockStopped",
                   "stopped on request while waiting for another transaction on {1}; nothing "
                   "was changed",
                   {events.install()});
      }
      if (events.cause_error == EACCES || events.cause_error == EPERM ||
          events.cause_error == EROFS) {
        return Say("Cause.LockRights",
                   "the lock {1} cannot be taken: {2}; run as a user who can write {3}",
                   {events.cause_path, why, events.install()});
      }
      return Say("Cause.Lock", "the lock {1} cannot be taken: {2}", {events.cause_path, why});
    case KOVInsTxnEvents::kOtherUnfinished:
      // Without a usable record there is no command to suggest, so only the path is named.
      if (!interrupted.is_object() || !interrupted["command"].is_string()) {
        return Say("Cause.Other", "another transaction is unfinished ({1})", {events.cause_path});
      }
      return OtherUnfinished(interrupted);
    case KOVInsTxnEvents::kRecordDamaged:
      return why.empty() ? Say("Cause.Record",
                               "the record {1} of an interrupted transaction "
                               "cannot be used",
                               {events.cause_path})
                         : Say("Cause.RecordWhy",
                               "the record {1} of an interrupted transaction cannot be used: {2}",
                               {events.cause_path, why});
    case KOVInsTxnEvents::kListUnreadable:
      return Say("Cause.List", "the service-pack list {1} cannot be read: {2}",
                 {events.cause_path, why});
    default:
      return "";
  }
}

void SettleLockWait(const Events& events, Outcome& out) {
  // Must run after the result has set the exit status, which it overrides; other lock errors keep
  // the status they had.
  if (events.cause != KOVInsTxnEvents::kLockFailed) return;
  if (events.cause_error == ETIMEDOUT) {
    out.exit_status = kExitInProgress;
    out.json["in_progress"] = true;
  } else if (events.cause_error == EINTR) {
    out.exit_status = StoppedExitStatus();
  }
}

}  // namespace kovinst
