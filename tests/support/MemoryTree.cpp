/*
 * Keeps a whole file system in a brimcore store and answers the library's file calls from it, most
 * of them by passing the call straight on. Once TrackPowerCuts has run, the store reports its
 * changes to a Durable, which keeps for each folder the flushed entries and the later changes in
 * order. AfterPowerCut reads these records, not the store, and builds a new tree from them: it
 * first settles the entries of each folder, then walks down from the roots and settles the data of
 * each file it reaches.
 */
#include "MemoryTree.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "KOVSystem.h"
#include "MemoryPlatform.h"

namespace fs = std::filesystem;

namespace kovtest {

using brimcore::MemoryData;
using brimcore::MemoryStore;

// Per folder (by number, so that a renamed folder keeps its history): the
// entries as last flushed and the changes made since, in order. It watches
// the store, so it sees each change the store made, as the store made it.
struct MemoryTree::Durable : MemoryStore::Observer {
  // `data` is shared with the store's node, so a flush made after the entry was noted still counts
  // when a cut is worked out. For a folder it stays null, and `folder` leads to the contents.
  struct Entry {
    int folder = -1;  // the folder's number; -1 for a file
    std::shared_ptr<MemoryData> data;
    bool readOnly = false;
    bool fresh = false;  // written since the tracking began: only its flushed part is sure
  };
  // Note fills in `name` for puts and erases; a move within a folder carries both of its names
  // itself.
  struct Change {
    enum Kind { kPut, kErase, kMove } kind;
    std::string name, to;  // to: a move's new name
    Entry entry;           // what a put puts
  };
  struct Folder {
    std::map<std::string, Entry> entries;
    std::vector<Change> changes;
  };

  // Indexed by folder number. Elements are added but not taken out, so a number held in an entry
  // stays valid even after its folder was removed.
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
        // The entry is copied before the erase, which ends the iterator's life, and put back after
        // it, so that a move onto the same name keeps the entry.
        Entry moved = it->second;
        entries->erase(it);
        (*entries)[change.to] = moved;
        break;
      }
    }
  }
  // Folds the pending changes into the flushed entries in the order they were made; after that a
  // cut can no longer undo them.
  void Flush(int number) {
    Folder& folder = folders[static_cast<std::size_t>(number)];
    for (const Change& change : folder.changes) Apply(change, &folder.entries);
    folder.changes.clear();
  }
  // Gives `path` the next free number and an empty record. A folder created again under an old
  // path gets a new number, while entries that hold the old number still lead to the old record.
  // Adding a record may move the others, so no reference into `folders` may be held across this
  // call.
  int Number(const std::string& path) {
    numbers[path] = static_cast<int>(folders.size());
    folders.emplace_back();
    return numbers[path];
  }
  // The number of the folder holding `path` and the entry's name in it;
  // false when that folder is not tracked.
  bool Split(const std::string& path, int* number, std::string* name) const {
    // For "/a/b" the name is "b" and the parent is tried as "/a", then as "/a/"; for "/a" it is
    // tried as "" and then as "/", which finds the root. A path that ends in a separator has no
    // name and gives false.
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
  // Appends to the parent folder's list, whose order is the order in which a cut may keep changes.
  // A change whose parent is not tracked is dropped.
  void Note(const std::string& path, Change change) {
    int number;
    if (!Split(path, &number, &change.name)) return;
    folders[static_cast<std::size_t>(number)].changes.push_back(std::move(change));
  }

  void Wrote(const std::string& path, const MemoryStore::Node& file) override {
    Change put{Change::kPut, {}, {}, {}};
    // The put holds the data object and not its bytes: how much of it was flushed is asked when
    // the cut is worked out.
    put.entry.data = file.data;
    put.entry.readOnly = file.read_only;
    put.entry.fresh = true;
    Note(path, std::move(put));
  }
  void CreatedFolder(const std::string& path) override {
    Change put{Change::kPut, {}, {}, {}};
    // The folder needs its number before the put is noted, since the entry finds its contents by
    // that number alone.
    put.entry.folder = Number(path);
    Note(path, std::move(put));
  }
  // Only the parent's entry is noted as erased. A removed folder's own record stays, because a cut
  // that drops the erase brings the folder back.
  void Removed(const std::string& path) override { Note(path, Change{Change::kErase, {}, {}, {}}); }
  void SyncedAll() override {
    for (std::size_t number = 0; number < folders.size(); ++number) Flush(static_cast<int>(number));
  }
  void SyncedFolder(const std::string& path) override {
    const auto it = numbers.find(path);
    if (it != numbers.end()) Flush(it->second);
  }
  void Moved(const std::string& from, const std::string& to, bool folder) override {
    if (folder) {
      // The folder and every folder below it are known by their new paths.
      const std::string prefix = from + KOVPathSeparator;
      // The new paths are gathered apart, so that the loop cannot meet a path it has just renamed.
      // From "/t/a" to "/t/b", the folder "/t/a/x" becomes "/t/b/x" and keeps its number, and with
      // it its entries and pending changes.
      std::map<std::string, int> renamed;
      for (auto it = numbers.begin(); it != numbers.end();) {
        if (it->first == from || it->first.compare(0, prefix.size(), prefix) == 0) {
          renamed[to + it->first.substr(from.size())] = it->second;
          it = numbers.erase(it);
        } else {
          ++it;
        }
      }
      numbers.insert(renamed.begin(), renamed.end());
    }
    int source, target;
    std::string name, newName;
    if (!Split(from, &source, &name) || !Split(to, &target, &newName)) return;
    if (source == target) {
      folders[static_cast<std::size_t>(source)].changes.push_back(
          Change{Change::kMove, name, newName, {}});
      return;
    }
    // Across folders: both folders are taken as flushed, the move with them.
    Flush(source);
    Flush(target);
    // After the two flushes an entry that was still a pending put is in the source's map, so it
    // can be taken from there and set directly in the target's.
    Entry moved = folders[static_cast<std::size_t>(source)].entries[name];
    folders[static_cast<std::size_t>(source)].entries.erase(name);
    folders[static_cast<std::size_t>(target)].entries[newName] = moved;
  }
};

MemoryTree::MemoryTree() : store_(brimcore::PlatformMemoryRules()) {}

MemoryTree::MemoryTree(const MemoryTree& other)
    : store_(other.store_), lists_(other.lists_), free_(other.free_), slots_(other.slots_) {}

MemoryTree& MemoryTree::operator=(const MemoryTree& other) {
  store_ = other.store_;
  // The records describe the tree that is being replaced, so tracking ends here; TrackPowerCuts
  // must run again before AfterPowerCut is called on this tree.
  durable_.reset();
  lists_ = other.lists_;
  free_ = other.free_;
  slots_ = other.slots_;
  return *this;
}

MemoryTree MemoryTree::FromDisk(const std::string& root) {
  MemoryTree tree;
  const fs::path base = fs::u8path(root);
  std::vector<std::string> above;  // `root` and the folders above it, innermost first
  // Climbs to the root, whose parent is itself, which is what ends the loop for an absolute path.
  // "/tmp/t" gives "/tmp/t", "/tmp" and "/".
  for (fs::path p = base; !p.empty(); p = p.parent_path()) {
    above.push_back(p.u8string());
    if (p == p.parent_path()) break;
  }
  // Outermost first, so that each folder's parent is there before it.
  for (auto it = above.rbegin(); it != above.rend(); ++it) tree.store_.CreateFolder(it->c_str());
  for (const auto& entry : fs::recursive_directory_iterator(base)) {
    const std::string path =
        brimcore::MemoryPath(entry.path().u8string().c_str(), KOVPathSeparator);
    if (entry.is_directory()) {
      // Null data loads a folder, as in AfterPowerCut.
      tree.store_.Load(path, nullptr, false);
    } else if (entry.is_regular_file()) {
      // Binary mode keeps CR LF line ends as they are on disk.
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      tree.store_.Load(path, std::make_shared<MemoryData>(content.str()),
                       (entry.status().permissions() & fs::perms::owner_write) == fs::perms::none);
    }
  }
  return tree;
}

std::vector<std::string> MemoryTree::Snapshot(const std::string& root) const {
  // With the separator at its end the prefix for "/t/win" does not match "/t/win2/x", and what is
  // left of a matching path has no leading separator.
  const std::string prefix =
      brimcore::MemoryPath(root.c_str(), KOVPathSeparator) + KOVPathSeparator;
  std::vector<std::string> files;
  store_.ForEach([&](const std::string& path, const MemoryStore::Node& node) {
    if (node.kind != MemoryStore::kFile || path.compare(0, prefix.size(), prefix) != 0) return;
    std::string relative = path.substr(prefix.size());
    std::replace(relative.begin(), relative.end(), KOVPathSeparator, '/');
    files.push_back(relative + "=" + node.data->Bytes());
  });
  // Sorted, so that two snapshots can be compared whatever order the store visits its files in.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> MemoryTree::ReadOnlyFiles(const std::string& root) const {
  const std::string prefix =
      brimcore::MemoryPath(root.c_str(), KOVPathSeparator) + KOVPathSeparator;
  std::vector<std::string> files;
  store_.ForEach([&](const std::string& path, const MemoryStore::Node& node) {
    if (node.kind != MemoryStore::kFile || !node.read_only) return;
    if (path.compare(0, prefix.size(), prefix) != 0) return;
    std::string relative = path.substr(prefix.size());
    std::replace(relative.begin(), relative.end(), KOVPathSeparator, '/');
    files.push_back(relative);
  });
  std::sort(files.begin(), files.end());
  return files;
}

// A folder of that name gives null, like a missing path.
std::unique_ptr<std::string> MemoryTree::Find(const std::string& path) const {
  MemoryStore::Node node;
  if (!store_.Holds(path, &node) || node.kind != MemoryStore::kFile) return nullptr;
  return std::make_unique<std::string>(node.data->Bytes());
}

int MemoryTree::Access(const char* path, int mode) { return store_.Access(path, mode); }

int MemoryTree::Stat(const char* path, KOVFileInfo* info) { return store_.Stat(path, info); }

int MemoryTree::OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) {
  std::shared_ptr<const MemoryData> data;
  const int error = store_.OpenRead(path, &data, file);
  if (error == 0) *file = std::make_unique<brimcore::MemoryReadFile>(std::move(data));
  return error;
}

int MemoryTree::OpenWrite(const char* path, std::unique_ptr<KOVWriteFile>* file) {
  std::shared_ptr<MemoryData> data;
  const int error = store_.OpenWrite(path, &data);
  // The file object shares the data with the store, so what is written through it shows in the
  // tree. On an error `*file` is not set here.
  if (error == 0) *file = std::make_unique<brimcore::MemoryWriteFile>(std::move(data));
  return error;
}

int MemoryTree::Remove(const char* path) { return store_.Remove(path); }

int MemoryTree::Rename(const char* from, const char* to) { return store_.Rename(from, to); }

int MemoryTree::RenameOver(const char* from, const char* to) { return store_.RenameOver(from, to); }

int MemoryTree::ResetAttributes(const char* path) { return store_.ResetAttributes(path); }

int MemoryTree::CreateFolder(const char* path) { return store_.CreateFolder(path); }

int MemoryTree::SyncFolder(const char* path) { return store_.SyncFolder(path); }

int MemoryTree::Lock(const char*, std::unique_ptr<KOVFileLock>* lock) {
  *lock = std::make_unique<brimcore::MemoryLock>();
  return 0;
}

int MemoryTree::ReadFolder(const char* path, std::vector<KOVFolderEntry>* entries) {
  if (!lists_) {
    entries->clear();
    return ENOSYS;
  }
  return store_.ReadFolder(path, entries);
}

// Works in an order that Split depends on: all folders get numbers, then the roots, and only then
// are entries put, because an entry can be placed only when its parent has a number.
void MemoryTree::TrackPowerCuts() {
  durable_ = std::make_shared<Durable>();
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, MemoryStore::Node>> files;
  store_.ForEach([&](const std::string& path, const MemoryStore::Node& node) {
    if (node.kind == MemoryStore::kFolder) folders.push_back(path);
    if (node.kind == MemoryStore::kFile) files.emplace_back(path, node);
  });
  for (const std::string& folder : folders) durable_->Number(folder);
  // The roots, which the store holds without entries, head the folders.
  for (const std::string& folder : folders) {
    int above;
    std::string name;
    if (durable_->Split(folder, &above, &name)) continue;
    // Cuts the path after its last separator: "/tmp" gives "/". Several folders may share a root,
    // so it is numbered only the first time.
    const std::string root = folder.substr(0, folder.rfind(KOVPathSeparator) + 1);
    if (!durable_->numbers.count(root)) durable_->tops[durable_->Number(root)] = root;
  }
  // Everything there now is on the disk: each entry is put and flushed.
  for (const std::string& folder : folders) {
    int above;
    Durable::Change put{Durable::Change::kPut, {}, {}, {}};
    if (!durable_->Split(folder, &above, &put.name)) continue;
    put.entry.folder = durable_->numbers.at(folder);
    Durable::Apply(put, &durable_->folders[static_cast<std::size_t>(above)].entries);
  }
  for (const auto& file : files) {
    int above;
    Durable::Change put{Durable::Change::kPut, {}, {}, {}};
    if (!durable_->Split(file.first, &above, &put.name)) continue;
    // `fresh` stays false, so the whole content counts as flushed.
    put.entry.data = file.second.data;
    put.entry.readOnly = file.second.read_only;
    Durable::Apply(put, &durable_->folders[static_cast<std::size_t>(above)].entries);
  }
  store_.Watch(durable_.get());
}

// Works on copies and leaves the tracked tree as it is, so many seeds can be tried from one state.
// The draws come in a fixed order, folders by number and then files by the walk; changing that
// order changes the tree a seed stands for.
MemoryTree MemoryTree::AfterPowerCut(unsigned seed) const {
  std::mt19937 random(seed);
  // Each folder: its flushed entries and a first part of its later changes.
  std::vector<std::map<std::string, Durable::Entry>> kept;
  kept.reserve(durable_->folders.size());
  for (const Durable::Folder& folder : durable_->folders) {
    kept.push_back(folder.entries);
    // With three pending changes the remainder by 4 is 0 to 3, so none, some or all of them are
    // applied.
    const std::size_t applied = random() % (folder.changes.size() + 1);
    for (std::size_t i = 0; i < applied; ++i) Durable::Apply(folder.changes[i], &kept.back());
  }
  MemoryTree tree;
  // Each file's data as last flushed, all of it, or a first part between.
  auto data = [&random](const Durable::Entry& file) {
    const std::string all = file.data->Bytes();
    const std::size_t flushed =
        file.fresh ? std::min(file.data->Flushed(), all.size()) : all.size();
    // Nothing can be lost here, so no number is drawn.
    if (flushed == all.size()) return all;
    switch (random() % 3) {
      case 0:
        return all.substr(0, flushed);
      case 1:
        return all;
      default:
        // With 4 of 10 bytes flushed this keeps 4 + (0 to 6), so between 4 and 10 bytes; the
        // flushed part is not cut.
        return all.substr(0, flushed + random() % (all.size() - flushed + 1));
    }
  };
  // Follows folder numbers and not paths, so a renamed folder appears under the name its parent's
  // kept entries give it. A folder that no kept entry names is not reached, and everything below
  // it is left out.
  std::function<void(int, const std::string&)> walk = [&](int number, const std::string& path) {
    const bool root = path.back() == KOVPathSeparator;  // held without an entry
    if (!root) tree.store_.Load(path, nullptr, false);
    for (const auto& entry : kept[static_cast<std::size_t>(number)]) {
      const std::string below = root ? path + entry.first : path + KOVPathSeparator + entry.first;
      if (entry.second.folder >= 0) {
        walk(entry.second.folder, below);
      } else {
        // New data is made for each file, so the resulting tree shares no bytes with the tracked
        // one.
        tree.store_.Load(below, std::make_shared<MemoryData>(data(entry.second)),
                         entry.second.readOnly);
      }
    }
  };
  for (const auto& top : durable_->tops) walk(top.first, top.second);
  return tree;
}

int MemoryTree::SyncFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    KOVFileInfo info;
    if (store_.Stat(path.c_str(), &info) != 0 || !info.exists || info.is_directory) return ENOENT;
  }
  return 0;
}

int MemoryTree::SyncFileSystemsOf(const std::vector<std::string>& folders, std::string* failed) {
  // All folders are checked before anything is flushed: one missing folder leaves every pending
  // change pending.
  for (const std::string& folder : folders) {
    KOVFileInfo info;
    if (store_.Stat(folder.c_str(), &info) != 0 || !info.is_directory) {
      if (failed) *failed = folder;
      return ENOENT;
    }
  }
  store_.SyncAll();
  return 0;
}

int MemoryTree::FreeSpace(const char*, std::uint64_t* bytes) {
  *bytes = free_;
  return 0;
}

int MemoryTree::FreeFileSlots(const char*, std::uint64_t* slots) {
  *slots = slots_;
  return 0;
}

int MemoryTree::SetReadOnly(const char* path, bool read_only) {
  return store_.SetReadOnly(path, read_only);
}

}  // namespace kovtest
