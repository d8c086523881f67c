// The transactions' members: each makes the installation its selector names
// and what the transaction may use of the object, then runs the transaction
// (transactions/Commit.cpp, Rollback.cpp, RemoveHFX.cpp, Install.cpp).
#include <algorithm>
#include <thread>

#include "KOVINSToc.h"
#include "KOVInsData.h"
#include "Selector.h"
#include "data/KOVInsDataOwners.h"
#include "transactions/TxnObject.h"

// Gathers what a transaction may use of the object: its streams, its settings and three callbacks.
// The callbacks hold `data` by reference and the selector by value, so the result must not be used
// after `data` is gone. The settings are read here, once for each transaction, so a later SetJobs
// or SetLockTimeout acts on the transactions started after it.
kovtxn::TxnObject KOVInsData::Owners::Object(KOVInsData& data, int selector) {
  kovtxn::TxnObject object;
  object.messages = data.DataMsgStream;
  object.progress = data.Progress;
  object.events = data.Owned->events;
  object.jobs = data.Owned->jobs;
  object.lockTimeout = data.Owned->lockTimeout;
  // The installation is selected again after the replacement, so that the transaction goes on with
  // the table the object now holds and not with the pointer it had before.
  object.replaceTable = [&data, selector](KOVINSInstToc* table) {
    data.ReplaceTable(selector, table);
    return Select(data, selector).table;
  };
  object.refreshTable = [&data, selector](KOVINSInstToc* table) {
    Owners& owned = *data.Owned;
    // This is the difference from replaceTable: the present table is put on the `retired` list
    // first. The order matters, because ReplaceTable puts the new table in its place and the old
    // one could no longer be found through the selection.
    owned.retired.push_back(Select(data, selector).main ? owned.toc : owned.tocZEB2);
    data.ReplaceTable(selector, table);
    return Select(data, selector).table;
  };
  // The selector decides which of the two integrity checks runs, so that a transaction checks the
  // installation it has worked on.
  object.checkIntegrity = [&data, selector] {
    return Select(data, selector).main ? data.CheckIntegrity(0) : data.CheckIntegrityZEB2(0);
  };
  return object;
}

// The same selector goes to Select and to Object, here and in the members below. If they differed,
// the transaction would change the files of one installation and replace the table of the other.
int KOVInsData::Commit(int selector) {
  return kovtxn::Commit(Owners::Select(*this, selector), Owners::Object(*this, selector));
}

int KOVInsData::Rollback(int selector) {
  return kovtxn::Rollback(Owners::Select(*this, selector), Owners::Object(*this, selector));
}

// Takes no selector: hot fixes are removed from the main installation. The name handed on is the
// HFXName member as it stands, the one that GetHFXLevel refreshes from the table.
int KOVInsData::RemoveHFX() {
  const int selector = kovlayout::kSelectMain;
  return kovtxn::RemoveHotfix(Owners::Select(*this, selector), HFXName,
                              Owners::Object(*this, selector));
}

// The payload's path is handed on as given, together with the setting of SetAllowUnsigned at the
// time of the call.
int KOVInsData::InstallSP(const char* payload, int selector) {
  return kovtxn::InstallServicePack(Owners::Select(*this, selector), payload, Owned->allowUnsigned,
                                    Owners::Object(*this, selector));
}

// Installs into the main installation, the one that RemoveHFX works on, so there is no selector to
// pass.
int KOVInsData::InstallHFX(const char* payload) {
  const int selector = kovlayout::kSelectMain;
  return kovtxn::InstallHotfix(Owners::Select(*this, selector), payload, Owned->allowUnsigned,
                               Owners::Object(*this, selector));
}

// Any value but 0 allows unsigned payloads. The setting holds for each later install through this
// object, service packs and hot fixes alike, until it is set again.
void KOVInsData::SetAllowUnsigned(int allow) { Owned->allowUnsigned = allow != 0; }

// All negative values become -1, so that there is one such value to test for: -7 is stored as -1,
// while 0 and 30 are stored as they are.
void KOVInsData::SetLockTimeout(int seconds) { Owned->lockTimeout = seconds < 0 ? -1 : seconds; }

// 0 chooses the number by the machine, a positive number is taken up to kJobsMax, and a negative
// one changes nothing. The number in force is returned in each case, so a call with -1 just reads
// it.
int KOVInsData::SetJobs(int jobs) {
  if (jobs == 0) {
    const unsigned cores = std::thread::hardware_concurrency();
    // The standard library may return 0 when it cannot tell the number of cores, and one job is
    // used then. The automatic choice is held to kAutoJobsMax here and, like an explicit number,
    // to kJobsMax below.
    jobs = cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, kAutoJobsMax));
  }
  if (jobs > 0) Owned->jobs = std::min(jobs, static_cast<int>(kJobsMax));
  return Owned->jobs;
}
