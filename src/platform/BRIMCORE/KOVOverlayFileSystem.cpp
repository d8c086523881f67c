#include "KOVOverlayFileSystem.h"

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "MemoryPlatform.h"
#include "MemoryStore.h"

using brimcore::MemoryStore;

// The overlay's files and folders: a store over the base, and the change
// log that watches it.
struct KOVOverlayFileSystem::State : MemoryStore::Observer {
  explicit State(KOVFileSystem* base)
      : store(brimcore::PlatformMemoryRules(), base, &KOVReadFolder) {
    store.Watch(this);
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
  mutable std::mutex mutex;  // over the log, taken after the store's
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

int KOVOverlayFileSystem::Lock(const char* /*path*/, std::unique_ptr<KOVFileLock>* lock) {
  *lock = std::make_unique<brimcore::MemoryLock>();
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
