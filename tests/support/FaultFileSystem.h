// A file system for tests that records every change and fails chosen calls.
//
// It forwards to a target (the platform's file system unless told otherwise)
// and, before forwarding, writes one line per changing call into its log:
//
//   "openwrite <path>"         "write <path> <byte count>"
//   "sync <path>"              "close <path>"
//   "remove <path>"            "rename <from> -> <to>"
//   "renameover <from> -> <to>" "reset <path>"
//   "mkdir <path>"             "syncfolder <path>"
//   "syncfiles <count>"        "readonly <path> <0|1>"
//
// A call that fails (injected or from the target) has " failed" appended to
// its line. Changing calls are numbered from 1 in log order; FailNth and
// FailFrom make the chosen ones fail with an errno value without reaching
// the target; FailPersistently makes the chosen call fail and every later
// changing call that names one of its paths, as a file that cannot be
// changed (immutable, in use, in a folder without write permission) would.
// Reading calls (Access, Stat, OpenRead, Read, Lock, TryLock,
// ListFolder, ReadFolder) are not logged, only counted; DenyRead makes the
// reads of one path (a file's, or a folder's listing) fail, which stands for a file
// without read permission (tests run as root, where chmod cannot show it).
//
// Put it in place with ScopedFileSystem (ScopedFileSystem.h). Files opened
// through it report to it: it must outlive them. Safe to use from several
// threads.
#ifndef KOV_TESTS_FAULTFILESYSTEM_H
#define KOV_TESTS_FAULTFILESYSTEM_H

#include <cerrno>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "KOVFileSystem.h"

namespace kovtest {

class FaultFileSystem : public KOVFileSystemWrapper,
                        public KOVFolderReader,
                        public KOVBatchFileSystem {
 public:
  explicit FaultFileSystem(KOVFileSystem* target = KOVFileSystem::Default());

  // Fails only the nth changing call (1 = the first) with `error`.
  void FailNth(int n, int error);
  // Fails the nth changing call and every later one with `error`.
  void FailFrom(int n, int error);
  // Fails the nth changing call with `error`, and from then on every changing
  // call that names a path the nth call named (either side of a rename).
  void FailPersistently(int n, int error);
  // Fails every write of data from the nth changing call on with `error`,
  // as a full disk would; other calls go on (a deletion frees space).
  void FailWritesFrom(int n, int error);
  // OpenRead of `path` fails with `error`, Access(path, 4) answers -1.
  void DenyRead(const std::string& path, int error = EACCES);
  // Stops every injected failure; the log and the counts stay.
  void StopFailing();

  // Forgets the log, the counts and the numbering of changing calls, and
  // stops every failure. Not while calls are under way on other threads.
  void Reset();

  // The log lines, in order.
  std::vector<std::string> Log() const;
  // The log lines whose first word is `verb` ("remove", "rename", ...).
  std::vector<std::string> Log(const std::string& verb) const;
  // The number of changing calls so far (failed ones included).
  int changes() const;
  // The number of calls of one kind: a log verb, or "access", "stat",
  // "openread", "read", "lock", "listfolder", "readfolder".
  int Count(const std::string& verb) const;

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
  int ReadFolder(const char* path, std::vector<KOVFolderEntry>* entries) override;
  // "syncfiles <count>" and "readonly <path> <0|1>" are changing calls;
  // FreeSpace is counted as "freespace". Each goes to the target's own, or
  // answers as KOVSyncFiles and the others do without one.
  int SyncFiles(const std::vector<std::string>& paths) override;
  // A changing call, logged "syncfs" with the number of folders; ENOSYS
  // without a batch file system beneath, as KOVSyncFileSystemsOf.
  int SyncFileSystemsOf(const std::vector<std::string>& folders, std::string* failed) override;
  int FreeSpace(const char* path, std::uint64_t* bytes) override;
  int SetReadOnly(const char* path, bool read_only) override;

 private:
  // The files it opened, which report their calls to it.
  class ReadFile;
  class WriteFile;

  void CountRead(const char* verb);
  // Counts and logs a changing call and returns the injected error (0 to go
  // on) and the number of its line.
  // `paths` are the paths the call names (one, or a rename's two).
  int BeginChange(const char* verb, const std::string& line, std::size_t* index,
                  std::initializer_list<std::string> paths);
  // Marks the line when `result` is an error; returns `result`.
  int EndChange(std::size_t index, int result);
  template <typename Call>
  int Change(const char* verb, const std::string& line, std::initializer_list<std::string> paths,
             Call call);

  mutable std::mutex mutex_;
  std::vector<std::string> log_;
  std::map<std::string, int> counts_;
  std::map<std::string, int> denied_;
  int changes_ = 0;
  int fail_at_ = 0;
  bool fail_after_ = false;
  bool fail_persistent_ = false;
  bool fail_writes_ = false;        // only writes of data fail
  std::vector<std::string> stuck_;  // the paths a persistent failure holds
  int fail_error_ = 0;
};

}  // namespace kovtest

#endif  // KOV_TESTS_FAULTFILESYSTEM_H
