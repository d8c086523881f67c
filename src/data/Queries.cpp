// The queries: what Init stored, and what the tables answer.
#include <cerrno>

#include "KOVINSToc.h"
#include "KOVInsData.h"
#include "KOVSystem.h"
#include "data/KOVInsDataOwners.h"
#include "transactions/record/TxnRecord.h"

namespace {

// Package kinds and item filters of the list queries.
const int kProduct = 2;
const int kConfig = 4;
const int kMainItems = 0;
const int kSDKItems = 4;

// Lets the table fill the caller's list and then takes the count from the list, not from the
// table. Without a table the count is therefore that of the names the list already held. Without a
// list `*count` is not written, so a caller who passes none must not read it.
void ListPackages(const KOVINSInstToc* table, int kind, int type, int* count,
                  KOVINSStockNameInst* list) {
  if (table != nullptr) table->GetPackageInst(kind, type, list, 1);
  if (list != nullptr && count != nullptr) *count = static_cast<int>(list->GetNbName());
}

// Sets `*level` to the table's current (1) or last (0) service-pack level, 0
// without a table, and returns it.
int StoreLevel(const KOVINSInstToc* table, int current, int* level) {
  *level = table != nullptr ? table->GetSPKLevel(current) : 0;
  return *level;
}

}  // namespace

// Hands out the object's own characters, not a copy: the caller must not release them, and what is
// written through the pointer changes the object. The same holds for the unload folders below.
char* KOVInsData::GetGALevel() { return GALevel; }
char* KOVInsData::GetGALevelZEB2() { return GALevelZEB2; }

// Without a table the count is 0, which a caller cannot tell from a table that itself reports 0.
// For the second installation IsZEB2Installed tells the two apart.
int KOVInsData::GetNbToc() { return Toc != nullptr ? Toc->GetNbToc() : 0; }
int KOVInsData::GetNbTocZEB2() { return TocZEB2 != nullptr ? TocZEB2->GetNbToc() : 0; }

void KOVInsData::GetListInstallProduct(int* count, KOVINSStockNameInst* list) {
  ListPackages(Toc, kProduct, kMainItems, count, list);
}
void KOVInsData::GetListInstallConfig(int* count, KOVINSStockNameInst* list) {
  ListPackages(Toc, kConfig, kMainItems, count, list);
}
// The two ZEB2 lists ask the second table and pass the item filter 4 where the main lists pass 0.
// The package kinds, 2 for products and 4 for configurations, are the same for both installations.
void KOVInsData::GetListInstallProductZEB2(int* count, KOVINSStockNameInst* list) {
  ListPackages(TocZEB2, kProduct, kSDKItems, count, list);
}
void KOVInsData::GetListInstallConfigZEB2(int* count, KOVINSStockNameInst* list) {
  ListPackages(TocZEB2, kConfig, kSDKItems, count, list);
}

char* KOVInsData::GetUnloadDir() { return UnloadDir; }
char* KOVInsData::GetUnloadDirOS() { return UnloadDirOS; }
char* KOVInsData::GetUnloadDirZEB2() { return UnloadDirZEB2; }

// Asks the table anew at each call and keeps the answer in the member of the selected
// installation, SPLevel or SPLevelZEB2, so this query changes the object. When the selection has
// no table, 0 is stored over the earlier level and returned.
int KOVInsData::GetSPLevel(int selector) {
  const kovtxn::Installation selected = Owners::Select(*this, selector);
  return StoreLevel(selected.table, 1, selected.main ? &SPLevel : &SPLevelZEB2);
}

// Takes the same path as GetSPLevel, but asks for the last level instead of the current one and
// keeps it in a separate pair of members.
int KOVInsData::GetLastSPLevel(int selector) {
  const kovtxn::Installation selected = Owners::Select(*this, selector);
  return StoreLevel(selected.table, 0, selected.main ? &LastSPLevel : &LastSPLevelZEB2);
}

// With a main table both members are refreshed before they are returned; without one, the caller
// gets the level and the name as they were last stored. `name` is set to the stored pointer
// itself, not to a copy of the characters.
int KOVInsData::GetHFXLevel(char*& name) {
  if (Toc != nullptr) {
    HFXLevel = KOVInsHFXLevelOf(Toc->GetHFXLevel());
    HFXName = Toc->GetHFXName();
  }
  name = HFXName;
  return HFXLevel;
}

// The answer 1 needs three things together: an installation folder, a current service-pack level
// other than 0 in the table, and a service-pack list present on disk. The table is asked before
// the path is composed, so that a level of 0 is answered without going to the disk.
int KOVInsData::IsSPK(int selector) {
  const kovtxn::Installation selected = Owners::Select(*this, selector);
  const char* folder = selected.folders.install;
  if (folder == nullptr) return 0;
  const KOVINSInstToc* table = selected.table;
  if (table == nullptr || table->GetSPKLevel(1) == 0) return 0;
  kovlayout::TreePath path;
  // A folder too long for the list's path has no list that could be named.
  if (!kovlayout::ComposePath(kovlayout::PathKind::kServicePackList, &path, folder)) return 0;
  // Mode 0 asks whether the list exists, not whether it can be read.
  return KOVFileAccess(path.c_str(), 0) == 0 ? 1 : 0;
}

// Answers from the table held in memory, not from the disk: 1 means that a second table is loaded
// at this moment.
int KOVInsData::IsZEB2Installed() { return TocZEB2 != nullptr ? 1 : 0; }

// Looks in the main table alone, with the filter for the main items; the second installation is
// not asked. A null name and a missing table both count as not installed.
int KOVInsData::IsInstalled(const char* name) {
  if (Toc == nullptr || name == nullptr) return 0;
  return Toc->IsInstalled(name, kMainItems);
}

namespace {

// The head of the record in the installation folder `folder`: 1 with *head
// set, 0 when there is none, -1 when it cannot be read or is damaged.
int ReadRecordHead(const char* folder, kovtxn::RecordHead* head) {
  // Both paths are composed before the disk is touched. A null folder, or one too long for either
  // path, counts as having no record (0), not as having a damaged one (-1).
  kovlayout::TreePath path, control;
  if (folder == nullptr || !kovlayout::ComposePath(kovlayout::PathKind::kRecord, &path, folder) ||
      !kovlayout::ComposePath(kovlayout::PathKind::kControlFolder, &control, folder)) {
    return 0;
  }
  // What the transactions refuse to read (a link at the record's name) is
  // no record they could finish.
  if (kovtxn::RecordAtItsName(control.c_str()) != 0) return -1;
  // This test has to follow the check of the record's name: a refused name has already given -1 by
  // now, so what is absent here is plainly no record.
  if (KOVFileAccess(path.c_str(), 0) != 0) return 0;
  kovtxn::RecordReader reader;
  const int error = reader.Open(path.c_str());
  if (error == ENOENT) return 0;  // completed meanwhile
  // Opening the record is not enough: it must also pass IsSound before its head is handed out.
  // `*head` is written just before the 1, so callers may use it after that result alone.
  if (error != 0 || !kovtxn::RecordReader::IsSound(path.c_str())) return -1;
  *head = reader.head();
  return 1;
}

}  // namespace

// Returns one of the kInterrupted values, 0 without a record and -1 for one that cannot be used.
// `*recorded` receives the selector written in the record, not the one passed in, and is set only
// when a sound record was read.
int KOVInsData::GetInterrupted(int selector, int* recorded) {
  kovtxn::RecordHead head;
  const int found = ReadRecordHead(Owners::Select(*this, selector).folders.install, &head);
  if (found != 1) return found;
  if (recorded != nullptr) *recorded = head.selector;
  switch (head.kind) {
    case kovtxn::TxnKind::kCommit:
      return kInterruptedCommit;
    case kovtxn::TxnKind::kRollback:
      return kInterruptedRollback;
    case kovtxn::TxnKind::kRemoveHotfix:
      return kInterruptedRemoveHFX;
    case kovtxn::TxnKind::kInstallSP:
      return kInterruptedInstallSP;
    case kovtxn::TxnKind::kInstallHotfix:
      return kInterruptedInstallHFX;
  }
  // The switch has no default, so a record whose kind is none of the five cases ends here, with
  // the same answer as a damaged record.
  return -1;
}

// Each output is optional and is written only when the result is 1. With 0 or -1 the caller's
// values stay as they were, so the result has to be tested before they are used.
int KOVInsData::GetInterruptedPayload(int selector, KOVUnicodeString* folder,
                                      KOVUnicodeString* name, int* level, KOVUnicodeString* sha256,
                                      int* isSigned) {
  kovtxn::RecordHead head;
  const int found = ReadRecordHead(Owners::Select(*this, selector).folders.install, &head);
  if (found != 1) return found;
  // Commit, rollback and the removal of a hot fix give 0 here, although GetInterrupted reports
  // them. A 0 therefore does not mean that nothing was interrupted, just that no install was.
  if (head.kind != kovtxn::TxnKind::kInstallSP && head.kind != kovtxn::TxnKind::kInstallHotfix) {
    return 0;
  }
  if (folder != nullptr) *folder = head.payloadFolder.c_str();
  if (name != nullptr) *name = head.payloadName.c_str();
  if (level != nullptr) *level = head.payloadLevel;
  if (sha256 != nullptr) *sha256 = head.manifest.c_str();
  if (isSigned != nullptr) *isSigned = head.payloadSigned ? 1 : 0;
  return 1;
}
