// KOVFileSystem: the one seam between the product's libraries and the file
// system. The file accesses of the libraries (existence, reading, writing,
// deleting, renaming, attributes, locks) go through the current instance,
// with one exception: the install log (KOVInsLog) hands its caller the
// std::ofstream it writes, so it opens that stream itself and a wrapper
// neither sees nor keeps its writes.
//
// The platform implementation (POSIX or Windows, one source file each) is the
// default. A test or a dry run puts a wrapper in its place with SetCurrent: it
// can record every change, keep changes in memory, or fail the Nth call.
//
// Paths are NUL-terminated UTF-8 texts; the Windows implementation converts
// them to UTF-16 at every system call. Error results are errno values
// (ENOENT, EACCES, ...), 0 meaning success, so that callers can show
// strerror() texts on both platforms.
//
// Threads: the calls of a file system, and of the folders it opens, may come
// from several threads at once (the workers of a transaction, each in its
// own folders); every implementation (the platform's, the dry run's overlay,
// the tests' wrappers and trees) is safe for that, an in-memory one with one
// lock. One object it hands out (an open file, a held folder, a lock) is
// used by one thread at a time. SetCurrent is not called while calls are
// under way.
#ifndef KOVFILESYSTEM_H
#define KOVFILESYSTEM_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BRIMCORE_export.h"

struct KOVFileInfo {
  bool exists = false;
  bool is_directory = false;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // last modification, nanoseconds since the epoch
};

// What a listing of one folder found.
struct KOVFolderListing {
  // The names of the folder's entries that are no symbolic links ("." and
  // ".." left out), in no order, each followed by a NUL: one buffer for a
  // folder of thousands of names.
  std::string names;
  std::size_t count = 0;
  // True when the listing answers for the names it lacks too: none of them
  // can be opened. So it is when the folder holds no symbolic link and its
  // file system matches names byte for byte; a file system or folder that
  // folds case never is.
  bool complete = false;

  // Empties the listing, keeping its room for the next.
  void Clear() {
    names.clear();
    count = 0;
    complete = false;
  }
  void Add(const char* name) {
    names.append(name);
    names.push_back('\0');
    ++count;
  }
};

// One entry of a folder, as ReadFolder finds it: a symbolic link is told as
// one, never followed.
struct KOVFolderEntry {
  enum Kind {
    kFile,    // a regular file
    kFolder,  // a folder
    kLink,    // a symbolic link (on Windows any reparse point: links, junctions)
    kOther    // a FIFO, a device, a socket
  };
  std::string name;
  Kind kind = kFile;
  std::uint64_t size = 0;  // a file's size
  // A file's read-only flag: its attribute on Windows; on POSIX, no write
  // permission for its owner.
  bool read_only = false;
  // A file's permission bits (rwx for owner, group and others, and on POSIX
  // the set-user-ID, set-group-ID and sticky bits: 0 to 07777): on POSIX
  // its mode's; Windows keeps the read-only flag only, so 0644, or
  // 0444 with the flag (KOVKeptModeBits says which bits tell). In what was
  // padding after read_only: the entry's size and offsets stay.
  std::uint16_t mode = 0644;
};

// The permission bits the platform keeps for a file: 07777 on POSIX (with
// the set-user-ID, set-group-ID and sticky bits); on Windows 0200 (the
// owner's write bit, which the read-only flag stands for). Two modes are the
// same file's on this platform when they agree in these.
BRIMCORE_EXPORT unsigned KOVKeptModeBits();

// The error of a call that finds something other than a regular file where
// it reads, writes or locks one (a FIFO, a socket, a device): such a file
// could block the caller for ever, or lead out of the tree.
constexpr int KOVErrNotRegularFile = ENODEV;

// The error of a deletion or a replacing rename whose call succeeded but
// whose name is still there: the file system refused it without saying so,
// or another program holds the file open and its deletion waits for that
// handle (Windows), so that a later create or rename at the name would fail.
constexpr int KOVErrStillPresent = EALREADY;

// The text of an errno value that a file-system call answered: the C
// library's, but "Not a regular file" for KOVErrNotRegularFile, whose own
// text would name a missing device, "still present: another program holds
// it open" for KOVErrStillPresent, and the same text for ELOOP on every
// platform ("Too many levels of symbolic links").
BRIMCORE_EXPORT const char* KOVErrorText(int error);

// What a name in a held folder is, a symbolic link at it not followed.
enum class KOVEntryType { kMissing, kFile, kFolder, kLink, kOther };

// A file open for sequential reading. Closed when destroyed.
class BRIMCORE_EXPORT KOVReadFile {
 public:
  virtual ~KOVReadFile();
  // Reads up to `n` bytes into `buffer`. Returns the number read, 0 at the end
  // of the file, or -1 on an error, whose errno value goes to `*error`.
  virtual long long Read(char* buffer, std::size_t n, int* error) = 0;
};

// A file open for writing. Closed when destroyed (without a sync).
class BRIMCORE_EXPORT KOVWriteFile {
 public:
  virtual ~KOVWriteFile();
  // Each returns 0 or an errno value.
  virtual int Append(const char* data, std::size_t n) = 0;
  virtual int Sync() = 0;  // flushes the data to the disk
  virtual int Close() = 0;
};

// An exclusive lock, held until the object is destroyed. Its release removes
// the lock file (on Windows, unless another process holds it open to wait for
// the lock; the last one removes it), so that a tree holds no lock file while
// nobody works on it.
class BRIMCORE_EXPORT KOVFileLock {
 public:
  virtual ~KOVFileLock();
};

// A folder held open for steps on its own entries, so that a run of renames
// and deletions in one folder (the thousand files of a folder of a service
// pack) does not walk the folder's path at each step. Names are entry names
// of the folder, without a separator; each call returns 0 or an errno value,
// as the file system's call of the same name does on the entry's path.
class BRIMCORE_EXPORT KOVFolder {
 public:
  virtual ~KOVFolder();
  virtual int Remove(const char* name) = 0;
  virtual int Rename(const char* from, const char* to) = 0;  // the platform's rule
  virtual int ResetAttributes(const char* name) = 0;
};

// A folder held open beneath a base folder (KOVOpenFolderBeneath): its steps,
// and what its entries are.
class BRIMCORE_EXPORT KOVBeneathFolder : public KOVFolder {
 public:
  ~KOVBeneathFolder() override;
  // What `name` is, a link at it not followed where the file system has
  // links; a missing name is no error. 0 or an errno value.
  virtual int Type(const char* name, KOVEntryType* type) = 0;
  // The folder's identity, equal for two opens of one folder whatever the
  // paths; ENOSYS where the file system has none.
  virtual int Identity(std::uint64_t* device, std::uint64_t* file) = 0;
  // The folder's names that are no regular files, each with its type, from
  // one listing: for a folder of a thousand steps, one call instead of a
  // thousand. ENOSYS where the folder cannot be listed (ask Type then).
  virtual int ListOthers(std::vector<std::pair<std::string, KOVEntryType>>* others) = 0;
};

// What a folder held beneath a base can do beside its steps: create, read
// and flag one of its files relative to the folder, so that a link swapped
// in on the folder's way since it was opened cannot send the step elsewhere,
// and a link at the name is never followed. An interface of its own beside
// KOVBeneathFolder, whose virtual table tools were built with: the held
// folders take it on as a second base. Reached through KOVCreateNewIn,
// KOVOpenReadIn and KOVSetReadOnlyIn.
class BRIMCORE_EXPORT KOVBeneathFiles {
 public:
  virtual ~KOVBeneathFiles();
  virtual int CreateNew(const char* name, std::unique_ptr<KOVWriteFile>* file) = 0;
  virtual int OpenRead(const char* name, std::unique_ptr<KOVReadFile>* file) = 0;
  virtual int SetReadOnly(const char* name, bool read_only) = 0;
};

class BRIMCORE_EXPORT KOVFileSystem {
 public:
  virtual ~KOVFileSystem();

  // 0 when `path` is accessible, -1 when not; mode 0 exists, 4 readable.
  virtual int Access(const char* path, int mode) = 0;
  // Fills `info` (exists false when the path is missing). 0 or an errno value;
  // a missing path is no error.
  virtual int Stat(const char* path, KOVFileInfo* info) = 0;
  // Opens an existing file for reading. A folder cannot be opened (EISDIR),
  // nor anything else that is no regular file (KOVErrNotRegularFile): the
  // open never waits on a FIFO or a device.
  virtual int OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) = 0;
  // Creates the file, or truncates an existing one, for writing. A link at
  // the name is never followed, and what is no regular file, or a file
  // with another name too (a hard link), is refused, never truncated.
  virtual int OpenWrite(const char* path, std::unique_ptr<KOVWriteFile>* file) = 0;
  // Deletes a file (not a folder).
  virtual int Remove(const char* path) = 0;
  // The platform's rename: replaces an existing `to` on POSIX, fails on Windows.
  virtual int Rename(const char* from, const char* to) = 0;
  // Renames `from` over `to` in one move, replacing `to` on both platforms.
  virtual int RenameOver(const char* from, const char* to) = 0;
  // Resets the attributes to normal (Windows); no call at all on POSIX.
  virtual int ResetAttributes(const char* path) = 0;
  // Creates one folder (its parent must exist); an existing folder is no error.
  virtual int CreateFolder(const char* path) = 0;
  // Makes the folder's entries (renames, creations) durable.
  virtual int SyncFolder(const char* path) = 0;
  // Takes an exclusive lock on the file `path` (created when missing), waiting
  // for another holder to release it. A link or anything else that is no
  // regular file at the name is refused (ELOOP, KOVErrNotRegularFile), and so
  // is a file with another name too (a hard link, EMLINK): the holder writes
  // its process id into it.
  virtual int Lock(const char* path, std::unique_ptr<KOVFileLock>* lock) = 0;
  // Takes the lock only when nobody holds it: EWOULDBLOCK when another does.
  // The default takes it with Lock (a file system without other users, such
  // as one in memory, never has to wait).
  virtual int TryLock(const char* path, std::unique_ptr<KOVFileLock>* lock);
  // Lists the folder `path` into `listing`: one listing answers for many
  // files where asking for each would cost a call. 0 or an errno value;
  // ENOSYS where the file system does not list (the default): the caller
  // then asks for each file.
  virtual int ListFolder(const char* path, KOVFolderListing* listing);
  // Holds the folder `path` open for steps on its entries. The default's
  // steps are this file system's own calls on the composed paths, so that a
  // wrapper sees each step as the path call it stands for; the POSIX file
  // system resolves the folder once and steps relative to it. 0 or an errno
  // value (the default never fails).
  virtual int OpenFolder(const char* path, std::unique_ptr<KOVFolder>* folder);

  // The platform's own file system; never null, never destroyed.
  static KOVFileSystem* Default();
  // The instance that the framework's functions use now.
  static KOVFileSystem* Current();
  // Puts `fs` in place (null restores the default) and returns the previous
  // one. The caller keeps ownership and restores the previous one when done.
  static KOVFileSystem* SetCurrent(KOVFileSystem* fs);
};

// Puts `fs` in place for its own lifetime, then restores the instance that
// was current before; a null `fs` changes nothing. The caller keeps
// ownership of `fs`, which must outlive the guard.
class KOVScopedFileSystem {
 public:
  explicit KOVScopedFileSystem(KOVFileSystem* fs)
      : active_(fs != nullptr), previous_(active_ ? KOVFileSystem::SetCurrent(fs) : nullptr) {}
  ~KOVScopedFileSystem() {
    if (active_) KOVFileSystem::SetCurrent(previous_);
  }
  KOVScopedFileSystem(const KOVScopedFileSystem&) = delete;
  KOVScopedFileSystem& operator=(const KOVScopedFileSystem&) = delete;

 private:
  bool active_;
  KOVFileSystem* previous_;
};

// Forwards every call to a target; derive from it to change a few calls.
// OpenFolder is not forwarded: its folder's steps come back through the
// wrapper's own Remove, Rename and ResetAttributes.
class BRIMCORE_EXPORT KOVFileSystemWrapper : public KOVFileSystem {
 public:
  explicit KOVFileSystemWrapper(KOVFileSystem* target);
  KOVFileSystem* target() const { return target_; }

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
  int TryLock(const char* path, std::unique_ptr<KOVFileLock>* lock) override;
  int ListFolder(const char* path, KOVFolderListing* listing) override;

 private:
  KOVFileSystem* target_;
};

// A file system that can read a folder's entries with their kinds, for
// walking a tree. An interface of its own beside KOVFileSystem, whose
// virtual table tools' own file systems were built with: a file system
// takes it on as a second base. The platform's file systems do.
class BRIMCORE_EXPORT KOVFolderReader {
 public:
  virtual ~KOVFolderReader();
  // Lists every entry of the folder `path` ("." and ".." left out) with its
  // kind, size and read-only flag, in no order: unlike ListFolder it leaves
  // nothing out. 0 or an errno value (ENOTDIR for a file).
  virtual int ReadFolder(const char* path, std::vector<KOVFolderEntry>* entries) = 0;
};

// What an installation asks of a file system beyond KOVFileSystem: a batch
// flush of the files it wrote, the free space, a file's read-only flag. An
// interface of its own, as KOVFolderReader is; the platform's file systems
// take it on as another base.
class BRIMCORE_EXPORT KOVBatchFileSystem {
 public:
  virtual ~KOVBatchFileSystem();
  // Flushes the data of the closed files `paths` to the disk in one batch
  // (on Linux one syncfs per file system, else a flush of each file), so that
  // thousands of files cost no flush each. 0 or an errno value.
  virtual int SyncFiles(const std::vector<std::string>& paths) = 0;
  // Flushes, once each, every file system that holds one of the folders
  // `folders`, as a whole: every file's data and every folder's entries on
  // it, so that many folders changed cost one flush, not one each (on Linux
  // syncfs). 0, or an errno value whose folder (the first on the file system
  // that failed) goes into `*failed` when it is not null; ENOSYS where the
  // platform cannot for an ordinary caller (Windows flushes a volume only for
  // an administrator): the caller then flushes each folder.
  virtual int SyncFileSystemsOf(const std::vector<std::string>& folders, std::string* failed) = 0;
  // The bytes that the caller may still write on the file system holding the
  // folder `path`. 0 or an errno value.
  virtual int FreeSpace(const char* path, std::uint64_t* bytes) = 0;
  // Sets or clears the file's read-only flag (see KOVFolderEntry). 0 or an
  // errno value.
  virtual int SetReadOnly(const char* path, bool read_only) = 0;
};

// The same calls through the current file system: its own when it is a
// KOVBatchFileSystem, else its wrapped target's. A dry run's overlay keeps
// files in memory: nothing to flush, no read-only flag (both answer 0), the
// free space that of the platform's file system. ENOSYS when no file system
// on the way answers (KOVSyncFiles then answers 0: such a file system, as
// one in memory, has nothing to flush).
BRIMCORE_EXPORT int KOVSyncFiles(const std::vector<std::string>& paths);
// A dry run's overlay changes nothing on the disk: 0. ENOSYS when no file
// system on the way answers.
BRIMCORE_EXPORT int KOVSyncFileSystemsOf(const std::vector<std::string>& folders,
                                         std::string* failed = nullptr);
BRIMCORE_EXPORT int KOVFreeSpace(const char* path, std::uint64_t* bytes);
BRIMCORE_EXPORT int KOVSetReadOnly(const char* path, bool read_only);

// What an installation asks beside the free bytes: the files and folders a
// file system can still make, since one may run out of them (inodes) long
// before it runs out of space. An interface of its own beside
// KOVBatchFileSystem, whose virtual table tools were built with: the
// platform's file systems take it on as another base. Reached through
// KOVFreeFileSlots.
class BRIMCORE_EXPORT KOVFileSlotCounter {
 public:
  virtual ~KOVFileSlotCounter();
  // The files and folders that the caller may still create on the file
  // system holding the folder `path` (POSIX: statvfs's f_favail), or
  // KOVNoSlotLimit where the file system keeps no fixed count (NTFS, which
  // grows its file table; btrfs, whose statvfs counts no files). 0 or an
  // errno value.
  virtual int FreeFileSlots(const char* path, std::uint64_t* slots) = 0;
};

// The count of a file system that keeps none: no number of files is refused.
constexpr std::uint64_t KOVNoSlotLimit = ~std::uint64_t(0);

// KOVFileSlotCounter::FreeFileSlots through the current file system: its own
// when it counts, else its wrapped target's; a dry run's overlay answers for
// its base, where it makes nothing. ENOSYS when no file system on the way
// answers (the count is unknown).
BRIMCORE_EXPORT int KOVFreeFileSlots(const char* path, std::uint64_t* slots);

// What a dry run asks of the file system beneath it, so that it refuses a
// change where the real run's call would be refused: whether this caller
// could make a change now, and take the lock, without changing anything. An
// interface of its own beside KOVFileSystem, as KOVFileSlotCounter is: the
// platform's file systems take it on as another base. Reached through
// KOVProbeChange and KOVProbeLock.
class BRIMCORE_EXPORT KOVChangeProbe {
 public:
  virtual ~KOVChangeProbe();
  enum Change {
    kAddEntry,  // the folder `path` gains an entry: a file or folder made, or renamed in
    kTakeFile,  // the file `path` is deleted, renamed away or replaced by a rename
    kWriteFile  // the existing file `path` is truncated and written
  };
  // 0 when the change could be made now, else the errno value that the call
  // making it would answer: POSIX: EACCES or EROFS for a folder the caller
  // cannot write, EPERM for a file or folder flagged immutable or append-only
  // (Linux: FS_IOC_GETFLAGS) and in a sticky folder for a file of another
  // owner, EMLINK for a file with another name. Windows: 0 (the real run
  // resets a read-only attribute first). A missing path answers 0: the call
  // itself tells.
  virtual int ProbeChange(const char* path, Change change) = 0;
  // What taking the lock file `path` (KOVFileSystem::TryLock, or with `wait`
  // Lock) would answer, without creating, writing or holding it: 0 when it
  // could be taken, EWOULDBLOCK when another holds it, else the error of the
  // open (ENOENT without its folder, EACCES without the right to create or
  // open it, ELOOP for a link). With `wait`, a holder's release is waited for
  // first, as Lock would.
  virtual int ProbeLock(const char* path, bool wait) = 0;
};

// The probes through `fs`: its own when it is a KOVChangeProbe, else its
// wrapped target's (a dry run's overlay asks its base itself). ENOSYS when no
// file system on the way answers (one in memory): nothing is known against
// the change.
BRIMCORE_EXPORT int KOVProbeChange(KOVFileSystem* fs, const char* path,
                                   KOVChangeProbe::Change change);
BRIMCORE_EXPORT int KOVProbeLock(KOVFileSystem* fs, const char* path, bool wait);

// Takes the lock `path` of `fs` only when nobody holds it, as fs->TryLock
// does; a dry run's overlay answers as its base's lock would (EWOULDBLOCK
// while another holds it) and takes nothing on the disk. A virtual of its own
// would change the overlay's exported virtual table: this asks it instead.
BRIMCORE_EXPORT int KOVTryLock(KOVFileSystem* fs, const char* path,
                               std::unique_ptr<KOVFileLock>* lock);

// Reads the folder `path` through `fs`: its own ReadFolder when it is a
// KOVFolderReader or a KOVOverlayFileSystem, else, for a wrapper that is
// neither, its target's. 0 or an errno value; ENOSYS when no file system on
// the way can read folders (`*entries` then empty).
BRIMCORE_EXPORT int KOVReadFolder(KOVFileSystem* fs, const char* path,
                                  std::vector<KOVFolderEntry>* entries);
// The same through the current file system.
BRIMCORE_EXPORT int KOVReadFolder(const char* path, std::vector<KOVFolderEntry>* entries);

// A file system that has no symbolic links, junctions or reparse points:
// one in memory. An interface of its own beside KOVFileSystem, whose virtual
// table tools were built with: a file system that takes it on as another
// base declares that no name in it leads elsewhere, so that its folders may
// be held beneath a base by their paths (KOVOpenFolderBeneath). The tests'
// memory trees take it on.
class BRIMCORE_EXPORT KOVLinkFreeFileSystem {
 public:
  virtual ~KOVLinkFreeFileSystem();
};

// Holds the folder `relative` (a path below `base`, platform separators) of
// `fs` open for steps, reached without leaving `base`: a symbolic link (a
// junction, a reparse point) on the way may lead elsewhere inside it, never
// out (EXDEV). The platform's file system steps relative to the folder it
// opened; a wrapper, or the dry run's overlay, steps through its own calls,
// its target (or base) telling whether the folder lies beneath and what its
// entries are (the overlay's own changes first, and a folder it made in
// memory held where the part of its way on the base lies beneath); a file
// system without links (a KOVLinkFreeFileSystem) steps on the composed paths
// and tells types by Stat. Any other file system (a caller's forwarding
// layer) cannot tell whether a folder lies beneath: ENOSYS, and its folders
// are never held by their paths. 0 or an errno value.
BRIMCORE_EXPORT int KOVOpenFolderBeneath(KOVFileSystem* fs, const char* base, const char* relative,
                                         std::unique_ptr<KOVBeneathFolder>* folder);

// Creates the file `name` of `folder` for writing; it must not exist: any
// entry at the name, a link (even a dangling one) included, answers EEXIST,
// and nothing is followed or truncated. The platform's held folders create
// it relative to the folder (openat with O_EXCL on POSIX); a folder of a
// wrapper or the dry run's overlay asks its file system for the name, then
// makes the path call, which the wrapper sees as one. 0 or an errno value;
// ENOSYS for a folder that cannot.
BRIMCORE_EXPORT int KOVCreateNewIn(KOVBeneathFolder* folder, const char* name,
                                   std::unique_ptr<KOVWriteFile>* file);
// Opens the regular file `name` of `folder` for reading, as
// KOVFileSystem::OpenRead does on its path, but a link at the name is
// refused (ELOOP), never followed. 0 or an errno value; ENOSYS as above.
BRIMCORE_EXPORT int KOVOpenReadIn(KOVBeneathFolder* folder, const char* name,
                                  std::unique_ptr<KOVReadFile>* file);
// Sets or clears the read-only flag (see KOVFolderEntry) of the regular file
// `name` of `folder`, a link at the name not followed (POSIX: fchmod on the
// file opened relative to the folder). 0 or an errno value; ENOSYS as above.
BRIMCORE_EXPORT int KOVSetReadOnlyIn(KOVBeneathFolder* folder, const char* name, bool read_only);

// What a file system, or a folder it holds open, can do with a file's
// permission bits (rwx for owner, group and others). An interface of its own
// beside KOVFileSystem and KOVBeneathFiles, whose virtual tables tools were
// built with: the platform's file systems and held folders take it on as
// another base. Reached through KOVSetMode and KOVSetModeIn.
class BRIMCORE_EXPORT KOVFileModes {
 public:
  virtual ~KOVFileModes();
  // Gives the regular file `name` (an entry name for a held folder, a path
  // for a file system) the permission bits `mode` (0 to 0777) exactly, a
  // link at the name not followed (POSIX: fchmod on the file opened
  // relative to the folder); Windows keeps the owner's write bit only, as
  // the read-only flag. 0 or an errno value.
  virtual int SetMode(const char* name, unsigned mode) = 0;
};

// KOVFileModes::SetMode on the file `path` through the current file system:
// its own when it keeps modes, else its wrapped target's; a file system that
// keeps none sets the read-only flag from the owner's write bit
// (KOVSetReadOnly). A dry run's overlay changes nothing: 0.
BRIMCORE_EXPORT int KOVSetMode(const char* path, unsigned mode);
// The same on the file `name` of `folder`: the platform's held folders set
// it on the file opened relative to the folder; a folder of a wrapper or the
// dry run's overlay through its file system's KOVSetMode on the composed path.
BRIMCORE_EXPORT int KOVSetModeIn(KOVBeneathFolder* folder, const char* name, unsigned mode);

// What a file system can do to take back a folder that its caller made: a
// maker that fails or is stopped leaves no empty folders behind. An
// interface of its own beside KOVFileSystem, whose virtual table tools were
// built with: the platform's file systems take it on as another base.
// Reached through KOVRemoveEmptyFolder.
class BRIMCORE_EXPORT KOVFolderRemover {
 public:
  virtual ~KOVFolderRemover();
  // Removes the folder `path` when it is empty; a link at the name is not
  // followed (POSIX: ENOTDIR). 0 or an errno value (ENOTEMPTY when it holds
  // anything, and then it stays).
  virtual int RemoveEmptyFolder(const char* path) = 0;
};

// KOVFolderRemover::RemoveEmptyFolder through the current file system: its
// own when it removes folders, else its wrapped target's; ENOSYS when none
// on the way does, and for a dry run's overlay, which changes nothing.
BRIMCORE_EXPORT int KOVRemoveEmptyFolder(const char* path);

// Reads a whole file into `*content` through the current file system.
// 0 or an errno value.
BRIMCORE_EXPORT int KOVReadWholeFile(const char* path, std::string* content);

#endif  // KOVFILESYSTEM_H
