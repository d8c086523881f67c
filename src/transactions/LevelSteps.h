// LevelSteps: the deletions and renames of the level files (LevelSPK.txt,
// LevelHFX.txt, the SDK log and their backups), which lie in the installation
// folder itself.
//
// Each step goes through the installation folder held open, by the file's
// name, never its path. A link at a name is the name's own: it is deleted or
// renamed as the link, never what it names. A folder, FIFO, socket or device
// at a name is left alone, never deleted nor renamed over: a failed step
// reported through the reporter (the operation ends incomplete, and its
// record stays for a rerun once the name holds a file again).
#ifndef KOV_TRANSACTIONS_LEVELSTEPS_H
#define KOV_TRANSACTIONS_LEVELSTEPS_H

#include <memory>

#include "KOVFileSystem.h"
#include "TxnMessages.h"

namespace kovtxn {

class LevelSteps {
 public:
  // Steps in the folder `install`; failures go to `report` (not owned).
  LevelSteps(const char* install, const Reporter& report);

  // Whether something (a link included) is at `path`.
  bool Exists(const char* path);
  // Deletes what is at `path`, when there is anything.
  void Delete(const char* path);
  // Puts `backup` in the place of `file`. A resumed step whose backup
  // existed at the start (`backupRecorded`) and is gone has been done: the
  // file in place is the one put back. Without a backup, the file goes.
  void PutBack(const char* file, const char* backup, bool backupRecorded);

 private:
  // What is at `path`'s name in the folder; kMissing when it cannot be told
  // (the step that follows says why).
  KOVEntryType TypeOf(const char* path);
  // Whether a step may touch `path`, whose type is `type`; when not, the
  // failed step is reported.
  bool Admit(const char* path, KOVEntryType type);

  std::unique_ptr<KOVBeneathFolder> folder_;  // null when it cannot be opened
  int openError_ = 0;                         // why not
  const Reporter& report_;
};

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_LEVELSTEPS_H
