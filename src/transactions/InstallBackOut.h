// The back-out of an interrupted install: Rollback takes an interrupted
// service-pack install off its installation, RemoveHotfix an interrupted
// hot-fix install, from the install's record alone (the payload may be gone).
//
// The record names each delivered file and whether the file it replaces
// existed; the install took only names that were free at its start (each
// file's backup and staged copy, the control lists, .toc files and records
// of its packages, the level file's backup) and wrote PRESENT as the table
// with its own table of contents after it. So the tree before the install
// is known without the payload: the steps are the install's own, taken back
// in the reverse order, each of them one that finds from the tree whether
// it is still to be done.
//
//   1. SPK.list deleted (a service pack): nothing is pending any more;
//   2. the install's table of contents taken out of PRESENT (its packages
//      and the items they add, as each control list names their .toc
//      files), PRESENT rewritten only when it held them;
//   3. the level file and the SDK log put back from their backups, or
//      deleted where there was none at the start; LevelHFX.txt deleted;
//   4. each package's control list, .toc file, record of its files and the
//      .toc files of its items deleted, and the install's temporary files;
//   5. each delivered file: its staged copy (its .Temp name) deleted, then
//      the backup put back in place of the file, or the file deleted where
//      it replaced none.
//
// The record stays until every step is done and durable, so a crash, a stop
// or a failed step leaves the install recorded: the same back-out (or the
// install with its payload) run again finishes from where it got. Folders
// the install made stay, as after a rollback.
#ifndef KOV_TRANSACTIONS_INSTALLBACKOUT_H
#define KOV_TRANSACTIONS_INSTALLBACKOUT_H

#include "Installation.h"
#include "TxnMessages.h"
#include "TxnObject.h"
#include "TxnSession.h"

class KOVINSToc;

namespace kovtxn {

// What tells the two back-outs apart in their messages.
struct BackOutKind {
  const char* operation;  // "Rollback", "RemoveHFX": the keys' operation
};
extern const BackOutKind kBackOutServicePack;
extern const BackOutKind kBackOutHotfix;

// Backs out the install whose record `session` took up (Start answered
// kResume with an install's head) on `selected`, whose table `table` is the
// one PRESENT holds now (null when none is loaded). Failures and warnings go
// to `report`. 0 when the tree is as before the install (`table` is then
// the one PRESENT holds, taken out of it in place); -13 when a step failed and -14 when a stop
// was asked for, the record kept for the next run.
int BackOutInstall(const BackOutKind& kind, const Installation& selected, KOVINSToc* table,
                   TxnSession& session, const TxnObject& object, const Reporter& report);

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_INSTALLBACKOUT_H
