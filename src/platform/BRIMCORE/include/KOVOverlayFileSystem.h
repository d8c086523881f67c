// KOVOverlayFileSystem: a file system that keeps every change in memory over
// a base that it only reads.
//
// Reads see the overlay's own changes first: files written or renamed in
// memory, deletions hiding the base's files, folders created in memory. What
// the overlay has not changed is read from the base. Nothing is ever written
// to the base: no file, no folder, no temporary file, no lock file.
//
// A change that reaches what the base holds is refused where the base's own
// call would refuse it now (KOVProbeChange: a folder the caller cannot
// write, a file flagged immutable), with the same error, so that a dry run
// fails where the real run would. A lock answers as the base's lock would
// (KOVProbeLock: no right to make it, another holder waited for) and is then
// held in memory only. A base that cannot tell (one in memory) refuses
// nothing.
//
// With a null base it is a plain in-memory file system: only the roots ("/",
// "C:") exist until folders are created.
//
// The overlay records its changes in the order they were made, so that a dry
// run can show what an operation would do (Changes, DescribeChanges). Only
// calls that succeed are changes; a failed delete or rename records nothing.
//
// Paths are compared as given, after repeated separators are made one, "."
// steps and a trailing separator are dropped (on Windows '/' counts as a
// separator too); changes are listed with these paths.
// Folders can be created but not deleted; a folder of the base cannot be
// renamed (ENOTSUP), one created in memory moves with what lies below it.
// Renames follow the platform: Rename replaces an existing target on POSIX
// and fails with EEXIST on Windows; RenameOver replaces it on both. On
// Windows a read-only file (the base's, as its Access(path, 2) tells) can be
// neither deleted nor replaced (EACCES) until ResetAttributes.
//
// The overlay is the product's one in-memory file system (the tests' memory
// tree is the same) over the base, with a log of its changes.
//
// The base must not change while the overlay is in use. The overlay may be
// called from several threads at once; open files may outlive it.
#ifndef KOVOVERLAYFILESYSTEM_H
#define KOVOVERLAYFILESYSTEM_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BRIMCORE_export.h"
#include "KOVFileSystem.h"

class BRIMCORE_EXPORT KOVOverlayFileSystem : public KOVFileSystem {
 public:
  // `base` is read, never written, and not owned; null for none.
  explicit KOVOverlayFileSystem(KOVFileSystem* base);
  ~KOVOverlayFileSystem() override;
  KOVOverlayFileSystem(const KOVOverlayFileSystem&) = delete;
  KOVOverlayFileSystem& operator=(const KOVOverlayFileSystem&) = delete;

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
  // The base's entries with the overlay's changes applied, as a
  // KOVFolderReader lists them (KOVReadFolder calls it). A file written in
  // memory is no link and not read-only.
  int ReadFolder(const char* path, std::vector<KOVFolderEntry>* entries);

  // KOVOpenFolderBeneath through the overlay, which calls it: the folder
  // held beneath `base` on the base, or made in memory where the part of its
  // way on the base lies beneath; its entries' types are the overlay's. A
  // plain member, as ReadFolder: a virtual would move the exported table.
  int OpenFolderBeneath(const char* base, const char* relative,
                        std::unique_ptr<KOVBeneathFolder>* folder);
  // KOVTryLock through the overlay, which calls it: EWOULDBLOCK while
  // another holds the base's lock, else as Lock.
  int LockIfFree(const char* path, std::unique_ptr<KOVFileLock>* lock);

  // The file system read beneath the overlay; null for none.
  KOVFileSystem* base() const;

  // One change, as it was made.
  struct Change {
    enum Kind { kWrite, kDelete, kRename, kCreateFolder, kResetAttributes };
    Kind kind;
    std::string path;         // the file or folder; for a rename, its old name
    std::string to;           // a rename's new name; empty otherwise
    std::uint64_t bytes = 0;  // a write's size: what was written through it so far
  };
  // Every change so far, in order.
  std::vector<Change> Changes() const;
  // The changes that alter the tree, one line each, in order:
  // "delete <path>", "rename <from> -> <to>", "write <path> (<n> bytes)",
  // "create folder <path>". Attribute resets are left out.
  std::vector<std::string> DescribeChanges() const;

  struct State;  // the overlay's files, folders and changes

 private:
  int Move(const char* from, const char* to, bool replace);

  std::shared_ptr<State> state_;
};

// The rules of the product's in-memory file system (under the overlay and the
// tests' memory tree alike), for callers that name its paths.
//
// The name under which `path` is kept: one separator where there were
// several, the platform's separator everywhere ('/' also separates on
// Windows), no "." step and no trailing separator except in a root. A leading
// pair of backslashes on Windows (a network path) stays, and so do ".."
// steps: through a symbolic link they do not simply cancel the step before.
BRIMCORE_EXPORT std::string KOVMemoryPath(const char* path);
// True when the platform's plain rename replaces an existing target (POSIX);
// false where it fails with EEXIST instead (Windows).
BRIMCORE_EXPORT bool KOVRenameReplaces();

#endif  // KOVOVERLAYFILESYSTEM_H
