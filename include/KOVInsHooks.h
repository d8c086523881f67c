// The interfaces through which KOVInsData tells a caller what happens while
// it works: the progress of a transaction, its events, and the findings of
// CheckFiles. KOVInsData.h includes this header; a caller derives from the
// interfaces it wants and hands them to the object (SetProgress,
// SetTxnEvents, SetFileFindings), which never owns them.
#ifndef KOVINSHOOKS_H
#define KOVINSHOOKS_H

#include "QXINSTDATA_export.h"

// Progress of a long transaction. `done` of `total` file entries were handled;
// `total` is 0 while it is not yet known. Reports come every 4096 entries and
// once at the end (done equal to total), always on the thread that called the
// transaction, between two steps. `operation` names the pass: "check" for the
// pass before the first change that records each entry's state (a rollback's
// and a hot-fix removal's; its entries are those of the control lists) or
// hashes each delivered file (an install's), then the transaction's own:
// "commit", "rollback", "removehfx", "installsp", "installhfx". Each pass
// knows its total from its first report.
// Tools derive from it, so it gains no virtual function: a new callback gets
// an interface of its own.
class QXINSTDATA_EXPORT KOVInsProgress {
 public:
  virtual ~KOVInsProgress();
  virtual void OnProgress(const char* operation, long long done, long long total) = 0;
};

// What happens in a transaction beside its result, told as it happens on the
// thread that called the transaction. `path` is the file concerned (null when
// none) and `error` the system's errno value (0 when none). A transaction
// tells at most one of the causes of a refusal (4 to 7), before it returns.
class QXINSTDATA_EXPORT KOVInsTxnEvents {
 public:
  enum {
    kResuming = 1,          // an interrupted run of this transaction is finished from its record
    kWaiting = 2,           // another transaction holds the lock (path): this one waits for it
    kNothingPending = 3,    // nothing to do: no service-pack list (path), no hot fix
    kLockFailed = 4,        // the lock file (path) cannot be taken
    kOtherUnfinished = 5,   // the record (path) is another transaction's (or another payload's
                            // install): it must be finished first
    kRecordDamaged = 6,     // the record (path) cannot be read or written, or is damaged
    kListUnreadable = 7,    // the service-pack list (path) is there but cannot be read
    kLockHeld = 8,          // the wait is over (after kWaiting): error 0, or why the lock failed
    kSkippedEntry = 9,      // an entry of the control list (path) was left alone, with a warning
    kBackingOut = 10,       // the interrupted install recorded in (path) is backed out instead
    kAlreadyInstalled = 11  // an install's payload is the one pending or installed (path: the
                            // installation folder): nothing to do, nothing changed
  };
  virtual ~KOVInsTxnEvents();
  virtual void OnTxnEvent(int event, const char* path, int error) = 0;
  // Asked now and then while a transaction changes the tree, on the same
  // thread: true asks it to stop at the next safe point. It then stops as a
  // crash would leave it (its record kept, nothing lost) and returns -14;
  // the same call again finishes the job. The default never asks.
  virtual bool StopRequested();
};

// One finding of KOVInsData::CheckFiles: an installed file that is not as its
// package delivered it, or a control list whose record of files is missing
// or cannot be used. The texts belong to the check and are valid during the
// call only. Paths are relative to the installation's base folder, with '/'.
struct KOVInsFileFinding {
  enum Kind {
    kModified = 1,         // another content: size or SHA-256 differ
    kMissing = 2,          // no file where one was delivered
    kNotRegular = 3,       // a folder, link, FIFO or device where the file was
    kReadOnlyChanged = 4,  // the read-only flag differs from the delivered one
    kUnreadable = 5,       // the file or its folder cannot be read (reason says why)
    kBadRecord = 6,        // the list's record cannot be used (reason says why)
    kNoRecord = 7,         // the list has no record: installed by another tool
    kModeChanged = 8,      // the permission bits differ (reason: "mode 0644, delivered 0755")
    kUnsigned = 9          // the list was installed from an unsigned payload (a note: no
                           // finding of its files, and no part of the verdict)
  };
  int kind;
  const char* list;    // the package or hot fix whose record counts for the file
  const char* path;    // "" for kBadRecord, kNoRecord and kUnsigned
  const char* reason;  // "" unless kUnreadable, kNotRegular, kBadRecord or kModeChanged
  unsigned long long expectedSize;
  unsigned long long foundSize;  // 0 when no file was read
  const char* expectedSha256;    // 64 lowercase hexadecimal digits, or ""
  const char* foundSha256;       // "" when no file was read
  int expectedReadOnly;          // 1 or 0; -1 for kBadRecord and kNoRecord
  int foundReadOnly;             // -1 when there is no regular file
};

// Receives the findings of CheckFiles, one call each, in the order of their
// lines in the information-message stream. An interface of its own, so that
// KOVInsProgress keeps its virtual table.
class QXINSTDATA_EXPORT KOVInsFileFindings {
 public:
  virtual ~KOVInsFileFindings();
  virtual void OnFinding(const KOVInsFileFinding& finding) = 0;
};

#endif  // KOVINSHOOKS_H
