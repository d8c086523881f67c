// Placement (Installer.h): each staged copy put in place, the file it
// replaces moved to its backup; then each package's control list, .toc file
// and record of its files, and the level files.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ControlPaths.h"
#include "FolderWork.h"
#include "Installer.h"
#include "KOVSystem.h"
#include "RecordStore.h"
#include "TxnMessages.h"

namespace kovtxn {
namespace {

// The staged files put in place together on the workers.
constexpr std::size_t kPlacingBatch = 4096;

// A small file of the installation's own written a piece at a time under a
// temporary name, flushed, then renamed over its place.
class StreamedFile {
 public:
  int Open(const char* temp) {
    KOVFileSystem* fs = KOVFileSystem::Current();
    temp_ = temp;
    error_ = 0;
    buffer_.clear();
    KOVResetFileAttributes(temp);
    fs->Remove(temp);
    error_ = fs->OpenWrite(temp, &file_);
    return error_;
  }
  void Add(const std::string& text) {
    buffer_ += text;
    if (buffer_.size() >= 64 * 1024) Flush();
  }
  // 0 or the errno value of the first step that failed (the temporary file
  // is then removed).
  int Commit(const char* path) {
    KOVFileSystem* fs = KOVFileSystem::Current();
    Flush();
    int error = error_;
    if (file_) {
      if (error == 0) error = file_->Sync();
      const int closed = file_->Close();
      if (error == 0) error = closed;
      file_.reset();
    }
    if (error == 0) error = fs->RenameOver(temp_.c_str(), path);
    if (error != 0) fs->Remove(temp_.c_str());
    return error;
  }

 private:
  void Flush() {
    if (error_ == 0 && file_ && !buffer_.empty()) {
      error_ = file_->Append(buffer_.data(), buffer_.size());
    }
    buffer_.clear();
  }
  std::unique_ptr<KOVWriteFile> file_;
  std::string temp_, buffer_;
  int error_ = 0;
};

}  // namespace

// The staged files put in place, package by package, a batch at a time on
// the workers (split by folder, as staging is); what became of each is told
// on the calling thread in the manifest's order. Each file's entry is the
// one the record names (read beside the manifest), so that no file is moved
// that the record does not name.
void Installer::Place(ProgressMeter& progress, const char* recordPath) {
  RecordReader record;
  const int opened = record.Open(recordPath);
  if (opened != 0) {
    Failed(recordPath, opened);
    return;
  }
  std::vector<Placing> batch;
  const int result = ForEachFile(
      [&](std::size_t) {
        if (const int placed = PlaceBatch(batch, progress)) return placed;
        if (stepFailed_ || progress.Poll()) return static_cast<int>(kStopped);
        return record.Next() == RecordReader::kList ? 0 : EBADMSG;
      },
      [&](std::size_t index, const KOVInsPayloadFile& file) {
        if (record.Next() != RecordReader::kEntry || EntryWord(file) != record.entry()) {
          PlaceBatch(batch, progress);
          return EBADMSG;
        }
        // A file whose copy failed is a failed step, reported.
        if (done_[index] || staged_[index]) batch.push_back({index, file});
        return batch.size() == kPlacingBatch ? PlaceBatch(batch, progress) : 0;
      });
  if (result == 0) PlaceBatch(batch, progress);
  if (result == EBADMSG || result == kChanged) Failed(recordPath, EBADMSG);
}

int Installer::PlaceBatch(std::vector<Placing>& batch, ProgressMeter& progress) {
  std::vector<std::string> targets;
  for (const Placing& item : batch) {
    PathsOf(item.file, &scratch_);
    targets.emplace_back(scratch_.listed.c_str());
  }
  OnWorkers(targets, [&](Stager& own, std::size_t i) { PlaceFile(own, batch[i]); });
  int answer = 0;
  for (const Placing& item : batch) {
    if (item.error != 0) {
      PathsOf(item.file, &scratch_);
      Failed(item.onCopy ? scratch_.displaced.c_str() : scratch_.listed.c_str(), item.error);
      continue;
    }
    progress.Step();
    // Stopped between two deliveries, as a crash would: the next run finishes.
    if (progress.stopped()) {
      answer = kStopped;
      break;
    }
  }
  batch.clear();
  return answer;
}

// One staged file put in place, on a worker with its own held folder and
// steps: the file it replaces moved to its backup, the copy renamed into its
// place, both through the folder held open beneath the base folder (the
// folders they change are made durable before the record goes). A resumed
// run's file that is done already (its copy gone, what replaced it there)
// only gets its mode again.
void Installer::PlaceFile(Stager& own, Placing& item) const {
  KOVFileSystem* fs = KOVFileSystem::Current();
  auto exists = [&](const TreePath& path) { return fs->Access(path.c_str(), 0) == 0; };
  EntryPaths& paths = own.paths;
  PathsOf(item.file, &paths);
  const char* listed = paths.listed.c_str();
  if (done_[item.index]) {
    // In place since an earlier run. A back-out stopped on it may have reset
    // its read-only flag before it would delete it (Windows): it gets the
    // manifest's mode again.
    const char* name = nullptr;
    int error = HoldFolderOf(&own.copy, selected_.folders.base, listed, &name);
    if (error == 0) error = KOVSetModeIn(own.copy.folder.get(), name, item.file.mode);
    if (error != 0 && error != ENOSYS) item.error = error;
    return;
  }
  {
    // The copy was made for its owner alone: now it gets the manifest's
    // mode, whatever the umask (on Windows the read-only flag).
    const char* name = nullptr;
    int error = HoldFolderOf(&own.copy, selected_.folders.base, paths.displaced.c_str(), &name);
    if (error == 0) error = KOVSetModeIn(own.copy.folder.get(), name, item.file.mode);
    if (error != 0 && error != ENOSYS) {
      item.error = error;
      item.onCopy = true;
      return;
    }
  }
  const bool moveToBackup =
      existed_[item.index] && (!resume_ || (exists(paths.listed) && !exists(paths.backup)));
  if (moveToBackup) {
    if (const int error = own.steps.Rename(listed, paths.backup.c_str())) {
      item.error = error;
      return;
    }
  }
  if (const int error = own.steps.Rename(paths.displaced.c_str(), listed)) item.error = error;
}

// Writes a small file of the installation's own (a .toc file of an item, a
// level file, SPK.list) under the control folder's temporary name, flushed,
// then renamed over its place.
int Installer::WriteSmall(const char* path, const std::string& content) {
  StreamedFile file;
  file.Open(temp_.c_str());
  file.Add(content);
  if (const int error = file.Commit(path)) return Failed(path, error);
  return 0;
}

// Each package's control list as the service pack's lists are (the level and
// the number of entries, the self entry, then each file's entry and size: the
// numbers are words the transactions skip), its .toc file, the .toc files of
// the items it adds (listed in the control list as added files, so that a
// rollback takes them away, and written after it, so that a back-out finds
// them), and the record of the files it delivered. All
// in one pass over the manifest; a hot fix of several packages keeps its
// files' lines for its record, which lists them in ascending order.
int Installer::ControlFiles() {
  const char* install = selected_.folders.install;
  const std::string control =
      selected_.main ? payload_.install_folder + "\\control\\" : "control\\";
  const bool sortRecord = kind_.hotfix && payload_.packages.size() > 1;
  StreamedFile list, toc;
  kovverify::FileRecordWriter record;
  std::vector<KOVInsPayloadFile> recordFiles;  // a hot fix's of several packages
  std::size_t open = packages_.size();         // the package being written
  TreePath listPath, tocPath;
  int error = 0;
  auto fail = [&](const char* path, int code) {
    error = code;
    Failed(path, code);
    return code;
  };
  auto finish = [&]() {
    const Package& package = packages_[open];
    open = packages_.size();
    if (const int code = toc.Commit(tocPath.c_str())) return fail(tocPath.c_str(), code);
    if (const int code = list.Commit(listPath.c_str())) return fail(listPath.c_str(), code);
    // After the list that names them: a back-out finds them from it.
    for (const std::string& item : package.itemTocs) {
      TreePath itemToc;
      ComposePath(PathKind::kTocFile, &itemToc, install, item.c_str());
      if (const int code = WriteSmall(itemToc.c_str(), "# table of contents of " + item + "\n")) {
        error = code;
        return code;
      }
    }
    std::sort(
        recordFiles.begin(), recordFiles.end(),
        [](const KOVInsPayloadFile& a, const KOVInsPayloadFile& b) { return a.path < b.path; });
    for (const KOVInsPayloadFile& file : recordFiles) record.Add(file);
    recordFiles.clear();
    if (const int code = record.Finish()) return fail(control_.c_str(), code);
    return 0;
  };
  auto begin = [&](std::size_t index) {
    if (open != packages_.size()) {
      if (const int code = finish()) return code;
    }
    const Package& package = packages_[index];
    ComposePath(PathKind::kControlList, &listPath, install, package.listName.c_str());
    ComposePath(PathKind::kTocFile, &tocPath, install, package.listName.c_str());
    if (const int code = toc.Open(tocTemp_.c_str())) return fail(tocPath.c_str(), code);
    if (const int code = list.Open(temp_.c_str())) return fail(listPath.c_str(), code);
    if (const int code = record.Begin(install, payload_, package.listName, !signed_)) {
      return fail(control_.c_str(), code);
    }
    open = index;
    toc.Add("# table of contents of " + package.listName + "\n");
    toc.Add(PayloadLine());
    list.Add(std::to_string(payload_.level) + " " +
             std::to_string(package.files + package.itemTocs.size() + 1) + "\n");
    list.Add(".\\" + control + package.listName + "\n");
    for (const std::string& item : package.itemTocs) list.Add(".\\" + control + item + ".toc 0\n");
    return 0;
  };
  const int result = ForEachFile(begin, [&](std::size_t, const KOVInsPayloadFile& file) {
    toc.Add(file.path + "\n");
    list.Add(EntryWord(file) + " " + std::to_string(file.size) + "\n");
    if (sortRecord) {
      recordFiles.push_back(file);
    } else {
      record.Add(file);
    }
    return 0;
  });
  if (result == 0 && open != packages_.size()) finish();
  if (result == kChanged) fail(manifestPath_.c_str(), EBADMSG);
  if (error == 0) {
    if (const int code = kovverify::SyncFileRecords(install)) fail(control_.c_str(), code);
  }
  return error;
}

// The level files: a service pack moves LevelSPK.txt (and, for the SDK with
// its log, InstallZEB2_SPK.log) to its backup and writes the new one; a hot
// fix writes LevelHFX.txt. The record says which existed at the start: a
// resumed run whose file existed and whose backup is there has moved it.
int Installer::LevelFiles(const RecordHead& head) {
  KOVFileSystem* fs = KOVFileSystem::Current();
  auto move = [&](const TreePath& file, const TreePath& backup, bool existed) {
    if (!existed || fs->Access(backup.c_str(), 0) == 0) return 0;
    if (fs->Access(file.c_str(), 0) != 0) return 0;
    const int error = fs->Rename(file.c_str(), backup.c_str());
    return error != 0 ? Failed(file.c_str(), error) : 0;
  };
  const std::string level = std::to_string(payload_.level);
  if (kind_.hotfix) return WriteSmall(level_.c_str(), level + "\n");
  int error = move(level_, levelBackup_, head.levelBackup);
  if (!error) error = WriteSmall(level_.c_str(), level + "\n");
  if (!error && selected_.withSdkLog) {
    error = move(sdkLog_, sdkLogBackup_, head.sdkLogBackup);
    if (!error) {
      error = WriteSmall(sdkLog_.c_str(),
                         "SDK service pack " + level + " (" + payload_.name + ") installed\n");
    }
  }
  return error;
}

}  // namespace kovtxn
