// TxnSession: the lock and the resume record of one transaction on one
// installation.
//
// A transaction holds the lock file of its installation's control folder
// while it runs, so that two transactions on one tree (two tools, two
// administrators) run one after the other; the second finds what the first
// left. Queries take no lock, and a dry run's in-memory file system makes the
// lock touch nothing.
//
// Under the lock, the run looks for a resume record (TxnRecord.h) before it
// reads anything else. Without one it writes its own before its first change
// and removes it once complete; a run that stops half-way (a crash, or a
// failure after the first change) leaves it, and the next run of the same
// transaction finishes the job from it. A run that returns removes it,
// except when a change failed after the first one (Keep): a full disk, a
// file that cannot be read at its turn (a commit's control list, the record
// that a rollback restores from). Running the same operation
// again once the cause is mended then finishes the job. A record of another
// transaction is never taken over: the run refuses and says which
// transaction must be run again first.
//
// The names of the lock and the record are no longer after "control" than
// SPK.list, so they fit wherever the service-pack list's path fits. Where
// they do not fit (a hot fix in a folder too deep for its own paths), the
// session stands aside: no lock, no record, and the run fails on its own
// paths before its first change. So it does when there is no control folder
// to hold the lock.
#ifndef KOV_TRANSACTIONS_TXNSESSION_H
#define KOV_TRANSACTIONS_TXNSESSION_H

#include <memory>
#include <string>

#include "ControlPaths.h"
#include "FolderSteps.h"
#include "KOVFileSystem.h"
#include "TxnMessages.h"
#include "TxnRecord.h"

namespace kovtxn {

// What one operation's record failures are reported with.
struct SessionMessages {
  const char* operation;  // the operation in keys ("Commit", "Rollback", "RemoveHFX")
  int code;               // the result of a refusal: nothing has changed
};

class TxnSession {
 public:
  enum Found { kNone, kResume, kFailed };

  // `lockTimeout`: the seconds Start waits for another transaction's lock,
  // negative for as long as it takes (TxnObject).
  TxnSession(TxnKind kind, int selector, const SessionMessages& messages, const Reporter& report,
             int lockTimeout);
  ~TxnSession();
  TxnSession(const TxnSession&) = delete;
  TxnSession& operator=(const TxnSession&) = delete;

  // Takes up a record of the transaction `other` on the same selector too:
  // Start answers kResume for it, and head().kind says which it is (an
  // interrupted install that a rollback or hot-fix removal backs out).
  void TakeUp(TxnKind other) {
    other_ = other;
    takesOther_ = true;
  }

  // Takes the lock of the control folder of `install` (waiting for another
  // transaction, at most the lock timeout, and no longer than until a stop
  // is asked for), then looks for a record. kNone: no record, the run starts
  // afresh; kResume: a sound record of this transaction, in head(); kFailed:
  // the failure is reported (the lock cannot be taken, the record is
  // damaged or another transaction's) and *code holds the result.
  Found Start(const char* install, int* code);
  const RecordHead& head() const { return head_; }
  // The file entries of the record: read by Start, or written by this run.
  long long entries() const { return recordedEntries_ > 0 ? recordedEntries_ : writer_.entries(); }
  const char* recordPath() const { return record_.c_str(); }

  // Starts this run's record with `head` (kind and selector are filled in).
  // Its lists and entries go through writer(). 0, or the result of the
  // reported failure.
  int Begin(RecordHead head);
  RecordWriter& writer() { return writer_; }
  // Makes the record durable before the first change. 0, or the result of
  // the reported failure (nothing has changed). From then on the record goes
  // when the session ends.
  int Finish();
  // Drops a record begun by this run: a check failed before any change.
  void Abandon() { writer_.Abandon(); }
  // Leaves the record in place when the run returns: a change failed, and
  // the next run of the same operation finishes from the record.
  void Keep() { recorded_ = false; }
  // The folders the run's passes over its entries changed: they are made
  // durable before the record goes.
  TouchedFolders& touched() { return touched_; }
  // Ends a run that did all it had to: what it changed is made durable and
  // the record goes now. A folder that cannot be flushed (the record then
  // stays) or a record that cannot be removed is a failed step, reported
  // through the reporter.
  void Close();
  // Stops on the caller's request after the first change, as a crash would:
  // the record stays and the next run of the same operation finishes the
  // job. Reports it and returns -14.
  int Stop();

 private:
  int Fail(int event, const char* path, int error);
  // Waits for the lock that another transaction holds: 0 once held, ETIMEDOUT
  // when the timeout passed, EINTR when a stop was asked for, else the
  // error of taking it.
  int WaitForLock(KOVFileSystem* fs);
  // The run has returned: what it changed is made durable, then its record
  // goes. 0, or the errno value of the first flush that failed (the record
  // then stays) or of the record's removal, with its path in `*failed`.
  int Complete(std::string* failed);

  TxnKind kind_;
  TxnKind other_ = TxnKind::kCommit;
  bool takesOther_ = false;  // other_ is taken up too
  int selector_;
  SessionMessages messages_;
  const Reporter& report_;
  int lockTimeout_;
  TreePath lock_, record_, recordTemp_, control_;
  std::string install_;  // holds the level files and the SDK log
  std::unique_ptr<KOVFileLock> held_;
  bool active_ = false;    // the lock and record paths fit
  bool recorded_ = false;  // a record is in place, to be removed when the run returns
  long long recordedEntries_ = 0;
  RecordHead head_;
  RecordWriter writer_;
  TouchedFolders touched_;
};

// Keeps the record of a session past its first change on every return from
// the scope it guards (TxnSession::Keep), so that a run that fails on the
// way leaves it for the next run to finish from; once the run is done and
// the session closed, keeping changes nothing. Release lets the record go
// as the session ends, for the one return that must. The session outlives
// the guard.
class KeptRecord {
 public:
  explicit KeptRecord(TxnSession& session) : session_(session) {}
  ~KeptRecord() {
    if (!released_) session_.Keep();
  }
  KeptRecord(const KeptRecord&) = delete;
  KeptRecord& operator=(const KeptRecord&) = delete;

  void Release() { released_ = true; }

 private:
  TxnSession& session_;
  bool released_ = false;
};

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_TXNSESSION_H
