// Staging (Installer.h): each delivered file read once from the payload and
// hashed, and copied on the way to its temporary name; a file that does not
// match its manifest line refuses the install with nothing left of it.
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "FolderWork.h"
#include "Installer.h"
#include "KOVDelta.h"
#include "KOVSha256.h"
#include "KOVSystem.h"
#include "TxnMessages.h"

namespace kovtxn {
namespace {

// The copies flushed together where the file system cannot be flushed as a whole.
constexpr std::size_t kSyncBatch = 4096;
// The delivered files checked together for a refusal's findings.
constexpr std::size_t kFindingsBatch = 4096;
// The delivered files staged together on the workers.
constexpr std::size_t kStagingBatch = 4096;

// What a delta builds where only its check is wanted.
class Discard : public KOVWriteFile {
 public:
  int Append(const char*, std::size_t) override { return 0; }
  int Sync() override { return 0; }
  int Close() override { return 0; }
};

// The manifest's fields of a delta as the applier checks them.
kovdelta::Listed ListedOf(const KOVInsPayloadFile& file, const KOVInsPayloadDelta& delta) {
  return {delta.base_size,    delta.base_sha256, delta.delta_size,
          delta.delta_sha256, file.size,         file.sha256};
}

// A delta as the payload's reader of deltas reads it: under its file's path.
KOVInsPayloadFile DeltaFile(const KOVInsPayloadDelta& delta) {
  KOVInsPayloadFile file;
  file.path = delta.path;
  file.size = delta.delta_size;
  file.sha256 = delta.delta_sha256;
  return file;
}

}  // namespace

// Makes the folders of `path` the payload brings, each found or made beneath
// the base folder: a link planted where one is made is not followed out.
int Installer::MakeFolders(const std::string& path) {
  const std::size_t cut = path.rfind(KOVPathSeparator);
  if (cut == std::string::npos || cut == 0) return 0;
  const std::string folder = path.substr(0, cut);
  if (folders_.count(folder)) return 0;
  KOVFileInfo info;
  KOVFileSystem* fs = KOVFileSystem::Current();
  if (fs->Stat(folder.c_str(), &info) != 0 || !info.exists) {
    if (const int error = MakeFolders(folder)) return error;
    if (const int error = fs->CreateFolder(folder.c_str())) return error;
  }
  // Missing beneath only where the base's files are not the current ones
  // (a dry run's folders live in memory).
  std::unique_ptr<KOVBeneathFolder> held;
  const int error = OpenBeneath(folder, &held);
  if (error != 0 && error != ENOENT) return error;
  folders_.insert(folder);
  return 0;
}

int Installer::HoldFolderOf(HeldFolder* held, const std::string& base, const char* path,
                            const char** name) {
  const char* cut = std::strrchr(path, KOVPathSeparator);
  const std::size_t length = cut ? static_cast<std::size_t>(cut - path) : 0;
  if (!cut || length < base.size() ||
      std::string::traits_type::compare(path, base.c_str(), base.size()) != 0) {
    return EXDEV;
  }
  *name = cut + 1;
  if (held->folder && held->path.size() == length &&
      held->path.compare(0, length, path, length) == 0) {
    return 0;
  }
  held->folder.reset();
  held->path.assign(path, length);
  const char* relative = length == base.size() ? "." : path + base.size() + 1;
  if (length != base.size() && path[base.size()] != KOVPathSeparator) return EXDEV;
  const std::string folder(relative, static_cast<std::size_t>(cut - relative));
  return KOVOpenFolderBeneath(KOVFileSystem::Current(), base.c_str(),
                              length == base.size() ? "." : folder.c_str(), &held->folder);
}

int Installer::BuildFromDelta(Stager& own, const Staging& item, KOVWriteFile* out,
                              bool* useWhole) const {
  // The base is the installed file, untouched: where a stopped run moved it
  // to its backup already, the backup (a fresh run found none).
  std::unique_ptr<KOVReadFile> base;
  const char* name = nullptr;
  int error = ENOENT;
  for (const TreePath* path : {&own.paths.backup, &own.paths.listed}) {
    if (path == &own.paths.backup && !resume_) continue;
    if (HoldFolderOf(&own.copy, selected_.folders.base, path->c_str(), &name) == 0) {
      error = KOVOpenReadIn(own.copy.folder.get(), name, &base);
    }
    if (error != ENOENT) break;
  }
  if (error != 0) {
    // No installed file to build on: as another base.
    *useWhole = item.delta.whole;
    return kMismatch;
  }
  const KOVInsPayloadFile deltaFile = DeltaFile(item.delta);
  const kovdelta::OpenDelta open = [&](std::unique_ptr<KOVReadFile>* in) {
    std::string why;
    return own.deltas.OpenFile(deltaFile, in, &why);
  };
  Discard discard;
  kovdelta::Seen seen;
  std::string message;
  const kovdelta::Result result =
      kovdelta::ApplyChecked(open, *base, out ? *out : discard, ListedOf(item.file, item.delta),
                             kovdelta::Limits(), &seen, &message);
  switch (result) {
    case kovdelta::Result::kOk:
      return 0;
    case kovdelta::Result::kWrite:
      return EIO;
    case kovdelta::Result::kBaseChanged:
      *useWhole = item.delta.whole;
      return kMismatch;
    default:
      return kMismatch;
  }
}

// Reads one delivered file once, hashing it, and with `write` copies it to
// its temporary name on the way (its folders made before); a file made from
// a delta is built from the installed file instead, unless that is not its
// base and the payload carries the whole file. 0 when it matches the
// manifest; kMismatch when it does not (no copy left); else the errno value
// of a failed step on the copy. On a worker: it touches no state of the run
// but the worker's own.
int Installer::CopyFile(Stager& own, const Staging& item) const {
  const KOVInsPayloadFile& file = item.file;
  const bool write = item.write;
  PathsOf(file, &own.paths);
  const char* temp = own.paths.displaced.c_str();
  bool useWhole = !item.hasDelta;
  if (item.hasDelta) {
    std::unique_ptr<KOVWriteFile> out;
    if (write) {
      if (resume_) own.steps.ResetAndDelete(temp);  // a copy left by an interrupted run
      const char* name = nullptr;
      int error = HoldFolderOf(&own.copy, selected_.folders.base, temp, &name);
      if (error == 0) error = KOVCreateNewIn(own.copy.folder.get(), name, &out);
      if (error != 0) return error;
    }
    const int built = BuildFromDelta(own, item, out.get(), &useWhole);
    if (out) {
      const int closed = out->Close();
      if (built != 0 || closed != 0) own.steps.Remove(temp);
      if (built == 0 && closed != 0) return closed;
    }
    if (built == 0 || !useWhole) return built;
  }
  // Read as every reader of a payload reads it (KOVInsDeliveredFiles): a
  // link in the payload is not followed (no regular file, so no match).
  std::string why;
  if (own.source.Open(file, &why) != 0) return kMismatch;
  std::unique_ptr<KOVWriteFile> out;
  if (write) {
    if (resume_) own.steps.ResetAndDelete(temp);  // a copy left by an interrupted run
    // Created new through its folder held open beneath the base folder: a
    // link swapped in on the way, or planted at the name, since the check
    // cannot send the copy elsewhere.
    const char* name = nullptr;
    int error = HoldFolderOf(&own.copy, selected_.folders.base, temp, &name);
    if (error == 0) error = KOVCreateNewIn(own.copy.folder.get(), name, &out);
    if (error != 0) return error;
  }
  std::function<int(const char*, std::size_t)> append;
  if (out) append = [&out](const char* data, std::size_t n) { return out->Append(data, n); };
  const int read = own.source.Read(append, &why);
  if (read != 0) {
    if (out) {
      out->Close();
      own.steps.Remove(temp);
    }
    return read == EBADMSG ? static_cast<int>(kMismatch) : read;
  }
  if (out) {
    if (const int error = out->Close()) {
      own.steps.Remove(temp);
      return error;
    }
  }
  return 0;
}

void Installer::OnWorkers(const std::vector<std::string>& paths,
                          const std::function<void(Stager& own, std::size_t item)>& each) {
  while (stagers_.size() < FolderWork::Workers(jobs_)) {
    stagers_.emplace_back(new Stager(payloadFolder_, selected_.folders.base, spkList_.c_str()));
  }
  // The stagers step and count on their own: the work changes nothing
  // itself, and the caller tells each file once the batch is done.
  TouchedFolders untouched;
  ProgressMeter uncounted(nullptr, "install");
  FolderWork work(jobs_, selected_.folders.base, spkList_.c_str(), selected_.folders.other,
                  untouched, report_, uncounted,
                  [&](std::size_t worker, FolderSteps&, WorkEntry& entry, std::vector<EntryNote>&) {
                    each(*stagers_[worker], entry.index);
                  });
  for (const std::string& path : paths) {
    const std::size_t cut = path.rfind(KOVPathSeparator);
    work.Add(WorkEntry(), std::string_view(path).substr(0, cut == std::string::npos ? 0 : cut));
  }
  work.Finish();
  for (const std::unique_ptr<Stager>& own : stagers_) touched_->Take(own->touched);
}

// A batch of files read (and copied where `write`) on the workers, split by
// the folder of their targets; then, on the calling thread, what became of
// each told in the manifest's order. In the check's pass, the first file
// that does not match ends the telling (files after it copied are still
// marked, so that the refusal takes their copies away): kMismatch. After
// the check, a file that no longer matches is a failed step.
int Installer::StageBatch(std::vector<Staging>& batch, bool afterCheck) {
  std::vector<std::string> temps;
  for (Staging& item : batch) {
    PathsOf(item.file, &scratch_);
    const char* temp = scratch_.displaced.c_str();
    temps.emplace_back(temp);
    if (item.write) {
      // The folders are made here, one thread making them as one job would.
      if (const int error = MakeFolders(temp)) {
        item.outcome = error;
        item.run = false;
      }
    }
  }
  OnWorkers(temps, [&](Stager& own, std::size_t i) {
    if (batch[i].run) batch[i].outcome = CopyFile(own, batch[i]);
  });
  bool mismatch = false;
  for (Staging& item : batch) {
    PathsOf(item.file, &scratch_);
    if (item.outcome == 0) {
      if (item.write) Staged(item.index, scratch_);
    } else if (mismatch) {
      continue;
    } else if (item.outcome == kMismatch) {
      if (afterCheck) {
        Failed(scratch_.listed.c_str(), EBADMSG);  // changed since it was hashed
      } else {
        mismatch = true;
      }
    } else {
      Failed(scratch_.displaced.c_str(), item.outcome);
    }
  }
  batch.clear();
  return mismatch ? kMismatch : 0;
}

void Installer::Staged(std::size_t index, const EntryPaths& paths) {
  staged_[index] = true;
  const char* temp = paths.displaced.c_str();
  const char* cut = std::strrchr(temp, KOVPathSeparator);
  const std::string folder(temp, static_cast<std::size_t>(cut - temp));
  if (copyFolders_.empty() || *copyFolders_.rbegin() != folder) copyFolders_.insert(folder);
}

Installer::Staging Installer::ToStage(std::size_t index, const KOVInsPayloadFile& file,
                                      bool write) const {
  Staging item;
  item.index = index;
  item.file = file;
  item.write = write;
  if (fileDelta_) {
    item.hasDelta = true;
    item.delta = *fileDelta_;
  }
  return item;
}

// Stages the deliveries not yet done: each payload file read once and
// hashed, copied on the way where its folder exists. A file in a folder the
// install makes is only hashed here, so that a refusal leaves no folder
// behind; once every file matched, a second pass copies it (and hashes it
// again) into the folders made. kMismatch at the first file that does not
// match the manifest, kChanged when the manifest does not read as it was
// checked, else 0.
int Installer::Stage(ProgressMeter& progress) {
  KOVFileSystem* fs = KOVFileSystem::Current();
  auto exists = [&](const TreePath& path) { return fs->Access(path.c_str(), 0) == 0; };
  std::string folder;
  bool folderThere = false;
  bool later = false;
  std::vector<Staging> batch;
  // A batch ends with its package and at a stop, so that the files before
  // a stop are staged as one job would have staged them.
  auto stopped = [&] {
    const int staged = StageBatch(batch, false);
    return staged != 0 ? staged : static_cast<int>(kStopped);
  };
  int result = ForEachFile(
      [&](std::size_t) {
        if (const int staged = StageBatch(batch, false)) return staged;
        return progress.Poll() ? static_cast<int>(kStopped) : 0;
      },
      [&](std::size_t index, const KOVInsPayloadFile& file) {
        // A stop while staging leaves copies only, which the next run makes again.
        progress.Step();
        if (progress.stopped()) return stopped();
        EntryPaths& paths = scratch_;  // no 12 KiB zeroed per file
        PathsOf(file, &paths);
        // A fresh run checked that no copy and no backup exist. Done is the
        // file in place with no copy left (and its backup, where it replaced
        // one): a back-out stopped where the rename cannot replace (Windows)
        // leaves the backup with the file deleted, to be staged again.
        done_[index] = resume_ && !exists(paths.displaced) && exists(paths.listed) &&
                       (!existed_[index] || exists(paths.backup));
        if (done_[index]) return 0;
        const char* listed = paths.listed.c_str();
        const std::size_t length =
            static_cast<std::size_t>(std::strrchr(listed, KOVPathSeparator) - listed);
        if (folder.size() != length || folder.compare(0, length, listed, length) != 0) {
          folder.assign(listed, length);
          KOVFileInfo info;
          folderThere = folders_.count(folder) ||
                        (fs->Stat(folder.c_str(), &info) == 0 && info.exists && info.is_directory);
        }
        if (!folderThere) later_[index] = later = true;
        batch.push_back(ToStage(index, file, folderThere));
        return batch.size() == kStagingBatch ? StageBatch(batch, false) : 0;
      });
  if (result == 0) result = StageBatch(batch, false);
  if (result == kStopped || (result == 0 && !later)) return 0;
  if (result != 0) return result;
  result = ForEachFile(nullptr, [&](std::size_t index, const KOVInsPayloadFile& file) {
    if (!later_[index]) return 0;
    if (progress.Poll()) {
      StageBatch(batch, true);
      return static_cast<int>(kStopped);
    }
    batch.push_back(ToStage(index, file, true));
    return batch.size() == kStagingBatch ? StageBatch(batch, true) : 0;
  });
  if (result == 0) StageBatch(batch, true);
  return result == kStopped ? 0 : result;
}

// The copies made durable before any of them takes a file's place: the file
// systems they lie on flushed as a whole, or, where that cannot be, the
// copies in batches.
void Installer::SyncCopies() {
  if (copyFolders_.empty()) return;
  const std::vector<std::string> folders(copyFolders_.begin(), copyFolders_.end());
  int error = KOVSyncFileSystemsOf(folders);
  if (error == ENOSYS) {
    error = 0;
    std::vector<std::string> batch;
    const int passed = ForEachFile(nullptr, [&](std::size_t index, const KOVInsPayloadFile& file) {
      if (!staged_[index]) return 0;
      PathsOf(file, &scratch_);
      batch.push_back(scratch_.displaced.c_str());
      if (batch.size() == kSyncBatch) {
        error = KOVSyncFiles(batch);
        batch.clear();
      }
      return error;
    });
    if (error == 0 && !batch.empty()) error = KOVSyncFiles(batch);
    if (error == 0 && passed != 0) error = EBADMSG;  // the manifest changed: not all flushed
  }
  if (error != 0) Failed(selected_.folders.base, error);
}

// Where nothing is in place yet (a fresh run, or a resumed one that had
// only staged), the copies go, then the record: the tree is as it was. Else
// the record stays, for a run with the payload as it was, or the back-out.
// True when the record went.
bool Installer::TakeCopiesAway(TxnSession& session) {
  // Which files got how far comes from the record, which names the files
  // checked even when the manifest no longer reads as it did.
  KOVFileSystem* fs = KOVFileSystem::Current();
  auto exists = [&](const TreePath& path) { return fs->Access(path.c_str(), 0) == 0; };
  auto forEachEntry =
      [&](const std::function<bool(std::size_t index, const EntryPaths& paths)>& visit) {
        RecordReader record;
        if (record.Open(session.recordPath()) != 0) return false;
        std::size_t index = 0;
        for (RecordReader::Item item; (item = record.Next()) != RecordReader::kEnd;) {
          if (item == RecordReader::kDamaged || (item == RecordReader::kEntry && index >= files_)) {
            return false;
          }
          if (item != RecordReader::kEntry) continue;
          if (NameEntry(record.entry(), selected_.folders.base, true, &scratch_) != nullptr) {
            return false;
          }
          if (!visit(index++, scratch_)) break;
        }
        return true;
      };
  bool placed = false;
  bool read = true;
  if (resume_) {
    read = forEachEntry([&](std::size_t index, const EntryPaths& paths) {
      placed = exists(existed_[index] ? paths.backup : paths.listed);
      return !placed;
    });
  }
  bool removed = true;
  if (!placed && read) {
    read = forEachEntry([&](std::size_t index, const EntryPaths& paths) {
      // Whatever is at a copy's name is the install's: it was free at the start.
      if (!staged_[index] && !exists(paths.displaced)) return true;
      const int error = steps_->ResetAndDelete(paths.displaced.c_str());
      if (error != 0 && error != ENOENT) {
        Failed(paths.displaced.c_str(), error);
        removed = false;
      }
      return true;
    });
  }
  if (!read) Failed(session.recordPath(), EBADMSG);
  if (placed || !read || !removed) {
    session.Keep();
    return false;
  }
  const int failedBefore = report_.failedSteps();
  session.Close();  // the removals made durable, then the record goes
  return report_.failedSteps() == failedBefore;
}

std::string Installer::DeltaFinding(const KOVInsPayloadFile& file,
                                    const KOVInsPayloadDelta& delta) const {
  std::string why;
  KOVInsDeliveredFiles deltas(payloadFolder_, KOVINS_PAYLOAD_DELTAS);
  if (deltas.Check(DeltaFile(delta), &why) != 0) return " (its delta): " + why;
  EntryPaths paths;
  if (!PathsOf(file, &paths)) return "";
  // The installed file, or its backup where a stopped run moved it aside.
  unsigned char digest[KOV_SHA256_SIZE];
  std::uint64_t size = 0;
  int error = resume_ ? KOVSha256File(paths.backup.c_str(), digest, &size) : ENOENT;
  if (error == ENOENT) error = KOVSha256File(paths.listed.c_str(), digest, &size);
  if (error != 0) {
    return ": the installed file, the base of its delta, cannot be read: " +
           std::string(KOVErrorText(error));
  }
  const std::string found = KOVSha256Hex(digest);
  if (size == delta.base_size && found == delta.base_sha256) return "";
  return ": the installed file is not the base of its delta: size " + std::to_string(size) +
         ", SHA-256 " + found + "; the base's size " + std::to_string(delta.base_size) +
         ", SHA-256 " + delta.base_sha256;
}

int Installer::StagingFailed(TxnSession& session) {
  if (TakeCopiesAway(session)) {
    report_.Report(Key("ErrNotStaged").c_str(), {});
    return kIncomplete;
  }
  report_.Report(Key("ErrIncomplete").c_str(), {session.recordPath()});
  return kIncomplete;
}

// A delivered file did not match: refused as the check before the first
// change refuses, with each finding. Where nothing was put in place yet (a
// fresh run, or a resumed one that had only staged) the copies go, then the
// record: the tree is as it was. Otherwise the record stays for a run with
// the payload as it was.
int Installer::RefuseFiles(TxnSession& session, int why) {
  std::vector<std::string> findings;
  if (why == kChanged) {
    findings.push_back("the manifest changed while it was read");
  } else {
    // The files checked a batch at a time, in the manifest's order.
    KOVInsPayload batch = payload_;
    for (KOVInsPayloadPackage& package : batch.packages) package.files.clear();
    batch.packages.resize(1);
    auto check = [&] {
      KOVInsCheckPayloadFiles(payloadFolder_, batch, &findings);
      batch.packages[0].files.clear();
    };
    ForEachFile(nullptr, [&](std::size_t, const KOVInsPayloadFile& file) {
      // A file made from a delta: its delta and its base, and the whole
      // file where the base is not the installed file and it comes too.
      if (fileDelta_) {
        const std::string finding = DeltaFinding(file, *fileDelta_);
        if (!finding.empty()) findings.push_back(file.path + finding);
        if (finding.empty() || !fileDelta_->whole) return 0;
      }
      batch.packages[0].files.push_back(file);
      if (batch.packages[0].files.size() == kFindingsBatch) check();
      return 0;
    });
    check();
  }
  if (findings.empty()) {
    findings.push_back(
        "a file could not be read as it was checked (it changed, or a folder of the payload "
        "leads elsewhere through a link)");
  }
  TakeCopiesAway(session);
  const char* folder = payloadFolder_.c_str();
  const std::string first = findings.front();
  const int refused = Refuse(kFiles, "ErrFiles", {folder, first.c_str()});
  for (std::size_t i = 1; i < findings.size(); ++i) report_.Line(findings[i].c_str());
  return refused;
}

}  // namespace kovtxn
