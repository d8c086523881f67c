#include "KOVOverlayFileSystem.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "MemoryPlatform.h"
#include "MemoryStore.h"
#include "PlatformFileSystem.h"

using brimcore::MemoryStore;

// The overlay's files and folders: a store over the base, the change log
// that watches it, and the guard that asks the base whether a change could
// be made there.
struct KOVOverlayFileSystem::State : MemoryStore::Observer, MemoryStore::Guard {
  explicit State(KOVFileSystem* base)
      : store(brimcore::PlatformMemoryRules(), base, &KOVReadFolder) {
    store.Watch(this);
    store.GuardWith(this);
  }

  // A folder's answer is asked once: the base does not change meanwhile,
  // and a run changes the entries of a folder thousands of times.
  int AddEntry(const std::string& folder) override {
    const auto known = folders.find(folder);
    if (known != folders.end()) return known->second;
    const int error = Probe(folder, KOVChangeProbe::kAddEntry);
    folders.emplace(folder, error);
    return error;
  }
  int TakeFile(const std::string& file) override { return Probe(file, KOVChangeProbe::kTakeFile); }
  int WriteFile(const std::string& file) override {
    return Probe(file, KOVChangeProbe::kWriteFile);
  }
  // A base that cannot tell refuses nothing.
  int Probe(const std::string& path, KOVChangeProbe::Change change) const {
    const int error = KOVProbeChange(store.lower(), path.c_str(), change);
    return error == ENOSYS ? 0 : error;
  }

  void Wrote(const std::string& path, const MemoryStore::Node& file) override {
    Record(Change::kWrite, path, {}, file.data);
  }
  void Removed(const std::string& path) override { Record(Change::kDelete, path); }
  void Moved(const std::string& from, const std::string& to, bool /*folder*/) override {
    Record(Change::kRename, from, to);
  }
  void CreatedFolder(const std::string& path) override { Record(Change::kCreateFolder, path); }
  void ResetAttributes(const std::string& path) override { Record(Change::kResetAttributes, path); }

  void Record(Change::Kind kind, const std::string& path, const std::string& to = {},
              std::shared_ptr<const brimcore::MemoryData> data = nullptr) {
    std::lock_guard<std::mutex> hold(mutex);
    changes.push_back(Change{kind, path, to, 0});
    written.push_back(std::move(data));
  }

  // The changes so far, each write with its bytes as written so far.
  std::vector<Change> Log() const {
    std::vector<Change> log;
    std::vector<std::shared_ptr<const brimcore::MemoryData>> data;
    {
      std::lock_guard<std::mutex> hold(mutex);
      log = changes;
      data = written;
    }
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (data[i]) log[i].bytes = data[i]->Size();
    }
    return log;
  }

  MemoryStore store;
  std::map<std::string, int> folders;  // AddEntry's answers, under the store's mutex
  mutable std::mutex mutex;            // over the log, taken after the store's
  std::vector<Change> changes;
  std::vector<std::shared_ptr<const brimcore::MemoryData>> written;  // beside `changes`
};

KOVOverlayFileSystem::KOVOverlayFileSystem(KOVFileSystem* base)
    : state_(std::make_shared<State>(base)) {}

KOVOverlayFileSystem::~KOVOverlayFileSystem() = default;

int KOVOverlayFileSystem::Access(const char* path, int mode) {
  return state_->store.Access(path, mode);
}

int KOVOverlayFileSystem::Stat(const char* path, KOVFileInfo* info) {
  return state_->store.Stat(path, info);
}

int KOVOverlayFileSystem::OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) {
  std::shared_ptr<const brimcore::MemoryData> data;
  const int error = state_->store.OpenRead(path, &data, file);
  if (error == 0 && data) *file = std::make_unique<brimcore::MemoryReadFile>(std::move(data));
  return error;
}

int KOVOverlayFileSystem::OpenWrite(const char* path, std::unique_ptr<KOVWriteFile>* file) {
  std::shared_ptr<brimcore::MemoryData> data;
  const int error = state_->store.OpenWrite(path, &data);
  if (error == 0) *file = std::make_unique<brimcore::MemoryWriteFile>(std::move(data));
  return error;
}

int KOVOverlayFileSystem::Remove(const char* path) { return state_->store.Remove(path); }

int KOVOverlayFileSystem::Rename(const char* from, const char* to) {
  // Over an existing file this gives EEXIST where the separator is a backslash, and replaces it
  // elsewhere.
  return Move(from, to, KOVRenameReplaces());
}

int KOVOverlayFileSystem::RenameOver(const char* from, const char* to) {
  return Move(from, to, true);
}

int KOVOverlayFileSystem::Move(const char* from, const char* to, bool replace) {
  return state_->store.Move(from, to, replace);
}

int KOVOverlayFileSystem::ResetAttributes(const char* path) {
  return state_->store.ResetAttributes(path);
}

int KOVOverlayFileSystem::CreateFolder(const char* path) {
  return state_->store.CreateFolder(path);
}

int KOVOverlayFileSystem::SyncFolder(const char* path) { return state_->store.SyncFolder(path); }

namespace {

// The base's answer for its lock, taken in memory when it could be taken.
int LockAsTheBase(KOVFileSystem* base, const char* path, bool wait,
                  std::unique_ptr<KOVFileLock>* lock) {
  const int error = base != nullptr ? KOVProbeLock(base, path, wait) : 0;
  if (error != 0 && error != ENOSYS) return error;
  *lock = std::make_unique<brimcore::MemoryLock>();
  return 0;
}

// The types of a folder's entries as the overlay sees them: the overlay's
// own for a name it changed (nothing in memory is a link), else the base's
// folder's (`names`, null for a folder made in memory).
class OverlayNames : public KOVBeneathFolder {
 public:
  OverlayNames(std::shared_ptr<KOVOverlayFileSystem::State> state, std::string path,
               std::unique_ptr<KOVBeneathFolder> names)
      : state_(std::move(state)), path_(std::move(path)), names_(std::move(names)) {}
  int Type(const char* name, KOVEntryType* type) override {
    MemoryStore::Node node;
    if (state_->store.Holds(path_ + KOVPathSeparator + name, &node) || !names_) {
      *type = node.kind == MemoryStore::kFile     ? KOVEntryType::kFile
              : node.kind == MemoryStore::kFolder ? KOVEntryType::kFolder
                                                  : KOVEntryType::kMissing;
      return 0;
    }
    return names_->Type(name, type);
  }
  int Identity(std::uint64_t* device, std::uint64_t* file) override {
    return names_ ? names_->Identity(device, file) : ENOSYS;
  }
  // The base's listing does not know the overlay's changes: each name is
  // asked for instead.
  int ListOthers(std::vector<std::pair<std::string, KOVEntryType>>* others) override {
    others->clear();
    return ENOSYS;
  }
  // The steps go through the overlay's path calls (brimcore::NewPathFolder).
  int Remove(const char*) override { return ENOSYS; }
  int Rename(const char*, const char*) override { return ENOSYS; }
  int ResetAttributes(const char*) override { return ENOSYS; }

 private:
  std::shared_ptr<KOVOverlayFileSystem::State> state_;
  std::string path_;
  std::unique_ptr<KOVBeneathFolder> names_;
};

}  // namespace

int KOVOverlayFileSystem::Lock(const char* path, std::unique_ptr<KOVFileLock>* lock) {
  return LockAsTheBase(base(), path, true, lock);
}

int KOVOverlayFileSystem::LockIfFree(const char* path, std::unique_ptr<KOVFileLock>* lock) {
  return LockAsTheBase(base(), path, false, lock);
}

int KOVOverlayFileSystem::OpenFolderBeneath(const char* base, const char* relative,
                                            std::unique_ptr<KOVBeneathFolder>* folder) {
  const std::string path = KOVMemoryPath((std::string(base) + KOVPathSeparator + relative).c_str());
  std::unique_ptr<KOVBeneathFolder> names;
  KOVFileSystem* lower = this->base();
  int error = lower != nullptr ? KOVOpenFolderBeneath(lower, base, relative, &names) : ENOENT;
  if (error == ENOENT) {
    // Missing from the base: a folder made in memory, when the deepest
    // folder of its way that the base holds lies beneath `base` (a link
    // there leading out answers as in the real run).
    KOVFileInfo info;
    if (Stat(path.c_str(), &info) != 0 || !info.is_directory) return ENOENT;
    error = 0;
    for (std::string way = relative; lower != nullptr;) {
      const std::size_t cut = way.find_last_of(std::string("/") + KOVPathSeparator);
      if (cut == std::string::npos || cut == 0) break;  // the base folder itself is there
      way.resize(cut);
      std::unique_ptr<KOVBeneathFolder> held;
      const int found = KOVOpenFolderBeneath(lower, base, way.c_str(), &held);
      if (found != ENOENT) {
        error = found;
        break;
      }
    }
  }
  if (error != 0) return error;
  std::unique_ptr<KOVBeneathFolder> types(new OverlayNames(state_, path, std::move(names)));
  *folder = brimcore::NewPathFolder(this, path, std::move(types));
  return 0;
}

int KOVOverlayFileSystem::ReadFolder(const char* path, std::vector<KOVFolderEntry>* entries) {
  return state_->store.ReadFolder(path, entries);
}

std::vector<KOVOverlayFileSystem::Change> KOVOverlayFileSystem::Changes() const {
  return state_->Log();
}

std::vector<std::string> KOVOverlayFileSystem::DescribeChanges() const {
  const std::vector<Change> changes = state_->Log();
  std::vector<std::string> lines;
  lines.reserve(changes.size());
  for (const Change& change : changes) {
    switch (change.kind) {
      case Change::kWrite:
        lines.push_back("write " + change.path + " (" + std::to_string(change.bytes) +
                        (change.bytes == 1 ? " byte)" : " bytes)"));
        break;
      case Change::kDelete:
        lines.push_back("delete " + change.path);
        break;
      case Change::kRename:
        lines.push_back("rename " + change.path + " -> " + change.to);
        break;
      case Change::kCreateFolder:
        lines.push_back("create folder " + change.path);
        break;
      case Change::kResetAttributes:
        break;
    }
  }
  return lines;
}

bool KOVRenameReplaces() { return brimcore::PlatformMemoryRules().rename_replaces; }

std::string KOVMemoryPath(const char* path) { return brimcore::MemoryPath(path, KOVPathSeparator); }

KOVFileSystem* KOVOverlayFileSystem::base() const { return state_->store.lower(); }
