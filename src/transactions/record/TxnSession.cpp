#include "TxnSession.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "KOVInsData.h"
#include "KOVSystem.h"

namespace kovtxn {
namespace {

std::string Key(const SessionMessages& messages, const char* reason) {
  return std::string(messages.operation) + "." + reason;
}

// The recorded transaction as the refusal names it.
std::string Describe(const RecordHead& head) {
  const std::string selector = "(" + std::to_string(head.selector) + ")";
  switch (head.kind) {
    case TxnKind::kCommit:
      return "Commit" + selector;
    case TxnKind::kRollback:
      return "Rollback" + selector;
    case TxnKind::kInstallSP:
      return "InstallSP" + selector;
    case TxnKind::kInstallHotfix:
      return "InstallHFX()";
    default:
      return "RemoveHFX()";
  }
}

// The call that backs out the recorded install: the rollback of its
// selector for a service pack, the hot fix's removal.
std::string BackOutCall(const RecordHead& head) {
  return head.kind == TxnKind::kInstallSP ? "Rollback(" + std::to_string(head.selector) + ")"
                                          : "RemoveHFX()";
}

// Whether the control folder of the installation folder `install` lies out
// of it through a link. The installation folder is the administrator's and
// is trusted as it is; its control folder is the tree's, and a link there
// would send the lock, the record and every control file's change into
// another installation.
bool ControlLeadsOut(const char* install) {
  std::unique_ptr<KOVBeneathFolder> folder;
  const int error =
      KOVOpenFolderBeneath(KOVFileSystem::Current(), install, kovlayout::kControlFolder, &folder);
  return error == EXDEV || error == ELOOP;
}

}  // namespace

TxnSession::TxnSession(TxnKind kind, int selector, const SessionMessages& messages,
                       const Reporter& report, int lockTimeout)
    : kind_(kind),
      selector_(selector),
      messages_(messages),
      report_(report),
      lockTimeout_(lockTimeout) {}

TxnSession::~TxnSession() {
  if (recorded_) {
    std::string failed;
    Complete(&failed);
  }
}

int TxnSession::WaitForLock(KOVFileSystem* fs) {
  // Without a limit and nobody to ask for a stop, the system's own wait.
  if (lockTimeout_ < 0 && !report_.HasEvents()) return fs->Lock(lock_.c_str(), &held_);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(lockTimeout_);
  const auto kPoll = std::chrono::milliseconds(50);
  for (;;) {
    if (report_.StopRequested()) return EINTR;
    const Clock::time_point now = Clock::now();
    if (lockTimeout_ >= 0 && now >= deadline) return ETIMEDOUT;
    std::this_thread::sleep_for(
        lockTimeout_ < 0 ? kPoll : std::min<Clock::duration>(kPoll, deadline - now));
    const int error = KOVTryLock(fs, lock_.c_str(), &held_);
    if (error != EWOULDBLOCK) return error;
  }
}

int TxnSession::Fail(int event, const char* path, int error) {
  report_.Event(event, path, error);
  std::string text = ErrorText(error);
  report_.Report(Key(messages_, "ErrRecord").c_str(), {path, text.c_str()});
  return messages_.code;
}

TxnSession::Found TxnSession::Start(const char* install, int* code) {
  if (!ComposePath(PathKind::kLockFile, &lock_, install) ||
      !ComposePath(PathKind::kRecord, &record_, install) ||
      !ComposePath(PathKind::kRecordTemp, &recordTemp_, install) ||
      !ComposePath(PathKind::kControlFolder, &control_, install)) {
    return kNone;
  }
  if (ControlLeadsOut(install)) {
    report_.Event(KOVInsTxnEvents::kLockFailed, control_.c_str(), EXDEV);
    report_.Report(Key(messages_, "ErrControlLink").c_str(), {control_.c_str()});
    *code = messages_.code;
    return kFailed;
  }
  active_ = true;
  install_ = install;
  KOVFileSystem* fs = KOVFileSystem::Current();
  int error = KOVTryLock(fs, lock_.c_str(), &held_);
  if (error == EWOULDBLOCK) {
    report_.Event(KOVInsTxnEvents::kWaiting, lock_.c_str(), 0);
    error = WaitForLock(fs);
    report_.Event(KOVInsTxnEvents::kLockHeld, lock_.c_str(), error);
  }
  if (error == ETIMEDOUT || error == EINTR) {
    const std::string seconds = std::to_string(lockTimeout_);
    report_.Event(KOVInsTxnEvents::kLockFailed, lock_.c_str(), error);
    if (error == ETIMEDOUT) {
      report_.Report(Key(messages_, "ErrLockTimeout").c_str(), {lock_.c_str(), seconds.c_str()});
    } else {
      report_.Report(Key(messages_, "ErrLockStopped").c_str(), {lock_.c_str()});
    }
    *code = messages_.code;
    return kFailed;
  }
  if (error == ENOENT || error == ENOTDIR) {
    // No control folder: there is nothing to lock, record or resume, and the
    // run fails on its own files before any change.
    active_ = false;
    return kNone;
  }
  if (error != 0) {
    *code = Fail(KOVInsTxnEvents::kLockFailed, lock_.c_str(), error);
    return kFailed;
  }

  // A link at the record's name, even a dangling one, is refused before
  // anything is written there.
  error = RecordAtItsName(control_.c_str());
  if (error == 0 && KOVFileAccess(record_.c_str(), 0) != 0) {
    // A record still under its temporary name was never complete: the run
    // that wrote it had changed nothing.
    if (KOVFileAccess(recordTemp_.c_str(), 0) == 0) fs->Remove(recordTemp_.c_str());
    return kNone;
  }
  RecordReader reader;
  if (error == 0) error = reader.Open(record_.c_str());
  if (error == 0 && !RecordReader::IsSound(record_.c_str(), &recordedEntries_)) error = EBADMSG;
  if (error != 0) {
    *code = Fail(KOVInsTxnEvents::kRecordDamaged, record_.c_str(), error);
    return kFailed;
  }
  head_ = reader.head();
  const bool other = takesOther_ && head_.kind == other_;
  const bool same = (head_.kind == kind_ || other) && head_.selector == selector_;
  if ((head_.kind == TxnKind::kInstallSP || head_.kind == TxnKind::kInstallHotfix) && !same) {
    std::string recorded = Describe(head_);
    const std::string level = std::to_string(head_.payloadLevel);
    const std::string backOut = BackOutCall(head_);
    report_.Event(KOVInsTxnEvents::kOtherUnfinished, record_.c_str(), 0);
    report_.Report(Key(messages_, "ErrInterruptedInstall").c_str(),
                   {recorded.c_str(), head_.payloadName.c_str(), level.c_str(),
                    head_.payloadFolder.c_str(), backOut.c_str(), record_.c_str()});
    *code = messages_.code;
    return kFailed;
  }
  if (!same) {
    std::string recorded = Describe(head_);
    report_.Event(KOVInsTxnEvents::kOtherUnfinished, record_.c_str(), 0);
    report_.Report(Key(messages_, "ErrInterrupted").c_str(), {recorded.c_str(), record_.c_str()});
    *code = messages_.code;
    return kFailed;
  }
  recorded_ = true;
  report_.Event(other ? KOVInsTxnEvents::kBackingOut : KOVInsTxnEvents::kResuming, record_.c_str(),
                0);
  return kResume;
}

int TxnSession::Stop() {
  Keep();
  report_.Report(Key(messages_, "ErrStopped").c_str(), {});
  return -14;
}

int TxnSession::Begin(RecordHead head) {
  if (!active_) return 0;
  head.kind = kind_;
  head.selector = selector_;
  int error = writer_.Begin(recordTemp_.c_str(), head);
  return error != 0 ? Fail(KOVInsTxnEvents::kRecordDamaged, recordTemp_.c_str(), error) : 0;
}

int TxnSession::Finish() {
  if (!active_) return 0;
  int error = writer_.Finish(record_.c_str(), control_.c_str());
  if (error != 0) return Fail(KOVInsTxnEvents::kRecordDamaged, record_.c_str(), error);
  recorded_ = true;
  return 0;
}

int TxnSession::Complete(std::string* failed) {
  KOVFileSystem* fs = KOVFileSystem::Current();
  // What the run changed (the entries' folders, the control folder, the
  // level files and SDK log beside it) is made durable before the record
  // that could redo it goes: a folder's changes reach the disk in order, but
  // nothing orders two folders. Where a flush fails the record stays, for
  // the next run to finish the finished work again, to the same end; so does
  // a record that a power cut brings back, and its removal is left unflushed.
  int error = touched_.Flush(failed);
  for (const char* folder : {control_.c_str(), install_.c_str()}) {
    const int flushed = fs->SyncFolder(folder);
    if (error == 0 && flushed != 0) {
      error = flushed;
      *failed = folder;
    }
  }
  if (error != 0) return error;
  error = fs->Remove(record_.c_str());
  if (error == ENOENT) return 0;
  if (error != 0) *failed = record_.c_str();
  return error;
}

void TxnSession::Close() {
  if (!recorded_) return;
  recorded_ = false;
  std::string failed;
  if (const int error = Complete(&failed)) report_.StepFailed(failed.c_str(), error);
}

}  // namespace kovtxn
