/*
 * Keeps a tree of files and folders in a sorted map from path to node, optionally laid over a
 * lower file system that it only reads. A call turns its path into a key with MemoryPath, takes
 * the store's mutex and looks the key up; a node in the map wins over the lower. Changing calls
 * test kinds, parent and protection, then ask the guard, then alter the map and last tell the
 * observer, so a refusal leaves the tree as it was. File bytes sit in shared MemoryData with a
 * mutex of their own, so open files outlast their nodes.
 */
#include "MemoryStore.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <utility>

// This file calls no function of BRIMCORE (the lower's are virtual calls):
// it is built into BRIMCORE and into the tests' support alike, each with its
// own copy, and no object of one crosses to the other.

namespace brimcore {
namespace {

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A drive counts with or without its separator: "C:" and "C:\" are roots, "C:\a" is not. The short
// form matters because Parent("C:\a") is "C:", which ParentOk must find to be a folder.
bool IsRoot(const std::string& p, char separator) {
  if (p.size() == 1) return p[0] == separator;
  const bool drive = p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
  return drive && (p.size() == 2 || (p.size() == 3 && p[2] == separator));
}

// The folder that holds `p` ("." for a name without a folder).
std::string Parent(const std::string& p, char separator) {
  const std::size_t pos = p.rfind(separator);
  if (pos == std::string::npos) return ".";
  return pos == 0 ? p.substr(0, 1) : p.substr(0, pos);
}

// 0 for a folder; what a call that needs one answers for anything else.
int FolderError(MemoryStore::Kind kind) {
  return kind == MemoryStore::kFolder ? 0 : kind == MemoryStore::kFile ? ENOTDIR : ENOENT;
}

// 0 for a file; what a call that needs one answers for anything else.
int FileError(MemoryStore::Kind kind) {
  return kind == MemoryStore::kFile ? 0 : kind == MemoryStore::kFolder ? EISDIR : ENOENT;
}

// The lower's entry for the file `path`, as its folder's listing gives it.
KOVFolderEntry LowerEntry(KOVFileSystem* lower, MemoryStore::FolderReading read,
                          const std::string& path, char separator) {
  // Finding one name reads the whole parent folder, so each call costs a listing of the lower.
  const std::size_t pos = path.rfind(separator);
  const std::string name = pos == std::string::npos ? path : path.substr(pos + 1);
  std::vector<KOVFolderEntry> entries;
  if (read != nullptr && read(lower, Parent(path, separator).c_str(), &entries) == 0) {
    for (KOVFolderEntry& entry : entries) {
      if (entry.name == name) return entry;
    }
  }
  KOVFolderEntry entry;  // the listing fails: what Stat tells
  KOVFileInfo info;
  if (lower->Stat(path.c_str(), &info) == 0) entry.size = info.size;
  return entry;
}

}  // namespace

// Gives the one spelling used as a map key: "/a//./b/" becomes "/a/b" and "./" becomes ".". Null
// or "" gives "", which callers answer with an error before any lookup. With a backslash as
// separator, two or more leading separators become exactly two; otherwise they become one.
std::string MemoryPath(const char* path, char separator) {
  std::string out;
  if (path == nullptr || *path == '\0') return out;
  const auto is_separator = [separator](char c) { return c == '/' || c == separator; };
  const char* p = path;
  while (is_separator(*p)) ++p;
  if (p != path) out.push_back(separator);
  if (p - path >= 2 && separator == '\\') out.push_back(separator);
  while (*p != '\0') {
    const char* end = p;
    while (*end != '\0' && !is_separator(*end)) ++end;
    const std::string step(p, end);
    if (step != ".") {
      if (!out.empty() && out.back() != separator) out.push_back(separator);
      out += step;
    }
    p = end;
    while (is_separator(*p)) ++p;
  }
  // "C:\" is the drive's root, "C:" its current folder.
  const std::size_t length = std::strlen(path);
  // The loop has dropped the trailing separator, so it is put back here for a bare drive only;
  // "C:\a\" stays "C:\a".
  if (out.size() == 2 && out[1] == ':' && is_separator(path[length - 1])) {
    out.push_back(separator);
  }
  return out.empty() ? "." : out;
}

MemoryData::MemoryData() : modified_ns_(NowNs()) {}

// Bytes given at construction count as flushed. Members are initialised in the order of their
// declaration, so bytes_ has to be declared before flushed_ for its size to be right here.
MemoryData::MemoryData(std::string bytes)
    : bytes_(std::move(bytes)), modified_ns_(NowNs()), flushed_(bytes_.size()) {}

std::size_t MemoryData::Size() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return bytes_.size();
}

std::int64_t MemoryData::ModifiedNs() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return modified_ns_;
}

// Returns 0 at or past the end, which is not final: a later call with the same offset gets
// whatever was appended meanwhile. The copy is made under the mutex because an append may move the
// buffer.
std::size_t MemoryData::Read(std::size_t offset, char* buffer, std::size_t n) const {
  std::lock_guard<std::mutex> hold(mutex_);
  if (offset >= bytes_.size()) return 0;
  const std::size_t count = std::min(n, bytes_.size() - offset);
  std::memcpy(buffer, bytes_.data() + offset, count);
  return count;
}

void MemoryData::Append(const char* data, std::size_t n) {
  std::lock_guard<std::mutex> hold(mutex_);
  bytes_.append(data, n);
  modified_ns_ = NowNs();
}

// Stores a length, not a state: after 10 bytes, a flush and 5 more bytes, Flushed() is 10 while
// Size() is 15.
void MemoryData::MarkFlushed() {
  std::lock_guard<std::mutex> hold(mutex_);
  flushed_ = bytes_.size();
}

std::size_t MemoryData::Flushed() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return flushed_;
}

std::string MemoryData::Bytes() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return bytes_;
}

MemoryStore::MemoryStore(const MemoryRules& rules, KOVFileSystem* lower, FolderReading read_lower)
    : rules_(rules), lower_(lower), read_lower_(read_lower) {}

// Copies the map but not the bytes: both stores share each file's MemoryData, so an append through
// an open writer shows in both until one of them replaces the file.
MemoryStore::MemoryStore(const MemoryStore& other)
    : rules_(other.rules_), lower_(other.lower_), read_lower_(other.read_lower_) {
  std::lock_guard<std::mutex> hold(other.mutex_);
  nodes_ = other.nodes_;
}

// The two mutexes are held one after the other, not together, so two stores assigned to each other
// from two threads cannot deadlock. The observer and guard of the target are dropped, not taken
// from the other store.
MemoryStore& MemoryStore::operator=(const MemoryStore& other) {
  if (this == &other) return *this;
  std::map<std::string, Node> nodes;
  {
    std::lock_guard<std::mutex> hold(other.mutex_);
    nodes = other.nodes_;
  }
  std::lock_guard<std::mutex> hold(mutex_);
  rules_ = other.rules_;
  lower_ = other.lower_;
  read_lower_ = other.read_lower_;
  observer_ = nullptr;
  guard_ = nullptr;
  nodes_ = std::move(nodes);
  return *this;
}

// Looks in the map, then at the roots, then in the lower, and returns a copy. A node marked
// missing in the map ends the search, which is how a deletion hides a lower file. The caller holds
// mutex_. A caller that will test Protected must pass flag as true, or an untouched lower file
// comes back as not read-only.
MemoryStore::Node MemoryStore::Find(const std::string& p, bool flag) const {
  const auto it = nodes_.find(p);
  if (it != nodes_.end()) return it->second;
  Node node;
  if (IsRoot(p, rules_.separator)) {
    node.kind = kFolder;
  } else if (lower_ != nullptr) {
    KOVFileInfo info;
    if (lower_->Stat(p.c_str(), &info) == 0 && info.exists) {
      node.kind = info.is_directory ? kFolder : kFile;
      node.lower_path = p;
      // The flag is asked for only where it protects the file.
      node.read_only = flag && node.kind == kFile && rules_.read_only_protects &&
                       lower_->Access(p.c_str(), 2) != 0;
    }
  }
  return node;
}

// ENOENT when the parent is missing, ENOTDIR when it is a file; parents are not created on the
// way.
int MemoryStore::ParentOk(const std::string& p) const {
  if (p.find(rules_.separator) == std::string::npos) return 0;  // the current folder
  return FolderError(Find(Parent(p, rules_.separator)).kind);
}

bool MemoryStore::Protected(const Node& file) const {
  return rules_.read_only_protects && file.kind == kFile && file.read_only;
}

void MemoryStore::Forget(const std::string& p) {
  // Over a lower, a deletion must hide the lower's file.
  if (lower_ != nullptr) {
    nodes_[p] = Node();
  } else {
    nodes_.erase(p);
  }
}

int MemoryStore::GuardNewEntry(const std::string& p) const {
  if (guard_ == nullptr || lower_ == nullptr) return 0;
  const std::string folder = Parent(p, rules_.separator);
  // A folder made in memory is the caller's own: nothing stands in the way.
  return nodes_.count(folder) != 0 ? 0 : guard_->AddEntry(folder);
}

// Asks whether the lower would let this file leave its place. If "/a/f" was renamed to "/b/f" in
// memory, its node keeps lower_path "/a/f": removing it asks about "/a/f" first and then about a
// change in "/b".
int MemoryStore::GuardTaken(const std::string& p, const Node& taken) const {
  if (guard_ == nullptr || taken.kind != kFile || taken.data) return 0;  // a file in memory
  if (const int error = guard_->TakeFile(taken.lower_path)) return error;
  // A lower file renamed in memory away from its folder: the one it is in
  // now must be changeable too.
  const bool moved = Parent(p, rules_.separator) != Parent(taken.lower_path, rules_.separator);
  return moved ? GuardNewEntry(p) : 0;
}

// Answers 0 or -1, not an errno value. A path without a node goes to the lower with its mode
// unchanged.
int MemoryStore::Access(const char* path, int mode) const {
  const std::string p = MemoryPath(path, rules_.separator);
  if (p.empty()) return -1;
  std::lock_guard<std::mutex> hold(mutex_);
  const auto it = nodes_.find(p);
  if (it == nodes_.end()) {
    if (IsRoot(p, rules_.separator)) return 0;
    return lower_ != nullptr ? lower_->Access(p.c_str(), mode) : -1;
  }
  const Node& node = it->second;
  if (node.kind == kMissing) return -1;
  if (node.kind == kFile && !node.data) {
    // Where the flag protects, the store's (reset, perhaps) stands for the lower's.
    if (rules_.read_only_protects && (mode & 2)) {
      if (node.read_only) return -1;
      // The write bit is settled by the store's flag, so only the rest is asked of the lower: mode
      // 6 becomes 4, and mode 2 becomes 0, a plain test of existence.
      mode &= ~2;
    }
    return lower_->Access(node.lower_path.c_str(), mode);
  }
  return (mode & 2) && node.read_only ? -1 : 0;
}

// A missing path is no error: the result is 0 with info->exists false, so callers must look at
// both. An empty path gives EINVAL.
int MemoryStore::Stat(const char* path, KOVFileInfo* info) const {
  *info = KOVFileInfo();
  const std::string p = MemoryPath(path, rules_.separator);
  if (p.empty()) return EINVAL;
  std::lock_guard<std::mutex> hold(mutex_);
  const auto it = nodes_.find(p);
  if (it == nodes_.end()) {
    if (IsRoot(p, rules_.separator)) {
      info->exists = info->is_directory = true;
      return 0;
    }
    return lower_ != nullptr ? lower_->Stat(p.c_str(), info) : 0;
  }
  const Node& node = it->second;
  switch (node.kind) {
    case kMissing:
      return 0;
    case kFolder:
      info->exists = info->is_directory = true;
      return 0;
    case kFile:
      if (!node.data) return lower_->Stat(node.lower_path.c_str(), info);
      info->exists = true;
      info->size = node.data->Size();
      info->modified_ns = node.data->ModifiedNs();
      return 0;
  }
  return 0;
}

// On success one of the two outputs is used: data for a file held in memory, lower_file for one
// still in the lower, which is opened under its lower_path.
int MemoryStore::OpenRead(const char* path, std::shared_ptr<const MemoryData>* data,
                          std::unique_ptr<KOVReadFile>* lower_file) const {
  const std::string p = MemoryPath(path, rules_.separator);
  if (p.empty()) return ENOENT;
  std::lock_guard<std::mutex> hold(mutex_);
  const Node node = Find(p);
  if (const int error = FileError(node.kind)) return error;
  if (!node.data) return lower_->OpenRead(node.lower_path.c_str(), lower_file);
  *data = node.data;
  return 0;
}

int MemoryStore::OpenWrite(const char* path, std::shared_ptr<MemoryData>* data) {
  const std::string p = MemoryPath(path, rules_.separator);
  if (p.empty()) return ENOENT;
  std::lock_guard<std::mutex> hold(mutex_);
  const Node existing = Find(p, true);
  if (existing.kind == kFolder) return EISDIR;
  if (const int error = ParentOk(p)) return error;
  if (Protected(existing)) return EACCES;
  if (guard_ != nullptr) {
    // Folders were turned away above, so "not a file" means a new name, and its folder must accept
    // an entry. A file already in memory needs no leave; a lower file is asked about under its
    // lower_path.
    const int error = existing.kind != kFile ? GuardNewEntry(p)
                      : existing.data        ? 0
                                             : guard_->WriteFile(existing.lower_path);
    if (error) return error;
  }
  Node& node = nodes_[p];
  // A rewritten file starts afresh with new, empty data and no lower_path. Readers that hold the
  // old MemoryData are not disturbed.
  node = Node();
  node.kind = kFile;
  node.data = std::make_shared<MemoryData>();
  *data = node.data;
  if (observer_) observer_->Wrote(p, node);
  return 0;
}

int MemoryStore::Remove(const char* path) {
  const std::string p = MemoryPath(path, rules_.separator);
  if (p.empty()) return ENOENT;
  std::lock_guard<std::mutex> hold(mutex_);
  const Node node = Find(p, true);
  if (const int error = FileError(node.kind)) return error;
  if (Protected(node)) return EACCES;
  if (const int error = GuardTaken(p, node)) return error;
  Forget(p);
  if (observer_) observer_->Removed(p);
  return 0;
}

int MemoryStore::Rename(const char* from, const char* to) {
  return Move(from, to, rules_.rename_replaces);
}

int MemoryStore::RenameOver(const char* from, const char* to) { return Move(from, to, true); }

// The common path of Rename and RenameOver. Every check and all guard questions come before the
// first change to the map, so a failed move leaves both names as they were.
int MemoryStore::Move(const char* from, const char* to, bool replace) {
  const std::string source = MemoryPath(from, rules_.separator);
  const std::string target = MemoryPath(to, rules_.separator);
  if (source.empty() || target.empty()) return ENOENT;
  std::lock_guard<std::mutex> hold(mutex_);
  const Node node = Find(source, true);
  if (node.kind == kMissing) return ENOENT;
  const bool folder = node.kind == kFolder;
  // A folder moves with what lies below it: only one the store holds whole.
  if (folder && nodes_.count(source) == 0) return ENOTSUP;
  // This has to return early: further down, the node would be stored under the target and then
  // forgotten under the same name, which would delete the file.
  if (source == target) return 0;
  const Node existing = Find(target, true);
  if (existing.kind == kFolder) return EISDIR;
  if (existing.kind == kFile) {
    // A folder does not replace a file even when replace is true.
    if (!replace || folder) return EEXIST;
    if (Protected(existing)) return EACCES;
  }
  if (const int error = ParentOk(target)) return error;
  // The separator at the end keeps neighbours apart: moving "/a" to "/a/b" is refused, moving it
  // to "/ab" is not.
  const std::string below = source + rules_.separator;
  if (folder && target.compare(0, below.size(), below) == 0) return EINVAL;  // into itself
  if (const int error = GuardTaken(source, node)) return error;
  if (const int error = existing.kind == kFile ? GuardTaken(target, existing) : 0) return error;
  if (const int error = GuardNewEntry(target)) return error;
  if (folder) {
    // Sorted keys put everything below the folder in one run that starts at lower_bound. The nodes
    // are gathered in a second map first, so the walk cannot meet a key it has just renamed.
    // Moving "/a" to "/b" turns "/a/x/y" into "/b" plus "/x/y".
    std::map<std::string, Node> moved;
    for (auto it = nodes_.lower_bound(below);
         it != nodes_.end() && it->first.compare(0, below.size(), below) == 0;) {
      moved[target + it->first.substr(source.size())] = std::move(it->second);
      it = nodes_.erase(it);
    }
    nodes_.insert(moved.begin(), moved.end());
  }
  // No bytes are copied. A lower file's node keeps its old lower_path, so reads under the new name
  // still go there, while Forget hides the old name.
  nodes_[target] = node;
  Forget(source);
  if (observer_) observer_->Moved(source, target, folder);
  return 0;
}

int MemoryStore::ResetAttributes(const char* path) {
  const std::string p = MemoryPath(path, rules_.separator);
  if (p.empty()) return ENOENT;
  std::lock_guard<std::mutex> hold(mutex_);
  Node node = Find(p, true);
  if (node.kind == kMissing) return ENOENT;
  // The node is stored only when a flag is cleared. For a lower file this leaves a node without
  // data whose cleared flag then stands for the lower's. The observer is told in either case.
  if (node.read_only) {
    node.read_only = false;
    nodes_[p] = node;
  }
  if (observer_) observer_->ResetAttributes(p);
  return 0;
}

// Sets the flag directly, with no guard or observer involved. A folder gets ENOENT like a missing
// name.
int MemoryStore::SetReadOnly(const char* path, bool read_only) {
  const std::string p = MemoryPath(path, rules_.separator);
  if (p.empty()) return ENOENT;
  std::lock_guard<std::mutex> hold(mutex_);
  Node node = Find(p);
  if (node.kind != kFile) return ENOENT;
  node.read_only = read_only;
  nodes_[p] = node;
  return 0;
}

int MemoryStore::CreateFolder(const char* path) {
  const std::string p = MemoryPath(path, rules_.separator);
  if (p.empty()) return ENOENT;
  std::lock_guard<std::mutex> hold(mutex_);
  const Kind kind = Find(p).kind;
  // An existing folder counts as success, but the observer hears nothing since nothing changed.
  if (kind == kFolder) return 0;
  if (kind == kFile) return EEXIST;
  if (const int error = ParentOk(p)) return error;
  if (const int error = GuardNewEntry(p)) return error;
  Node& node = nodes_[p];
  node = Node();
  node.kind = kFolder;
  if (observer_) observer_->CreatedFolder(p);
  return 0;
}

// Only checks that the folder exists and tells the observer; no file's flushed length changes
// here.
int MemoryStore::SyncFolder(const char* path) {
  const std::string p = MemoryPath(path, rules_.separator);
  if (p.empty()) return ENOENT;
  std::lock_guard<std::mutex> hold(mutex_);
  if (const int error = FolderError(Find(p).kind)) return error;
  if (observer_) observer_->SyncedFolder(p);
  return 0;
}

// Without a lower, the entries come in path order. With one, they pass through an unordered map,
// so callers must not rely on their order.
int MemoryStore::ReadFolder(const char* path, std::vector<KOVFolderEntry>* entries) const {
  entries->clear();
  const std::string p = MemoryPath(path, rules_.separator);
  if (p.empty()) return ENOENT;
  std::lock_guard<std::mutex> hold(mutex_);
  if (const int error = FolderError(Find(p).kind)) return error;
  // A root already ends with the separator; a second one would match no key.
  const std::string prefix = p.back() == rules_.separator ? p : p + rules_.separator;
  // What the store holds directly in the folder, in path order.
  std::vector<std::pair<std::string, const Node*>> held;
  for (auto it = nodes_.lower_bound(prefix);
       it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    // A further separator means a deeper entry: for "/a", the key "/a/b/c" is skipped and "/a/b"
    // is kept.
    if (it->first.find(rules_.separator, prefix.size()) != std::string::npos) continue;
    held.emplace_back(it->first.substr(prefix.size()), &it->second);
  }
  const auto entry_of = [this](const std::string& name, const Node& node) {
    KOVFolderEntry entry;
    if (node.kind == kFolder) {
      entry.kind = KOVFolderEntry::kFolder;
    } else if (node.data) {
      entry.size = node.data->Size();
      entry.read_only = node.read_only;
      entry.mode = node.read_only ? 0444 : 0644;  // a file in memory keeps its flag only
    } else {
      entry = LowerEntry(lower_, read_lower_, node.lower_path, rules_.separator);
      if (rules_.read_only_protects) {
        entry.read_only = node.read_only;
        entry.mode = node.read_only ? 0444 : 0644;
      }
    }
    // Set last because LowerEntry returns the name the file has in the lower, which differs after
    // a rename.
    entry.name = name;
    return entry;
  };
  if (lower_ == nullptr) {
    // Forget erases nodes when there is no lower, so held has no deletion marks to leave out here.
    for (const auto& item : held) entries->push_back(entry_of(item.first, *item.second));
    return 0;
  }
  // The lower's entries with the store's changes applied.
  std::unordered_map<std::string, KOVFolderEntry> found;
  std::vector<KOVFolderEntry> lower_entries;
  // Without a reading function the answer is ENOSYS, which is passed on unless the folder itself
  // has a node.
  const int error =
      read_lower_ != nullptr ? read_lower_(lower_, p.c_str(), &lower_entries) : ENOSYS;
  // A folder made in memory has no listing in the lower, or one to add to.
  if (error != 0 && error != ENOENT && nodes_.count(p) == 0) return error;
  for (KOVFolderEntry& entry : lower_entries) found[entry.name] = std::move(entry);
  for (const auto& item : held) {
    if (item.second->kind == kMissing) {
      found.erase(item.first);
    } else {
      found[item.first] = entry_of(item.first, *item.second);
    }
  }
  for (auto& item : found) entries->push_back(std::move(item.second));
  return 0;
}

// Puts a node in place with no check of the parent, guard or observer; null data makes a folder.
// The path is used as the key unchanged, so it must already have the form MemoryPath gives, or
// lookups will miss it.
void MemoryStore::Load(const std::string& path, std::shared_ptr<MemoryData> data, bool read_only) {
  std::lock_guard<std::mutex> hold(mutex_);
  Node& node = nodes_[path];
  node.kind = data ? kFile : kFolder;
  node.data = std::move(data);
  node.lower_path.clear();
  node.read_only = read_only;
}

void MemoryStore::SyncAll() {
  std::lock_guard<std::mutex> hold(mutex_);
  for (const auto& item : nodes_) {
    if (item.second.data) item.second.data->MarkFlushed();
  }
  if (observer_) observer_->SyncedAll();
}

// The mutex is held while visit runs, so visit must not call back into the store. Over a lower,
// the nodes include deletion marks, which have kind kMissing.
void MemoryStore::ForEach(const std::function<void(const std::string&, const Node&)>& visit) const {
  std::lock_guard<std::mutex> hold(mutex_);
  for (const auto& item : nodes_) visit(item.first, item.second);
}

// Tells what the map holds, not what exists: true for a deletion mark as well, false for a lower
// file the store has not touched. On false, *node is left alone.
bool MemoryStore::Holds(const std::string& path, Node* node) const {
  const std::string p = MemoryPath(path.c_str(), rules_.separator);
  std::lock_guard<std::mutex> hold(mutex_);
  const auto it = nodes_.find(p);
  if (it == nodes_.end()) return false;
  *node = it->second;
  return true;
}

}  // namespace brimcore
