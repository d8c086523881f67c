// MemoryTree: a file system in memory for the fault-injection loops, which
// run an operation hundreds of times on the same starting tree: loading the
// tree from disk once and copying it for each run costs far less than
// building it on disk again (and under Wine, every file call is slow).
//
// Files and folders are copied from a folder on disk, under the same paths,
// so that the library composes the paths it would compose on disk, into the
// product's one in-memory file system (brimcore::MemoryStore, the store under
// the dry run's overlay): paths, renames and the platform's rules are the
// store's, so the two models cannot drift apart. Every folder above a file
// exists. On Windows a rename does not replace an existing file and a
// read-only file can be neither deleted nor replaced until its attributes are
// reset; on POSIX both are allowed. A lock always succeeds at once and
// touches nothing.
//
// Power cuts. After TrackPowerCuts the tree also keeps what a disk would hold
// if the power went: per file the data last flushed (KOVWriteFile::Sync), per
// folder the entries last flushed (SyncFolder) and, in order, every entry
// change made in it since. AfterPowerCut(seed) gives one tree that a power cut
// now could leave. The model, no stronger than what a journalling file system
// (ext4 with ordered data, NTFS) gives:
// - A folder's entry changes (a file created, deleted, renamed; a folder
//   created) reach the disk in the order they were made: after a cut a folder
//   holds its flushed entries with some first part (chosen at random,
//   possibly none, possibly all) of its later changes applied. A rename
//   within a folder is one change: the file is under one of its two names.
// - Nothing is ordered across folders unless flushed: each folder's part is
//   chosen on its own. A rename from one folder to another is taken as a
//   flush of both (the transactions rename within a folder only).
// - A file's data not flushed may be lost: the file holds its data as last
//   flushed, all of it, or (its data only grows after its creation) any
//   longer first part of it. A file created and never flushed may so be
//   empty. A file's data and its entries are independent: a flushed file
//   whose creation was not flushed is gone.
// - A flush of the whole file system (SyncFileSystemsOf) flushes every
//   folder's entries and every file's data.
// - A file's read-only attribute is the one it had when its entry was made.
//   What existed when the tracking began counts as flushed. Files and folders
//   below a folder whose entry is lost are lost with it.
// The choices are drawn from `seed` only, so a failure is repeated by its
// seed. A copy of a tracked tree, and the tree a cut leaves, are untracked.
// The model watches the store's own changes (MemoryStore::Observer).
//
// Copyable: a copy is an independent tree, cheap (it shares the files' bytes
// until either tree writes them anew). Its file-system calls may be made from
// several threads at once; Snapshot, TrackPowerCuts and AfterPowerCut not
// while calls are under way. An open file may outlive its tree.
#ifndef KOV_TESTS_MEMORYTREE_H
#define KOV_TESTS_MEMORYTREE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KOVFileSystem.h"
#include "MemoryStore.h"

namespace kovtest {

class MemoryTree : public KOVFileSystem,
                   public KOVLinkFreeFileSystem,
                   public KOVFolderReader,
                   public KOVBatchFileSystem,
                   public KOVFileSlotCounter {
 public:
  MemoryTree();
  void ListFolders(bool lists) { lists_ = lists; }
  // What FreeSpace answers (1 TiB unless told).
  void SetFreeSpace(std::uint64_t bytes) { free_ = bytes; }
  // What FreeFileSlots answers (no limit unless told).
  void SetFreeFileSlots(std::uint64_t slots) { slots_ = slots; }
  MemoryTree(const MemoryTree& other);
  MemoryTree& operator=(const MemoryTree& other);

  // Copies every file and folder below `root` (a folder on disk).
  static MemoryTree FromDisk(const std::string& root);

  // Every file as "path=content", sorted, its path relative to `root` with
  // '/' separators (as TempTree::Snapshot).
  std::vector<std::string> Snapshot(const std::string& root) const;
  // The read-only files below `root`, sorted, as Snapshot names them.
  std::vector<std::string> ReadOnlyFiles(const std::string& root) const;
  // A copy of the file's content, or null when there is no such file.
  std::unique_ptr<std::string> Find(const std::string& path) const;

  // Takes the tree as it is as flushed, and tracks flushes from now on.
  void TrackPowerCuts();
  // A tree that a power cut now could leave (see above), chosen by `seed`.
  // The tree must be tracked.
  MemoryTree AfterPowerCut(unsigned seed) const;

  int Access(const char* path, int mode) override;
  int Stat(const char* path, KOVFileInfo* info) override;
  int OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) override;
  int OpenWrite(const char* path, std::unique_ptr<KOVWriteFile>* file) override;
  int Remove(const char* path) override;
  int Rename(const char* from, const char* to) override;
  int RenameOver(const char* from, const char* to) override;
  int ResetAttributes(const char* path) override;
  int CreateFolder(const char* path) override;
  int SyncFolder(const char* path) override;
  int Lock(const char* path, std::unique_ptr<KOVFileLock>* lock) override;
  // The entries of one folder, as the platform's file systems list them
  // (no links or special files exist in memory); ENOSYS, as from a file
  // system that cannot read folders, after ListFolders(false).
  int ReadFolder(const char* path, std::vector<KOVFolderEntry>* entries) override;
  // Nothing to flush; ample free space; the read-only flag as ResetAttributes
  // clears it.
  int SyncFiles(const std::vector<std::string>& paths) override;
  // The tree is one file system: flushes every file's data and every
  // folder's entries, as SyncFolder of each folder and Sync of each file
  // would. ENOENT (the folder named in `*failed`) for a folder not there.
  int SyncFileSystemsOf(const std::vector<std::string>& folders, std::string* failed) override;
  int FreeSpace(const char* path, std::uint64_t* bytes) override;
  int SetReadOnly(const char* path, bool read_only) override;
  int FreeFileSlots(const char* path, std::uint64_t* slots) override;

 private:
  struct Durable;  // what the disk holds, when tracked: watches the store

  brimcore::MemoryStore store_;
  std::shared_ptr<Durable> durable_;  // null when untracked; not copied
  bool lists_ = true;
  std::uint64_t free_ = std::uint64_t(1) << 40;
  std::uint64_t slots_ = KOVNoSlotLimit;
};

}  // namespace kovtest

#endif  // KOV_TESTS_MEMORYTREE_H
