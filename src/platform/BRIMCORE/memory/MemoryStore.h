// MemoryStore: the one in-memory file system of the product. The dry run's
// overlay (KOVOverlayFileSystem) is a store over a base it only reads, with
// a change log watching it; the tests' memory tree is a store loaded from
// disk, with the power-cut model watching it. Both therefore name paths and
// apply the platform's rules by the same code.
//
// What the store holds: files (their bytes shared with open files and with
// copies of the store), folders, and, over a lower file system, deletions
// that hide the lower's files and lower files renamed in memory. What it
// does not hold it asks the lower for (null: nothing lies beneath; only the
// roots "/", "C:\" exist until folders are made). The lower is read, never
// written, and must not change while the store is in use.
//
// The rules, the same over a lower and without:
// - Paths are kept as MemoryPath names them.
// - A file is written (OpenWrite creates or truncates; its folder must exist:
//   ENOENT, ENOTDIR below a file; EISDIR over a folder), deleted (Remove; a
//   folder cannot be: EISDIR), renamed (Rename replaces an existing file
//   where the rules say so, else EEXIST; RenameOver always replaces; never
//   over a folder: EISDIR; into a missing folder: ENOENT).
// - A read-only file can be neither deleted, replaced nor written over where
//   the rules protect it (EACCES) until ResetAttributes clears the flag. A
//   lower file's flag is the lower's answer to Access(path, 2).
// - A folder is created below an existing folder (an existing one is no
//   error; a file there is EEXIST). A folder the store holds whole moves
//   with everything below it (never into itself: EINVAL); one of the lower
//   cannot be moved (ENOTSUP).
//   No folder is deleted.
// - Over a lower, a guard may refuse a change that reaches the lower's
//   files or folders, as the lower's own call would.
// Failed calls change nothing and tell the observer nothing.
//
// Error results are errno values, 0 meaning success. The store's operations
// may be called from several threads at once (one mutex over the store, one
// over each file's bytes); the observer is called under the store's mutex
// and must not call the store back. Copyable: a copy shares the bytes of the
// files, never changes them (a write makes new bytes), and has no observer and no guard.
#ifndef BRIMCORE_MEMORY_MEMORYSTORE_H
#define BRIMCORE_MEMORY_MEMORYSTORE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KOVFileSystem.h"

namespace brimcore {

// The platform's rules of an in-memory file system (MemoryPlatform.h gives
// this platform's).
struct MemoryRules {
  char separator = '/';             // '/' separates too where this is '\\'
  bool rename_replaces = true;      // a plain rename replaces an existing file
  bool read_only_protects = false;  // a read-only file cannot be deleted or replaced
};

// The name under which `path` is kept: one separator where there were
// several, `separator` everywhere ('/' separating too where it is '\\'), no
// "." step and no trailing separator except in a root. A leading pair of
// backslashes (a network path) stays, and so do ".." steps: through a
// symbolic link they do not simply cancel the step before. "" for an empty
// path, "." for one of "." steps only.
std::string MemoryPath(const char* path, char separator);

// A file's bytes, shared by the store, its copies and the open files.
class MemoryData {
 public:
  MemoryData();
  explicit MemoryData(std::string bytes);  // flushed as a whole
  std::size_t Size() const;
  std::int64_t ModifiedNs() const;
  // Copies up to `n` bytes from `offset` into `buffer`; the number copied.
  std::size_t Read(std::size_t offset, char* buffer, std::size_t n) const;
  void Append(const char* data, std::size_t n);
  // What Sync made durable: the first Flushed() bytes (the bytes only grow).
  void MarkFlushed();
  std::size_t Flushed() const;
  std::string Bytes() const;

 private:
  mutable std::mutex mutex_;
  std::string bytes_;
  std::int64_t modified_ns_;
  std::size_t flushed_ = 0;
};

class MemoryStore {
 public:
  enum Kind { kMissing, kFile, kFolder };
  // What the store holds at a path.
  struct Node {
    Kind kind = kMissing;              // kMissing: deleted, hides the lower's file
    std::shared_ptr<MemoryData> data;  // a file in memory; null for a lower file
    std::string lower_path;            // a lower file's path in the lower
    bool read_only = false;
  };

  // Told of every change that succeeded, in order (see above).
  class Observer {
   public:
    virtual ~Observer() = default;
    virtual void Wrote(const std::string& /*path*/, const Node& /*file*/) {}
    virtual void Removed(const std::string& /*path*/) {}
    virtual void Moved(const std::string& /*from*/, const std::string& /*to*/, bool /*folder*/) {}
    virtual void CreatedFolder(const std::string& /*path*/) {}
    virtual void ResetAttributes(const std::string& /*path*/) {}
    virtual void SyncedFolder(const std::string& /*path*/) {}
    virtual void SyncedAll() {}
  };

  // Asked before a change reaches what the lower holds, so that a store over
  // a real tree refuses what the lower's own call would refuse: 0, or the
  // errno value to answer instead. Asked under the store's mutex once the
  // store's own rules passed; must not call the store back.
  class Guard {
   public:
    virtual ~Guard() = default;
    // The lower's folder `folder` gains an entry (made, or renamed in).
    virtual int AddEntry(const std::string& /*folder*/) { return 0; }
    // The lower's file `file` is deleted, renamed away or replaced.
    virtual int TakeFile(const std::string& /*file*/) { return 0; }
    // The lower's file `file` is truncated and written.
    virtual int WriteFile(const std::string& /*file*/) { return 0; }
  };

  // How a lower file system's folder is read (KOVReadFolder, which the store
  // leaves to its users so that it calls no exported function itself).
  using FolderReading = int (*)(KOVFileSystem*, const char*, std::vector<KOVFolderEntry>*);

  explicit MemoryStore(const MemoryRules& rules, KOVFileSystem* lower = nullptr,
                       FolderReading read_lower = nullptr);
  MemoryStore(const MemoryStore& other);
  MemoryStore& operator=(const MemoryStore& other);

  const MemoryRules& rules() const { return rules_; }
  KOVFileSystem* lower() const { return lower_; }
  // Not owned; null for none. Set before the store is shared.
  void Watch(Observer* observer) { observer_ = observer; }
  // Not owned; null for none (nothing refused). Set before the store is shared.
  void GuardWith(Guard* guard) { guard_ = guard; }

  // As KOVFileSystem's calls of the same names. OpenRead hands out a file in
  // memory as `*data`, a lower file as `*lower_file`; OpenWrite the new
  // file's bytes.
  int Access(const char* path, int mode) const;
  int Stat(const char* path, KOVFileInfo* info) const;
  int OpenRead(const char* path, std::shared_ptr<const MemoryData>* data,
               std::unique_ptr<KOVReadFile>* lower_file) const;
  int OpenWrite(const char* path, std::shared_ptr<MemoryData>* data);
  int Remove(const char* path);
  int Rename(const char* from, const char* to);
  int RenameOver(const char* from, const char* to);
  // Rename when `replace` is the rules' rename_replaces, RenameOver when true.
  int Move(const char* from, const char* to, bool replace);
  int ResetAttributes(const char* path);
  int CreateFolder(const char* path);
  int SyncFolder(const char* path);
  int ReadFolder(const char* path, std::vector<KOVFolderEntry>* entries) const;
  // A flush of the whole file system: every file's bytes so far flushed
  // (MemoryData::Flushed), every folder's entries (the observer's SyncedAll).
  void SyncAll();
  // Sets or clears a file's read-only flag. ENOENT for no file.
  int SetReadOnly(const char* path, bool read_only);

  // Puts a folder (`data` null) or a file as it stands, for loading a tree
  // (from disk, or what a power cut left): no rule is checked and the
  // observer is not told. `path` is named as MemoryPath names it; the folder
  // above it is held already, or is a root.
  void Load(const std::string& path, std::shared_ptr<MemoryData> data, bool read_only);

  // Every path the store holds with what it holds there, in path order
  // (deletions included), under the store's mutex: `visit` must not call the
  // store back.
  void ForEach(const std::function<void(const std::string&, const Node&)>& visit) const;
  // The node at `path` (MemoryPath applied) when the store holds one.
  bool Holds(const std::string& path, Node* node) const;

 private:
  // What `path` is now, with the lower's answer where the store holds none;
  // with `flag`, a lower file's read-only flag asked for where it protects.
  Node Find(const std::string& path, bool flag = false) const;
  int ParentOk(const std::string& path) const;
  bool Protected(const Node& file) const;
  void Forget(const std::string& path);
  // The guard's answers for the entry `path` that a change makes, and for
  // `taken`, a file found at a path that the change takes away.
  int GuardNewEntry(const std::string& path) const;
  int GuardTaken(const std::string& path, const Node& taken) const;

  MemoryRules rules_;
  KOVFileSystem* lower_;
  FolderReading read_lower_;
  Observer* observer_ = nullptr;
  Guard* guard_ = nullptr;
  mutable std::mutex mutex_;
  std::map<std::string, Node> nodes_;
};

}  // namespace brimcore

#endif  // BRIMCORE_MEMORY_MEMORYSTORE_H
