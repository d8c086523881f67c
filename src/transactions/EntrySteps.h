// The file steps of the transactions on the entries of one control list:
// deleting the backups of a commit, restoring the files of a rollback or of a
// hot-fix removal, and the reset-and-delete they share.
#ifndef KOV_TRANSACTIONS_ENTRYSTEPS_H
#define KOV_TRANSACTIONS_ENTRYSTEPS_H

#include "ControlPaths.h"
#include "TxnMessages.h"
#include "TxnProgress.h"
#include "WordReader.h"

namespace kovtxn {

// Resets the file's attributes to normal, so that a read-only file can go,
// then deletes it. The deletion's result: 0 when the file was deleted.
int ResetAndDelete(const char* path);

// How a restore treats the list's own entry and a file that cannot be deleted.
struct RestoreVariant {
  bool deleteSelfBackup;   // the self entry's backup is deleted (else left with the list)
  bool displaceStuckFile;  // a file that cannot be deleted moves to its .Temp name
};
const RestoreVariant kRollbackMain = {true, true};
const RestoreVariant kRollbackSdk = {true, false};
const RestoreVariant kRemoveHotfix = {false, true};

// The paths of one file entry below the base folder.
struct EntryPaths {
  TreePath listed;
  TreePath backup;
  TreePath displaced;  // composed only for a variant that displaces
};

// Restores one file entry: the backup takes the listed file's place; without
// a backup the listed file is deleted. A file that cannot be deleted is moved
// to its displaced name first, or left with its backup, as the variant says.
// The self entry (the control list itself) is never restored. No result is
// looked at but the deletion of the listed file.
void RestoreEntry(const RestoreVariant& variant, const EntryPaths& paths, bool selfEntry);

// Restores every file entry of the open control list `list` (path `listPath`)
// below `base`, skipping numeric words; an entry whose paths would not fit or
// would leave the base folder is left alone with a warning. 0, or the errno
// value of a read error that stopped the reading.
int RestoreEntries(WordReader& list, const char* listPath, const char* base,
                   const RestoreVariant& variant, const Reporter& report, ProgressMeter& progress);

// Deletes the backup of every file entry of the open control list `list`,
// named from the whole entry, lead included, below `base`. Entries are skipped
// and refused as in RestoreEntries. 0, or the errno value of a read error.
int DeleteBackups(WordReader& list, const char* listPath, const char* base, const Reporter& report,
                  ProgressMeter& progress);

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_ENTRYSTEPS_H
