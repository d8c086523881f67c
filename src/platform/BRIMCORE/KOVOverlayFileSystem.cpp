/*
 * Plays file operations in memory over a base file system that it only reads, and records the
 * changes in order. Paths go through KOVMemoryPath, whose result is the key of the node map; Find
 * answers from that map or, where it has no entry, from the base. Calls that change something make
 * their tests first and only then touch the map and call Record, so a refused call leaves no
 * trace. Written bytes live in FileData objects that nodes, open files and the change list share.
 */
#include "KOVOverlayFileSystem.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "KOVSystem.h"

namespace {

// On Windows both '/' and '\\' separate; elsewhere only '/'.
bool IsSeparator(char c) { return c == '/' || c == KOVPathSeparator; }

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Expects a path as KOVMemoryPath gives it. The bare "C:" has to count as well: where the
// separator is a backslash, ParentOk cuts "C:\a" down to "C:".
bool IsRoot(const std::string& p) {
  if (p.size() == 1) return p[0] == KOVPathSeparator;
  const bool drive = p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
  return drive && (p.size() == 2 || (p.size() == 3 && p[2] == KOVPathSeparator));
}

struct FileData {
  std::string bytes;
  std::int64_t modified_ns = 0;
};

// Shares ownership of the bytes, so it can read on after its path is deleted, renamed or written
// anew.
class MemoryReadFile : public KOVReadFile {
 public:
  explicit MemoryReadFile(std::shared_ptr<const FileData> data) : data_(std::move(data)) {}
  long long Read(char* buffer, std::size_t n, int* /*error*/) override {
    const std::string& bytes = data_->bytes;
    if (offset_ >= bytes.size()) return 0;
    // With 10 bytes and the offset at 8, a request for 4 gives 2; the next call gives 0, the end
    // of the file.
    const std::size_t count = std::min(n, bytes.size() - offset_);
    std::memcpy(buffer, bytes.data() + offset_, count);
    offset_ += count;
    return static_cast<long long>(count);
  }

 private:
  std::shared_ptr<const FileData> data_;
  std::size_t offset_ = 0;
};

class MemoryWriteFile : public KOVWriteFile {
 public:
  explicit MemoryWriteFile(std::shared_ptr<FileData> data) : data_(std::move(data)) {}
  int Append(const char* data, std::size_t n) override {
    if (closed_) return EBADF;
    // The bytes go straight into the shared FileData, so Stat, readers and the change list see
    // them before Close.
    data_->bytes.append(data, n);
    data_->modified_ns = NowNs();
    return 0;
  }
  int Sync() override { return closed_ ? EBADF : 0; }
  int Close() override {
    if (closed_) return EBADF;
    closed_ = true;
    return 0;
  }

 private:
  std::shared_ptr<FileData> data_;
  bool closed_ = false;
};

class NoLock : public KOVFileLock {};

}  // namespace

// What the overlay knows of one path. A file is either in memory (`data`) or
// still the base's file under `base_path` (a base file renamed in memory).
struct KOVOverlayFileSystem::State {
  std::mutex mutex;  // holds the rest for a call from any thread
  enum Kind { kMissing, kFile, kFolder };
  // A kFile node without `data` comes from Find, which makes one only from a base's answer.
  // Callers therefore use `base` for such a node without a null test.
  struct Node {
    Kind kind = kMissing;  // kMissing: deleted in memory, hides the base
    std::shared_ptr<FileData> data;
    std::string base_path;
  };

  KOVFileSystem* base = nullptr;
  std::unordered_map<std::string, Node> nodes;
  std::vector<Change> changes;
  std::vector<std::shared_ptr<const FileData>> written;  // beside `changes`; set for writes

  // What `p` is now, with the base's answer where the overlay has none.
  Node Find(const std::string& p) const {
    const auto it = nodes.find(p);
    if (it != nodes.end()) return it->second;
    Node node;
    if (IsRoot(p)) {
      node.kind = kFolder;
    } else if (base != nullptr) {
      KOVFileInfo info;
      // A Stat that fails counts as kMissing too.
      if (base->Stat(p.c_str(), &info) == 0 && info.exists) {
        node.kind = info.is_directory ? kFolder : kFile;
        node.base_path = p;
      }
    }
    return node;
  }

  // 0 when the folder that would hold `p` exists.
  int ParentOk(const std::string& p) const {
    const std::size_t pos = p.rfind(KOVPathSeparator);
    if (pos == std::string::npos) return 0;  // the current folder
    // For "/a" the parent is "/" itself, not the empty text that a cut at position 0 would leave.
    const std::string parent = pos == 0 ? p.substr(0, 1) : p.substr(0, pos);
    const Kind kind = Find(parent).kind;
    return kind == kFolder ? 0 : kind == kFile ? ENOTDIR : ENOENT;
  }

  void Record(Change::Kind kind, const std::string& path, const std::string& to = {},
              std::shared_ptr<const FileData> data = nullptr) {
    // Both lists grow by one entry per call, so that index i means the same change in each. The 0
    // is the byte count, which Changes fills in.
    changes.push_back(Change{kind, path, to, 0});
    written.push_back(std::move(data));
  }
};

KOVOverlayFileSystem::KOVOverlayFileSystem(KOVFileSystem* base)
    : state_(std::make_shared<State>()) {
  // Kept as a plain pointer that nothing here deletes, so the base must outlive the overlay. With
  // null the overlay starts out with no more than the roots.
  state_->base = base;
}

KOVOverlayFileSystem::~KOVOverlayFileSystem() = default;

// Answers 0 or -1, not an errno value. `mode` counts only where the base is asked; files and
// folders in memory grant every mode.
int KOVOverlayFileSystem::Access(const char* path, int mode) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  const std::string p = KOVMemoryPath(path);
  if (p.empty()) return -1;
  const auto it = state_->nodes.find(p);
  if (it == state_->nodes.end()) {
    if (IsRoot(p)) return 0;
    return state_->base != nullptr ? state_->base->Access(p.c_str(), mode) : -1;
  }
  const State::Node& node = it->second;
  if (node.kind == State::kMissing) return -1;
  if (node.kind == State::kFile && !node.data) {
    return state_->base->Access(node.base_path.c_str(), mode);
  }
  return 0;
}

// A path that does not exist is no error: the answer is 0 with `exists` left unset. EINVAL is for
// a null or empty path.
int KOVOverlayFileSystem::Stat(const char* path, KOVFileInfo* info) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  *info = KOVFileInfo();
  const std::string p = KOVMemoryPath(path);
  if (p.empty()) return EINVAL;
  const auto it = state_->nodes.find(p);
  if (it == state_->nodes.end()) {
    if (IsRoot(p)) {
      info->exists = info->is_directory = true;
      return 0;
    }
    return state_->base != nullptr ? state_->base->Stat(p.c_str(), info) : 0;
  }
  const State::Node& node = it->second;
  switch (node.kind) {
    case State::kMissing:
      return 0;
    case State::kFolder:
      info->exists = info->is_directory = true;
      return 0;
    case State::kFile:
      // A renamed base file is still stored under its old path, so that is the one to ask for.
      if (!node.data) return state_->base->Stat(node.base_path.c_str(), info);
      info->exists = true;
      info->size = node.data->bytes.size();
      info->modified_ns = node.data->modified_ns;
      return 0;
  }
  return 0;
}

int KOVOverlayFileSystem::OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  const std::string p = KOVMemoryPath(path);
  if (p.empty()) return ENOENT;
  const State::Node node = state_->Find(p);
  if (node.kind == State::kMissing) return ENOENT;
  if (node.kind == State::kFolder) return EISDIR;
  if (!node.data) return state_->base->OpenRead(node.base_path.c_str(), file);
  *file = std::make_unique<MemoryReadFile>(node.data);
  return 0;
}

int KOVOverlayFileSystem::OpenWrite(const char* path, std::unique_ptr<KOVWriteFile>* file) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  const std::string p = KOVMemoryPath(path);
  if (p.empty()) return ENOENT;
  if (state_->Find(p).kind == State::kFolder) return EISDIR;
  if (const int error = state_->ParentOk(p)) return error;
  // A fresh object rather than a cleared one: readers of the earlier contents keep them, and an
  // earlier write in the change list keeps its own size.
  auto data = std::make_shared<FileData>();
  data->modified_ns = NowNs();
  State::Node& node = state_->nodes[p];
  node.kind = State::kFile;
  node.data = data;
  node.base_path.clear();
  // Recorded while still empty; sharing `data` lets the list tell the size reached by later
  // appends.
  state_->Record(Change::kWrite, p, {}, data);
  *file = std::make_unique<MemoryWriteFile>(data);
  return 0;
}

int KOVOverlayFileSystem::Remove(const char* path) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  const std::string p = KOVMemoryPath(path);
  const State::Kind kind = p.empty() ? State::kMissing : state_->Find(p).kind;
  if (kind == State::kMissing) return ENOENT;
  if (kind == State::kFolder) return EISDIR;
  // The node is replaced and not erased. Without an entry, Find would ask the base again and its
  // file would reappear.
  state_->nodes[p] = State::Node();
  state_->Record(Change::kDelete, p);
  return 0;
}

int KOVOverlayFileSystem::Rename(const char* from, const char* to) {
  // Over an existing file this gives EEXIST where the separator is a backslash, and replaces it
  // elsewhere.
  return Move(from, to, KOVRenameReplaces());
}

int KOVOverlayFileSystem::RenameOver(const char* from, const char* to) {
  return Move(from, to, true);
}

int KOVOverlayFileSystem::Move(const char* from, const char* to, bool replace) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  const std::string source = KOVMemoryPath(from);
  const std::string target = KOVMemoryPath(to);
  if (source.empty() || target.empty()) return ENOENT;
  // A copy, since the inserts into `nodes` below could otherwise change the node while it is being
  // moved.
  const State::Node node = state_->Find(source);
  if (node.kind == State::kMissing) return ENOENT;
  // Nodes are keyed by full path, so moving a folder would mean a new key for everything below it;
  // only files are moved.
  if (node.kind == State::kFolder) return ENOTSUP;
  // Must come before the steps below: with equal names, the existence test could give EEXIST, and
  // marking the source as missing would delete the file.
  if (source == target) return 0;
  const State::Kind existing = state_->Find(target).kind;
  if (existing == State::kFolder) return EISDIR;
  if (existing == State::kFile && !replace) return EEXIST;
  if (const int error = state_->ParentOk(target)) return error;
  // The node takes `data` or `base_path` along unchanged. If base file "a" becomes "b" and then
  // "c", node "c" still reads from "a".
  state_->nodes[target] = node;
  state_->nodes[source] = State::Node();
  state_->Record(Change::kRename, source, target);
  return 0;
}

int KOVOverlayFileSystem::ResetAttributes(const char* path) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  const std::string p = KOVMemoryPath(path);
  if (p.empty() || state_->Find(p).kind == State::kMissing) return ENOENT;
  // Nothing but the record changes; files and folders are both accepted.
  state_->Record(Change::kResetAttributes, p);
  return 0;
}

int KOVOverlayFileSystem::CreateFolder(const char* path) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  const std::string p = KOVMemoryPath(path);
  if (p.empty()) return ENOENT;
  const State::Kind kind = state_->Find(p).kind;
  // A folder that is already there is a success and adds no change.
  if (kind == State::kFolder) return 0;
  if (kind == State::kFile) return EEXIST;
  if (const int error = state_->ParentOk(p)) return error;
  State::Node& node = state_->nodes[p];
  node = State::Node();
  node.kind = State::kFolder;
  state_->Record(Change::kCreateFolder, p);
  return 0;
}

// There is nothing to flush, so this only checks that the path is a folder.
int KOVOverlayFileSystem::SyncFolder(const char* path) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  const std::string p = KOVMemoryPath(path);
  const State::Kind kind = p.empty() ? State::kMissing : state_->Find(p).kind;
  return kind == State::kFolder ? 0 : kind == State::kFile ? ENOTDIR : ENOENT;
}

// Succeeds for any path and holds nothing: a second call gets its lock as well.
int KOVOverlayFileSystem::Lock(const char* /*path*/, std::unique_ptr<KOVFileLock>* lock) {
  *lock = std::make_unique<NoLock>();
  return 0;
}

namespace {

// The folder part and the name of a normalized path ("" and the path itself
// for a name without a folder).
std::pair<std::string, std::string> SplitPath(const std::string& p) {
  const std::size_t pos = p.rfind(KOVPathSeparator);
  // KOVMemoryPath writes the current folder as ".", so a bare name has to give "." for ReadFolder
  // to match it.
  if (pos == std::string::npos) return {".", p};
  return {pos == 0 ? p.substr(0, 1) : p.substr(0, pos), p.substr(pos + 1)};
}

// The base's entry for the file `path`, as its folder's listing gives it.
KOVFolderEntry BaseEntry(KOVFileSystem* base, const std::string& path) {
  // The listing is preferred to Stat because it gives the whole entry, while Stat is used for the
  // size alone.
  const std::pair<std::string, std::string> split = SplitPath(path);
  std::vector<KOVFolderEntry> entries;
  if (KOVReadFolder(base, split.first.c_str(), &entries) == 0) {
    for (KOVFolderEntry& entry : entries) {
      if (entry.name == split.second) return entry;
    }
  }
  KOVFolderEntry entry;  // the listing fails: what Stat tells
  KOVFileInfo info;
  if (base->Stat(path.c_str(), &info) == 0) entry.size = info.size;
  return entry;
}

}  // namespace

int KOVOverlayFileSystem::ReadFolder(const char* path, std::vector<KOVFolderEntry>* entries) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  entries->clear();
  const std::string p = KOVMemoryPath(path);
  if (p.empty()) return ENOENT;
  const State::Node folder = state_->Find(p);
  if (folder.kind == State::kMissing) return ENOENT;
  if (folder.kind == State::kFile) return ENOTDIR;
  std::unordered_map<std::string, KOVFolderEntry> found;
  if (state_->base != nullptr) {
    std::vector<KOVFolderEntry> base_entries;
    const int error = KOVReadFolder(state_->base, p.c_str(), &base_entries);
    // A folder made in memory has no listing in the base, or one to add to.
    if (error != 0 && error != ENOENT && state_->nodes.count(p) == 0) return error;
    for (KOVFolderEntry& entry : base_entries) found[entry.name] = std::move(entry);
  }
  // Laid over the base's listing, so this has to come second. If the base lists a and b, a was
  // deleted and c written, then a is erased, c is added, and b and c remain.
  for (const auto& item : state_->nodes) {
    const std::pair<std::string, std::string> split = SplitPath(item.first);
    // Only direct children count. An empty name is a root's own node, which is no entry of itself.
    if (split.first != p || split.second.empty()) continue;
    const State::Node& node = item.second;
    if (node.kind == State::kMissing) {
      found.erase(split.second);
      continue;
    }
    KOVFolderEntry entry;
    if (node.kind == State::kFolder) {
      entry.kind = KOVFolderEntry::kFolder;
    } else if (node.data) {
      entry.size = node.data->bytes.size();
    } else {
      entry = BaseEntry(state_->base, node.base_path);
    }
    // Set last, because BaseEntry brings the name the file has in the base, not the one it was
    // renamed to.
    entry.name = split.second;
    found[split.second] = std::move(entry);
  }
  // The order is that of the hash map, so callers can't rely on it.
  for (auto& item : found) entries->push_back(std::move(item.second));
  return 0;
}

std::vector<KOVOverlayFileSystem::Change> KOVOverlayFileSystem::Changes() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  std::vector<Change> changes = state_->changes;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // Sizes are taken at the time of the call. A write whose file was deleted later still has its
    // size, since `written` keeps the data alive.
    if (state_->written[i]) changes[i].bytes = state_->written[i]->bytes.size();
  }
  return changes;
}

std::vector<std::string> KOVOverlayFileSystem::DescribeChanges() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  std::vector<std::string> lines;
  // An upper limit only: kResetAttributes changes give no line, so a line's index need not be its
  // change's index.
  lines.reserve(state_->changes.size());
  for (std::size_t i = 0; i < state_->changes.size(); ++i) {
    const Change& change = state_->changes[i];
    switch (change.kind) {
      case Change::kWrite: {
        const std::size_t bytes = state_->written[i]->bytes.size();
        lines.push_back("write " + change.path + " (" + std::to_string(bytes) +
                        (bytes == 1 ? " byte)" : " bytes)"));
        break;
      }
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

// Windows is the one platform whose separator is the backslash.
bool KOVRenameReplaces() { return KOVPathSeparator != '\\'; }

// Only null or "" gives an empty result, which callers take as no path. Where '/' is the
// separator, "a//./b/" becomes "a/b". A ".." stays a step like any other, so "a/../b" and "b" are
// different keys.
std::string KOVMemoryPath(const char* path) {
  std::string out;
  if (path == nullptr || *path == '\0') return out;
  const char* p = path;
  while (IsSeparator(*p)) ++p;
  if (p != path) out.push_back(KOVPathSeparator);
  // On Windows two leading separators begin a network path and must stay; elsewhere a run of them
  // shrinks to one.
  if (p - path >= 2 && KOVPathSeparator == '\\') out.push_back(KOVPathSeparator);
  while (*p != '\0') {
    const char* end = p;
    while (*end != '\0' && !IsSeparator(*end)) ++end;
    const std::string step(p, end);
    if (step != ".") {
      // After a leading separator none is added, so "/a" does not turn into "//a".
      if (!out.empty() && out.back() != KOVPathSeparator) out.push_back(KOVPathSeparator);
      out += step;
    }
    p = end;
    while (IsSeparator(*p)) ++p;
  }
  // "C:\" is the drive's root, "C:" its current folder.
  const std::size_t length = std::strlen(path);
  // The loop drops trailing separators, so "C:\" has become "C:" by now; the last character of the
  // input tells the two apart.
  if (out.size() == 2 && out[1] == ':' && IsSeparator(path[length - 1])) {
    out.push_back(KOVPathSeparator);
  }
  // Paths such as "./" have no step left, yet they name the current folder and must not look like
  // an empty path.
  return out.empty() ? "." : out;
}

// Needs no lock, as the pointer is set in the constructor and not changed afterwards.
KOVFileSystem* KOVOverlayFileSystem::base() const { return state_->base; }
