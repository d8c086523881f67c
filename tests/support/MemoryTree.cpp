#include "MemoryTree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "KOVOverlayFileSystem.h"
#include "KOVSystem.h"

namespace fs = std::filesystem;

namespace kovtest {
namespace {

bool OnWindows() { return KOVPathSeparator == '\\'; }

class NoLock : public KOVFileLock {};

}  // namespace

// Reads a copy of the content taken at the opening, as a file that another
// handle replaces keeps its old data.
class MemoryTree::Reader : public KOVReadFile {
 public:
  explicit Reader(std::string content) : content_(std::move(content)) {}
  long long Read(char* buffer, std::size_t n, int*) override {
    n = std::min(n, content_.size() - pos_);
    std::memcpy(buffer, content_.data() + pos_, n);
    pos_ += n;
    return static_cast<long long>(n);
  }

 private:
  std::string content_;
  std::size_t pos_ = 0;
};

class MemoryTree::Writer : public KOVWriteFile {
 public:
  Writer(std::shared_ptr<std::string> content, std::shared_ptr<std::string> synced)
      : content_(std::move(content)), synced_(std::move(synced)) {}
  int Append(const char* data, std::size_t n) override {
    if (!content_) return EBADF;
    content_->append(data, n);
    return 0;
  }
  int Sync() override {
    if (!content_) return EBADF;
    if (synced_) *synced_ = *content_;
    return 0;
  }
  int Close() override {
    content_.reset();
    synced_.reset();
    return 0;
  }

 private:
  std::shared_ptr<std::string> content_;
  std::shared_ptr<std::string> synced_;  // null when untracked
};

// Per folder (by number, so that a renamed folder keeps its history): the
// entries as last flushed and the changes made since, in order.
struct MemoryTree::Durable {
  struct Entry {
    int folder = -1;  // the folder's number; -1 for a file
    File file;
  };
  struct Change {
    enum Kind { kPut, kErase, kMove } kind;
    std::string name, to;  // to: a move's new name
    Entry entry;           // what a put puts
  };
  struct Folder {
    std::map<std::string, Entry> entries;
    std::vector<Change> changes;
  };

  std::vector<Folder> folders;
  std::map<std::string, int> numbers;  // a folder's path now -> its number
  std::map<int, std::string> tops;     // the folders with no folder above them

  static void Apply(const Change& change, std::map<std::string, Entry>* entries) {
    switch (change.kind) {
      case Change::kPut:
        (*entries)[change.name] = change.entry;
        break;
      case Change::kErase:
        entries->erase(change.name);
        break;
      case Change::kMove: {
        auto it = entries->find(change.name);
        if (it == entries->end()) break;
        Entry moved = it->second;
        entries->erase(it);
        (*entries)[change.to] = moved;
        break;
      }
    }
  }
  void Flush(int number) {
    Folder& folder = folders[static_cast<std::size_t>(number)];
    for (const Change& change : folder.changes) Apply(change, &folder.entries);
    folder.changes.clear();
  }
  // The number of the folder holding `path` and the entry's name in it;
  // false when that folder is not tracked.
  bool Split(const std::string& path, int* number, std::string* name) const {
    const std::size_t cut = path.rfind(KOVPathSeparator);
    if (cut == std::string::npos || cut + 1 == path.size()) return false;
    // The folder is named without its separator, except a root ("/", "C:\").
    for (const std::string& parent : {path.substr(0, cut), path.substr(0, cut + 1)}) {
      auto it = numbers.find(parent);
      if (it != numbers.end()) {
        *number = it->second;
        *name = path.substr(cut + 1);
        return true;
      }
    }
    return false;
  }
  void Note(const std::string& path, Change change) {
    int number;
    if (!Split(path, &number, &change.name)) return;
    folders[static_cast<std::size_t>(number)].changes.push_back(std::move(change));
  }
};

bool MemoryTree::HasFolder(const std::string& path) const { return folders_.count(path) != 0; }

MemoryTree MemoryTree::FromDisk(const std::string& root) {
  MemoryTree tree;
  const fs::path base = fs::u8path(root);
  for (fs::path p = base; !p.empty(); p = p.parent_path()) {
    tree.folders_.insert(KOVMemoryPath(p.u8string().c_str()));
    if (p == p.parent_path()) break;
  }
  for (const auto& entry : fs::recursive_directory_iterator(base)) {
    const std::string path = KOVMemoryPath(entry.path().u8string().c_str());
    if (entry.is_directory()) {
      tree.folders_.insert(path);
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      File file;
      file.content = std::make_shared<std::string>(content.str());
      file.readOnly = (entry.status().permissions() & fs::perms::owner_write) == fs::perms::none;
      tree.files_[path] = file;
    }
  }
  return tree;
}

std::vector<std::string> MemoryTree::Snapshot(const std::string& root) const {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  const std::string prefix = KOVMemoryPath(root.c_str()) + KOVPathSeparator;
  std::vector<std::string> files;
  for (const auto& file : files_) {
    if (file.first.compare(0, prefix.size(), prefix) != 0) continue;
    std::string relative = file.first.substr(prefix.size());
    std::replace(relative.begin(), relative.end(), KOVPathSeparator, '/');
    files.push_back(relative + "=" + *file.second.content);
  }
  std::sort(files.begin(), files.end());
  return files;
}

const std::string* MemoryTree::Find(const std::string& path) const {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  auto it = files_.find(KOVMemoryPath(path.c_str()));
  return it == files_.end() ? nullptr : it->second.content.get();
}

int MemoryTree::Access(const char* path, int mode) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  const std::string name = KOVMemoryPath(path);
  auto it = files_.find(name);
  if (it == files_.end()) return HasFolder(name) ? 0 : -1;
  return (mode & 2) && it->second.readOnly ? -1 : 0;
}

int MemoryTree::Stat(const char* path, KOVFileInfo* info) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  *info = KOVFileInfo();
  const std::string name = KOVMemoryPath(path);
  auto it = files_.find(name);
  if (it != files_.end()) {
    info->exists = true;
    info->size = it->second.content->size();
  } else if (HasFolder(name)) {
    info->exists = true;
    info->is_directory = true;
  }
  return 0;
}

int MemoryTree::OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  const std::string name = KOVMemoryPath(path);
  auto it = files_.find(name);
  if (it == files_.end()) return HasFolder(name) ? EISDIR : ENOENT;
  file->reset(new Reader(*it->second.content));
  return 0;
}

int MemoryTree::OpenWrite(const char* path, std::unique_ptr<KOVWriteFile>* file) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  const std::string name = KOVMemoryPath(path);
  if (HasFolder(name)) return EISDIR;
  const std::size_t cut = name.rfind(KOVPathSeparator);
  if (cut == std::string::npos || !HasFolder(name.substr(0, cut))) return ENOENT;
  auto it = files_.find(name);
  if (it != files_.end() && it->second.readOnly && OnWindows()) return EACCES;
  File created;
  created.content = std::make_shared<std::string>();
  if (durable_) created.synced = std::make_shared<std::string>();
  files_[name] = created;
  NotePut(name, &created);
  file->reset(new Writer(created.content, created.synced));
  return 0;
}

int MemoryTree::Remove(const char* path) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  const std::string name = KOVMemoryPath(path);
  auto it = files_.find(name);
  if (it == files_.end()) return HasFolder(name) ? (OnWindows() ? EACCES : EISDIR) : ENOENT;
  if (it->second.readOnly && OnWindows()) return EACCES;
  files_.erase(it);
  NoteErase(name);
  return 0;
}

int MemoryTree::Move(const char* from, const char* to, bool replace) {
  const std::string source = KOVMemoryPath(from);
  const std::string target = KOVMemoryPath(to);
  const bool folder = HasFolder(source);
  auto it = files_.find(source);
  if (it == files_.end() && !folder) return ENOENT;
  const std::size_t cut = target.rfind(KOVPathSeparator);
  if (cut == std::string::npos || !HasFolder(target.substr(0, cut))) return ENOENT;
  if (HasFolder(target)) return source == target ? 0 : EEXIST;
  auto existing = files_.find(target);
  if (existing != files_.end() && source != target) {
    if (!replace || folder) return EEXIST;
    if (existing->second.readOnly && OnWindows()) return EACCES;
  }
  if (source == target) return 0;
  if (folder) {
    // A folder moves with everything below it.
    const std::string prefix = source + KOVPathSeparator;
    std::map<std::string, File> moved;
    for (auto f = files_.begin(); f != files_.end();) {
      if (f->first.compare(0, prefix.size(), prefix) == 0) {
        moved[target + KOVPathSeparator + f->first.substr(prefix.size())] = f->second;
        f = files_.erase(f);
      } else {
        ++f;
      }
    }
    std::set<std::string> folders;
    for (auto d = folders_.begin(); d != folders_.end();) {
      if (*d == source || d->compare(0, prefix.size(), prefix) == 0) {
        folders.insert(target + d->substr(source.size()));
        d = folders_.erase(d);
      } else {
        ++d;
      }
    }
    files_.insert(moved.begin(), moved.end());
    folders_.insert(folders.begin(), folders.end());
    NoteMove(source, target, nullptr);
    return 0;
  }
  File file = it->second;
  files_.erase(it);
  files_[target] = file;
  NoteMove(source, target, &file);
  return 0;
}

int MemoryTree::Rename(const char* from, const char* to) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return Move(from, to, KOVRenameReplaces());
}

int MemoryTree::RenameOver(const char* from, const char* to) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return Move(from, to, true);
}

int MemoryTree::ResetAttributes(const char* path) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  auto it = files_.find(KOVMemoryPath(path));
  if (it == files_.end()) return HasFolder(KOVMemoryPath(path)) ? 0 : ENOENT;
  it->second.readOnly = false;
  return 0;
}

int MemoryTree::CreateFolder(const char* path) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  const std::string name = KOVMemoryPath(path);
  if (files_.count(name)) return EEXIST;
  const std::size_t cut = name.rfind(KOVPathSeparator);
  if (cut != std::string::npos && cut > 0 && !HasFolder(name.substr(0, cut))) return ENOENT;
  if (folders_.insert(name).second) NotePut(name, nullptr);
  return 0;
}

int MemoryTree::SyncFolder(const char* path) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  const std::string name = KOVMemoryPath(path);
  if (!HasFolder(name)) return ENOENT;
  if (durable_) durable_->Flush(durable_->numbers.at(name));
  return 0;
}

void MemoryTree::TrackPowerCuts() {
  durable_ = std::make_shared<Durable>();
  for (const std::string& folder : folders_) {
    durable_->numbers[folder] = static_cast<int>(durable_->folders.size());
    durable_->folders.emplace_back();
  }
  // Everything there now is on the disk: each entry is put and flushed.
  for (const auto& folder : durable_->numbers) {
    int above;
    Durable::Change put{Durable::Change::kPut, {}, {}, {}};
    if (!durable_->Split(folder.first, &above, &put.name)) {
      durable_->tops[folder.second] = folder.first;
      continue;
    }
    put.entry.folder = folder.second;
    Durable::Apply(put, &durable_->folders[static_cast<std::size_t>(above)].entries);
  }
  for (const auto& file : files_) {
    int above;
    Durable::Change put{Durable::Change::kPut, {}, {}, {}};
    if (!durable_->Split(file.first, &above, &put.name)) continue;
    put.entry.file = file.second;
    Durable::Apply(put, &durable_->folders[static_cast<std::size_t>(above)].entries);
  }
}

void MemoryTree::NotePut(const std::string& path, const File* file) {
  if (!durable_) return;
  Durable::Change put{Durable::Change::kPut, {}, {}, {}};
  if (file) {
    put.entry.file = *file;
  } else {
    put.entry.folder = static_cast<int>(durable_->folders.size());
    durable_->folders.emplace_back();
    durable_->numbers[path] = put.entry.folder;
  }
  durable_->Note(path, std::move(put));
}

void MemoryTree::NoteErase(const std::string& path) {
  if (durable_) durable_->Note(path, Durable::Change{Durable::Change::kErase, {}, {}, {}});
}

void MemoryTree::NoteMove(const std::string& from, const std::string& to, const File* file) {
  if (!durable_) return;
  if (!file) {
    // The folder and every folder below it are known by their new paths.
    const std::string prefix = from + KOVPathSeparator;
    std::map<std::string, int> renamed;
    for (auto it = durable_->numbers.begin(); it != durable_->numbers.end();) {
      if (it->first == from || it->first.compare(0, prefix.size(), prefix) == 0) {
        renamed[to + it->first.substr(from.size())] = it->second;
        it = durable_->numbers.erase(it);
      } else {
        ++it;
      }
    }
    durable_->numbers.insert(renamed.begin(), renamed.end());
  }
  int source, target;
  std::string name, newName;
  if (!durable_->Split(from, &source, &name) || !durable_->Split(to, &target, &newName)) return;
  if (source == target) {
    durable_->folders[static_cast<std::size_t>(source)].changes.push_back(
        Durable::Change{Durable::Change::kMove, name, newName, {}});
    return;
  }
  // Across folders: both folders are taken as flushed, the move with them.
  durable_->Flush(source);
  durable_->Flush(target);
  Durable::Entry moved = durable_->folders[static_cast<std::size_t>(source)].entries[name];
  durable_->folders[static_cast<std::size_t>(source)].entries.erase(name);
  durable_->folders[static_cast<std::size_t>(target)].entries[newName] = moved;
}

MemoryTree MemoryTree::AfterPowerCut(unsigned seed) const {
  std::mt19937 random(seed);
  // Each folder: its flushed entries and a first part of its later changes.
  std::vector<std::map<std::string, Durable::Entry>> kept;
  kept.reserve(durable_->folders.size());
  for (const Durable::Folder& folder : durable_->folders) {
    kept.push_back(folder.entries);
    const std::size_t applied = random() % (folder.changes.size() + 1);
    for (std::size_t i = 0; i < applied; ++i) Durable::Apply(folder.changes[i], &kept.back());
  }
  MemoryTree tree;
  // Each file's data as last flushed, all of it, or a first part between.
  auto data = [&random](const File& file) {
    const std::string& all = *file.content;
    if (!file.synced || *file.synced == all) return all;
    const std::size_t flushed = file.synced->size();
    switch (random() % 3) {
      case 0:
        return *file.synced;
      case 1:
        return all;
      default:
        return all.compare(0, flushed, *file.synced) == 0
                   ? all.substr(0, flushed + random() % (all.size() - flushed + 1))
                   : *file.synced;
    }
  };
  std::function<void(int, const std::string&)> walk = [&](int number, const std::string& path) {
    tree.folders_.insert(path);
    const bool root = path.back() == KOVPathSeparator;
    for (const auto& entry : kept[static_cast<std::size_t>(number)]) {
      const std::string below = root ? path + entry.first : path + KOVPathSeparator + entry.first;
      if (entry.second.folder >= 0) {
        walk(entry.second.folder, below);
      } else {
        File file;
        file.content = std::make_shared<std::string>(data(entry.second.file));
        file.readOnly = entry.second.file.readOnly;
        tree.files_[below] = file;
      }
    }
  };
  for (const auto& top : durable_->tops) walk(top.first, top.second);
  return tree;
}

int MemoryTree::Lock(const char*, std::unique_ptr<KOVFileLock>* lock) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  lock->reset(new NoLock);
  return 0;
}

int MemoryTree::ReadFolder(const char* path, std::vector<KOVFolderEntry>* entries) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  entries->clear();
  if (!lists_) return ENOSYS;
  const std::string folder = KOVMemoryPath(path);
  if (!HasFolder(folder)) return files_.count(folder) ? ENOTDIR : ENOENT;
  const std::string prefix = folder + KOVPathSeparator;
  auto direct = [&](const std::string& key) {
    return key.compare(0, prefix.size(), prefix) == 0 &&
           key.find(KOVPathSeparator, prefix.size()) == std::string::npos;
  };
  for (auto it = files_.lower_bound(prefix);
       it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    if (!direct(it->first)) continue;
    KOVFolderEntry entry;
    entry.name = it->first.substr(prefix.size());
    entry.size = it->second.content->size();
    entry.read_only = it->second.readOnly;
    entries->push_back(entry);
  }
  for (const std::string& key : folders_) {
    if (!direct(key)) continue;
    KOVFolderEntry entry;
    entry.name = key.substr(prefix.size());
    entry.kind = KOVFolderEntry::kFolder;
    entries->push_back(entry);
  }
  return 0;
}

int MemoryTree::SyncFiles(const std::vector<std::string>& paths) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  for (const std::string& path : paths) {
    if (!files_.count(KOVMemoryPath(path.c_str()))) return ENOENT;
  }
  return 0;
}

int MemoryTree::SyncFileSystemsOf(const std::vector<std::string>& folders, std::string* failed) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  for (const std::string& folder : folders) {
    if (!HasFolder(KOVMemoryPath(folder.c_str()))) {
      if (failed) *failed = folder;
      return ENOENT;
    }
  }
  if (!durable_) return 0;
  for (std::size_t number = 0; number < durable_->folders.size(); ++number) {
    durable_->Flush(static_cast<int>(number));
  }
  for (auto& file : files_) {
    if (file.second.synced) *file.second.synced = *file.second.content;
  }
  return 0;
}

int MemoryTree::FreeSpace(const char*, std::uint64_t* bytes) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  *bytes = free_;
  return 0;
}

int MemoryTree::SetReadOnly(const char* path, bool read_only) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  auto it = files_.find(KOVMemoryPath(path));
  if (it == files_.end()) return ENOENT;
  it->second.readOnly = read_only;
  return 0;
}

}  // namespace kovtest
