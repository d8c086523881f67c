#include "TxnSession.h"

#include <cerrno>
#include <string>

#include "KOVSystem.h"

namespace kovtxn {
namespace {

std::string Key(const SessionMessages& messages, const char* reason) {
  return std::string(messages.operation) + "." + reason;
}

// The recorded transaction as the refusal names it.
std::string Describe(const RecordHead& head) {
  switch (head.kind) {
    case TxnKind::kCommit:
      return "Commit(" + std::to_string(head.selector) + ")";
    case TxnKind::kRollback:
      return "Rollback(" + std::to_string(head.selector) + ")";
    default:
      return "RemoveHFX()";
  }
}

}  // namespace

TxnSession::TxnSession(TxnKind kind, int selector, const SessionMessages& messages,
                       const Reporter& report)
    : kind_(kind), selector_(selector), messages_(messages), report_(report) {}

TxnSession::~TxnSession() {
  if (recorded_) Complete();
}

int TxnSession::Fail(const char* path, int error) {
  std::string text = ErrorText(error);
  report_.Report(Key(messages_, "ErrRecord").c_str(),
                 KOVInsComposeText("Error %s - Cannot use file %s : %s\n", messages_.shown, path,
                                   text.c_str()),
                 {path, text.c_str()});
  return messages_.code;
}

TxnSession::Found TxnSession::Start(const char* install, int* code) {
  if (!ComposePath(PathKind::kLockFile, &lock_, install) ||
      !ComposePath(PathKind::kRecord, &record_, install) ||
      !ComposePath(PathKind::kRecordTemp, &recordTemp_, install) ||
      !ComposePath(PathKind::kControlFolder, &control_, install)) {
    return kNone;
  }
  active_ = true;
  install_ = install;
  KOVFileSystem* fs = KOVFileSystem::Current();
  int error = fs->TryLock(lock_.c_str(), &held_);
  if (error == EWOULDBLOCK) {
    waited_ = true;
    error = fs->Lock(lock_.c_str(), &held_);
  }
  if (error == ENOENT || error == ENOTDIR) {
    // No control folder: there is nothing to lock, record or resume, and the
    // run fails on its own files before any change.
    active_ = false;
    return kNone;
  }
  if (error != 0) {
    *code = Fail(lock_.c_str(), error);
    return kFailed;
  }

  if (KOVFileAccess(record_.c_str(), 0) != 0) {
    // A record still under its temporary name was never complete: the run
    // that wrote it had changed nothing.
    if (KOVFileAccess(recordTemp_.c_str(), 0) == 0) fs->Remove(recordTemp_.c_str());
    return kNone;
  }
  RecordReader reader;
  error = reader.Open(record_.c_str());
  if (error == 0 && !RecordReader::IsSound(record_.c_str())) error = EBADMSG;
  if (error != 0) {
    *code = Fail(record_.c_str(), error);
    return kFailed;
  }
  head_ = reader.head();
  if (head_.kind != kind_ || head_.selector != selector_) {
    std::string recorded = Describe(head_);
    report_.Report(Key(messages_, "ErrInterrupted").c_str(),
                   KOVInsComposeText("Error %s - An interrupted %s of this installation is not "
                                     "finished: run it again first (%s)\n",
                                     messages_.shown, recorded.c_str(), record_.c_str()),
                   {recorded.c_str(), record_.c_str()});
    *code = messages_.code;
    return kFailed;
  }
  recorded_ = true;
  return kResume;
}

int TxnSession::Begin(RecordHead head) {
  if (!active_) return 0;
  head.kind = kind_;
  head.selector = selector_;
  int error = writer_.Begin(recordTemp_.c_str(), head);
  return error != 0 ? Fail(recordTemp_.c_str(), error) : 0;
}

int TxnSession::Finish() {
  if (!active_) return 0;
  int error = writer_.Finish(record_.c_str(), control_.c_str());
  if (error != 0) return Fail(record_.c_str(), error);
  recorded_ = true;
  return 0;
}

void TxnSession::Complete() {
  KOVFileSystem* fs = KOVFileSystem::Current();
  // What the run changed (the entries' folders, the control folder, the
  // level files and SDK log beside it) is made durable before the record
  // that could redo it goes: a folder's changes reach the disk in order, but
  // nothing orders two folders. The record's removal is left unflushed: a
  // record that a power cut brings back only makes the next run finish the
  // finished work again, to the same end.
  const int entries = steps_.Flush();
  const int control = fs->SyncFolder(control_.c_str());
  const int install = fs->SyncFolder(install_.c_str());
  if (entries != 0 || control != 0 || install != 0) return;
  fs->Remove(record_.c_str());
}

}  // namespace kovtxn
