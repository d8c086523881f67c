/*
 * Passes each call on to a target file system after counting it and deciding whether it is to
 * fail. Calls that change something go through Change, which has BeginChange number and log the
 * call and consult the failure settings, runs the target's call if none applies, and has EndChange
 * mark the result. Calls that read are counted by CountRead, and some also look up the denied
 * paths. Opened files are wrapped so that their reads and writes return to the same counters and
 * settings. One mutex guards all that state and is released before the target is called.
 */
#include "FaultFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kovtest {

// Counts reads and forwards them. Denials are looked up when a file is opened and not here, so a
// file opened before DenyRead stays readable.
class FaultFileSystem::ReadFile : public KOVReadFile {
 public:
  ReadFile(FaultFileSystem* owner, std::unique_ptr<KOVReadFile> file)
      : owner_(owner), file_(std::move(file)) {}

  long long Read(char* buffer, std::size_t n, int* error) override {
    owner_->CountRead("read");
    return file_->Read(buffer, n, error);
  }

 private:
  FaultFileSystem* owner_;
  std::unique_ptr<KOVReadFile> file_;
};

// Sends each operation on an open file through the owner's Change, so a write, a sync and a close
// each take a number of their own. An ordinary save is openwrite 1, write 2, sync 3, close 4, and
// FailNth(3, error) then hits the sync.
class FaultFileSystem::WriteFile : public KOVWriteFile {
 public:
  // The path is kept as it was given to OpenWrite, for the log lines and for the comparison with
  // the paths a persistent failure holds.
  WriteFile(FaultFileSystem* owner, std::string path, std::unique_ptr<KOVWriteFile> file)
      : owner_(owner), path_(std::move(path)), file_(std::move(file)) {}

  // An injected failure writes nothing at all, not even part of the data, because the target's
  // Append is then not called.
  int Append(const char* data, std::size_t n) override {
    return owner_->Change("write", "write " + path_ + " " + std::to_string(n), {path_},
                          [&] { return file_->Append(data, n); });
  }
  int Sync() override {
    return owner_->Change("sync", "sync " + path_, {path_}, [&] { return file_->Sync(); });
  }
  // When the failure is injected the target's Close is not called, and the wrapped file is let go
  // only with this object.
  int Close() override {
    return owner_->Change("close", "close " + path_, {path_}, [&] { return file_->Close(); });
  }

 private:
  FaultFileSystem* owner_;
  std::string path_;
  std::unique_ptr<KOVWriteFile> file_;
};

FaultFileSystem::FaultFileSystem(KOVFileSystem* target) : KOVFileSystemWrapper(target) {}

// `n` counts from the start of the numbering and not from this call: after five changes,
// FailNth(3, error) has no call left to hit until Reset. `error` must not be 0, which BeginChange
// returns for "go on".
void FaultFileSystem::FailNth(int n, int error) {
  std::lock_guard<std::mutex> hold(mutex_);
  fail_writes_ = false;
  fail_at_ = n;
  fail_after_ = false;
  fail_error_ = error;
}

// Here a number already passed does take effect: after five changes, FailFrom(3, error) fails the
// sixth and all that follow.
void FaultFileSystem::FailFrom(int n, int error) {
  std::lock_guard<std::mutex> hold(mutex_);
  fail_writes_ = false;
  fail_at_ = n;
  fail_after_ = true;
  fail_error_ = error;
}

// `n` counts changing calls of every kind, not writes. With n = 3 and the calls openwrite, write,
// sync, write, the sync is number 3 but goes on, and the write at number 4 fails.
void FaultFileSystem::FailWritesFrom(int n, int error) {
  std::lock_guard<std::mutex> hold(mutex_);
  fail_at_ = n;
  fail_after_ = true;
  fail_writes_ = true;
  fail_error_ = error;
}

void FaultFileSystem::FailPersistently(int n, int error) {
  std::lock_guard<std::mutex> hold(mutex_);
  fail_writes_ = false;
  fail_at_ = n;
  // Later calls are to fail by their paths and not by their numbers, so the rule for all later
  // numbers is switched off.
  fail_after_ = false;
  fail_persistent_ = true;
  fail_error_ = error;
  // Empty until call `n` arrives and supplies its paths, so paths held by an earlier setting do
  // not fail anything now.
  stuck_.clear();
}

// The path is matched as exact text, so another spelling of the same file is not denied. Denying a
// path again replaces its error.
void FaultFileSystem::DenyRead(const std::string& path, int error) {
  std::lock_guard<std::mutex> hold(mutex_);
  denied_[path] = error;
}

void FaultFileSystem::StopFailing() {
  std::lock_guard<std::mutex> hold(mutex_);
  // Zero turns off the numbered failures, since BeginChange asks for a positive number first;
  // fail_after_ can therefore keep its value.
  fail_at_ = 0;
  fail_persistent_ = false;
  fail_writes_ = false;
  stuck_.clear();
  denied_.clear();
}

void FaultFileSystem::Reset() {
  std::lock_guard<std::mutex> hold(mutex_);
  log_.clear();
  counts_.clear();
  denied_.clear();
  // The next changing call is number 1 again, so a test can run its preparation, reset, and then
  // choose failures by the numbers of the part it examines.
  changes_ = 0;
  fail_at_ = 0;
  fail_persistent_ = false;
  fail_writes_ = false;
  stuck_.clear();
}

std::vector<std::string> FaultFileSystem::Log() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return log_;
}

// Asks for a space after the verb, so that "rename" does not also return the "renameover" lines,
// nor "sync" those of "syncfolder".
std::vector<std::string> FaultFileSystem::Log(const std::string& verb) const {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<std::string> lines;
  for (const std::string& line : log_) {
    if (line.compare(0, verb.size(), verb) == 0 && line.size() > verb.size() &&
        line[verb.size()] == ' ') {
      lines.push_back(line);
    }
  }
  return lines;
}

int FaultFileSystem::changes() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return changes_;
}

int FaultFileSystem::Count(const std::string& verb) const {
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = counts_.find(verb);
  // A verb not seen yet answers 0 and is not added to the map.
  return it == counts_.end() ? 0 : it->second;
}

// Takes the mutex itself, and a std::mutex cannot be locked twice by one thread: callers must not
// hold it.
void FaultFileSystem::CountRead(const char* verb) {
  std::lock_guard<std::mutex> hold(mutex_);
  ++counts_[verb];
}

int FaultFileSystem::BeginChange(const char* verb, const std::string& line, std::size_t* index,
                                 std::initializer_list<std::string> paths) {
  // Held to the end, so that the number, the log line and the decision belong together when
  // several threads make changes.
  std::lock_guard<std::mutex> hold(mutex_);
  ++counts_[verb];
  *index = log_.size();
  log_.push_back(line);
  int number = ++changes_;
  // With fail_at_ at 3, call 3 fails, and calls 4 and up only with fail_after_ set. fail_writes_
  // then narrows this to the verb "write".
  bool fails = fail_at_ > 0 && (number == fail_at_ || (fail_after_ && number > fail_at_)) &&
               (!fail_writes_ || std::strcmp(verb, "write") == 0);
  if (fail_persistent_) {
    // The chosen call leaves its paths behind, and the loop below compares every call's paths with
    // them. If call 2 renames a to b, a later removal of b fails and one of c goes on. A call that
    // names no paths, such as syncfiles, is not caught by a held path.
    if (number == fail_at_) stuck_.assign(paths.begin(), paths.end());
    for (const std::string& path : paths) {
      fails = fails || std::find(stuck_.begin(), stuck_.end(), path) != stuck_.end();
    }
  }
  return fails ? fail_error_ : 0;
}

int FaultFileSystem::EndChange(std::size_t index, int result) {
  if (result != 0) {
    std::lock_guard<std::mutex> hold(mutex_);
    // The line may be gone if the log was cleared in the meantime.
    if (index < log_.size()) log_[index] += " failed";
  }
  return result;
}

// The frame around every changing call. `call` must return 0 or an error value, and it is not run
// when an error is injected, so the target stays untouched.
template <typename Call>
int FaultFileSystem::Change(const char* verb, const std::string& line,
                            std::initializer_list<std::string> paths, Call call) {
  std::size_t index;
  int error = BeginChange(verb, line, &index, paths);
  // The target is called without the lock held: a call may block.
  return EndChange(index, error ? error : call());
}

int FaultFileSystem::Access(const char* path, int mode) {
  CountRead("access");
  // Only a question that includes reading is refused. On a denied path mode 6 answers -1, while
  // modes 0 and 2 get the target's answer.
  if (mode & 4) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (denied_.count(path)) return -1;
  }
  return KOVFileSystemWrapper::Access(path, mode);
}

// Does not look at the denied paths: a file without read permission can still be examined.
int FaultFileSystem::Stat(const char* path, KOVFileInfo* info) {
  CountRead("stat");
  return KOVFileSystemWrapper::Stat(path, info);
}

int FaultFileSystem::OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) {
  CountRead("openread");
  {
    // The inner block frees the mutex before the target opens the file. A denied path returns here
    // with `file` left as it was.
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = denied_.find(path);
    if (it != denied_.end()) return it->second;
  }
  std::unique_ptr<KOVReadFile> opened;
  int error = KOVFileSystemWrapper::OpenRead(path, &opened);
  if (error == 0) file->reset(new ReadFile(this, std::move(opened)));
  return error;
}

int FaultFileSystem::OpenWrite(const char* path, std::unique_ptr<KOVWriteFile>* file) {
  return Change("openwrite", std::string("openwrite ") + path, {path}, [&] {
    std::unique_ptr<KOVWriteFile> opened;
    int error = KOVFileSystemWrapper::OpenWrite(path, &opened);
    if (error == 0) file->reset(new WriteFile(this, path, std::move(opened)));
    return error;
  });
}

int FaultFileSystem::Remove(const char* path) {
  return Change("remove", std::string("remove ") + path, {path},
                [&] { return KOVFileSystemWrapper::Remove(path); });
}

// Names both paths, so a persistent failure on either side stops the rename.
int FaultFileSystem::Rename(const char* from, const char* to) {
  return Change("rename", std::string("rename ") + from + " -> " + to, {from, to},
                [&] { return KOVFileSystemWrapper::Rename(from, to); });
}

int FaultFileSystem::RenameOver(const char* from, const char* to) {
  return Change("renameover", std::string("renameover ") + from + " -> " + to, {from, to},
                [&] { return KOVFileSystemWrapper::RenameOver(from, to); });
}

int FaultFileSystem::ResetAttributes(const char* path) {
  return Change("reset", std::string("reset ") + path, {path},
                [&] { return KOVFileSystemWrapper::ResetAttributes(path); });
}

int FaultFileSystem::CreateFolder(const char* path) {
  return Change("mkdir", std::string("mkdir ") + path, {path},
                [&] { return KOVFileSystemWrapper::CreateFolder(path); });
}

int FaultFileSystem::SyncFolder(const char* path) {
  return Change("syncfolder", std::string("syncfolder ") + path, {path},
                [&] { return KOVFileSystemWrapper::SyncFolder(path); });
}

// Counted under the same verb as TryLock, and before the target is called, so a call that is still
// waiting for the lock is already in the count.
int FaultFileSystem::Lock(const char* path, std::unique_ptr<KOVFileLock>* lock) {
  CountRead("lock");
  return KOVFileSystemWrapper::Lock(path, lock);
}

int FaultFileSystem::TryLock(const char* path, std::unique_ptr<KOVFileLock>* lock) {
  CountRead("lock");
  return KOVFileSystemWrapper::TryLock(path, lock);
}

int FaultFileSystem::ListFolder(const char* path, KOVFolderListing* listing) {
  CountRead("listfolder");
  {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = denied_.find(path);
    if (it != denied_.end()) {
      // Emptied so that the caller does not find entries of an earlier listing beside the error.
      listing->Clear();
      return it->second;
    }
  }
  return KOVFileSystemWrapper::ListFolder(path, listing);
}

// Consults the same denied paths as ListFolder, so a denial holds whichever of the two a caller
// uses.
int FaultFileSystem::ReadFolder(const char* path, std::vector<KOVFolderEntry>* entries) {
  CountRead("readfolder");
  {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = denied_.find(path);
    if (it != denied_.end()) {
      entries->clear();
      return it->second;
    }
  }
  return KOVReadFolder(target(), path, entries);
}

// Without a batch file system beneath, this succeeds and syncs nothing, unlike the calls below,
// which answer ENOSYS. Only the number of paths is logged.
int FaultFileSystem::SyncFiles(const std::vector<std::string>& paths) {
  return Change("syncfiles", "syncfiles " + std::to_string(paths.size()), {}, [&] {
    auto* batch = dynamic_cast<KOVBatchFileSystem*>(target());
    return batch ? batch->SyncFiles(paths) : 0;
  });
}

int FaultFileSystem::SyncFileSystemsOf(const std::vector<std::string>& folders,
                                       std::string* failed) {
  // ENOSYS counts as a failure too: the line is marked and the first folder is named. A name
  // already in `failed` is kept.
  const int error = Change("syncfs", "syncfs " + std::to_string(folders.size()), {}, [&] {
    auto* batch = dynamic_cast<KOVBatchFileSystem*>(target());
    return batch ? batch->SyncFileSystemsOf(folders, failed) : ENOSYS;
  });
  // A failure injected here names the first folder, as one beneath would.
  if (error != 0 && failed && failed->empty() && !folders.empty()) *failed = folders.front();
  return error;
}

// Takes no number, so a query for free space does not shift the calls chosen to fail.
int FaultFileSystem::FreeSpace(const char* path, std::uint64_t* bytes) {
  CountRead("freespace");
  auto* batch = dynamic_cast<KOVBatchFileSystem*>(target());
  return batch ? batch->FreeSpace(path, bytes) : ENOSYS;
}

// The new state ends the log line as 1 or 0, which tells setting from clearing. Without a batch
// file system the ENOSYS marks the line as failed.
int FaultFileSystem::SetReadOnly(const char* path, bool read_only) {
  return Change("readonly", std::string("readonly ") + path + (read_only ? " 1" : " 0"), {path},
                [&] {
                  auto* batch = dynamic_cast<KOVBatchFileSystem*>(target());
                  return batch ? batch->SetReadOnly(path, read_only) : ENOSYS;
                });
}

}  // namespace kovtest
