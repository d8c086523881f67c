#include "MemoryTree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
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
  explicit Writer(std::shared_ptr<std::string> content) : content_(std::move(content)) {}
  int Append(const char* data, std::size_t n) override {
    if (!content_) return EBADF;
    content_->append(data, n);
    return 0;
  }
  int Sync() override { return content_ ? 0 : EBADF; }
  int Close() override {
    content_.reset();
    return 0;
  }

 private:
  std::shared_ptr<std::string> content_;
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
  auto it = files_.find(KOVMemoryPath(path.c_str()));
  return it == files_.end() ? nullptr : it->second.content.get();
}

int MemoryTree::Access(const char* path, int mode) {
  const std::string name = KOVMemoryPath(path);
  auto it = files_.find(name);
  if (it == files_.end()) return HasFolder(name) ? 0 : -1;
  return (mode & 2) && it->second.readOnly ? -1 : 0;
}

int MemoryTree::Stat(const char* path, KOVFileInfo* info) {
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
  const std::string name = KOVMemoryPath(path);
  auto it = files_.find(name);
  if (it == files_.end()) return HasFolder(name) ? EISDIR : ENOENT;
  file->reset(new Reader(*it->second.content));
  return 0;
}

int MemoryTree::OpenWrite(const char* path, std::unique_ptr<KOVWriteFile>* file) {
  const std::string name = KOVMemoryPath(path);
  if (HasFolder(name)) return EISDIR;
  const std::size_t cut = name.rfind(KOVPathSeparator);
  if (cut == std::string::npos || !HasFolder(name.substr(0, cut))) return ENOENT;
  auto it = files_.find(name);
  if (it != files_.end() && it->second.readOnly && OnWindows()) return EACCES;
  File created;
  created.content = std::make_shared<std::string>();
  files_[name] = created;
  file->reset(new Writer(created.content));
  return 0;
}

int MemoryTree::Remove(const char* path) {
  const std::string name = KOVMemoryPath(path);
  auto it = files_.find(name);
  if (it == files_.end()) return HasFolder(name) ? (OnWindows() ? EACCES : EISDIR) : ENOENT;
  if (it->second.readOnly && OnWindows()) return EACCES;
  files_.erase(it);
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
    return 0;
  }
  File file = it->second;
  files_.erase(it);
  files_[target] = file;
  return 0;
}

int MemoryTree::Rename(const char* from, const char* to) {
  return Move(from, to, KOVRenameReplaces());
}

int MemoryTree::RenameOver(const char* from, const char* to) { return Move(from, to, true); }

int MemoryTree::ResetAttributes(const char* path) {
  auto it = files_.find(KOVMemoryPath(path));
  if (it == files_.end()) return HasFolder(KOVMemoryPath(path)) ? 0 : ENOENT;
  it->second.readOnly = false;
  return 0;
}

int MemoryTree::CreateFolder(const char* path) {
  const std::string name = KOVMemoryPath(path);
  if (files_.count(name)) return EEXIST;
  const std::size_t cut = name.rfind(KOVPathSeparator);
  if (cut != std::string::npos && cut > 0 && !HasFolder(name.substr(0, cut))) return ENOENT;
  folders_.insert(name);
  return 0;
}

int MemoryTree::SyncFolder(const char* path) { return HasFolder(KOVMemoryPath(path)) ? 0 : ENOENT; }

int MemoryTree::Lock(const char*, std::unique_ptr<KOVFileLock>* lock) {
  lock->reset(new NoLock);
  return 0;
}

int MemoryTree::ReadFolder(const char* path, std::vector<KOVFolderEntry>* entries) {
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
  for (const std::string& path : paths) {
    if (!files_.count(KOVMemoryPath(path.c_str()))) return ENOENT;
  }
  return 0;
}

int MemoryTree::FreeSpace(const char*, std::uint64_t* bytes) {
  *bytes = free_;
  return 0;
}

int MemoryTree::SetReadOnly(const char* path, bool read_only) {
  auto it = files_.find(KOVMemoryPath(path));
  if (it == files_.end()) return ENOENT;
  it->second.readOnly = read_only;
  return 0;
}

}  // namespace kovtest
