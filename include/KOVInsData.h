// KOVInsData: one installed product tree, found through KOVInstallPath.
//
// Construct it, call Init once, then ask the queries, run the checks and the
// transactions, and destroy it. The object owns its two tables of contents,
// its path strings and its information-message stream; the GA level texts and
// the hot-fix name belong to the tables. A copy shares all of these with the
// original; each is released once, with its last holder.
//
// Installation selector: 10 selects the main installation, every other value
// the SDK (ZEB2) installed beside it; Commit and Rollback handle the SDK's
// service-pack log only with exactly 20.
//
// An object is used by one thread at a time.
#ifndef KOVINSDATA_H
#define KOVINSDATA_H

#include <iosfwd>

#include "KOVINSStockNameInst.h"
#include "KOVInsHooks.h"
#include "KOVUnicodeString.h"
#include "QXINSTDATA_export.h"

class KOVINSInstToc;
class KOVInsMsgBuffer;

extern "C" QXINSTDATA_EXPORT int ORVELLA_ZEB2_INTERNAL_QXINSTDATA(void);

class QXINSTDATA_EXPORT KOVInsData {
 public:
  // All fields empty; touches no file.
  KOVInsData();
  ~KOVInsData();
  // Both share what the source holds; see the header comment.
  KOVInsData(const KOVInsData& other);
  KOVInsData& operator=(const KOVInsData& other);

  // Locates and loads the installation. 0 on success; -1, -2 or -3 on failure,
  // with the catalog message in *message when it is not null.
  int Init(KOVUnicodeString* message);

  // Queries.
  char* GetGALevel();
  char* GetGALevelZEB2();
  int GetNbToc();
  int GetNbTocZEB2();
  void GetListInstallProduct(int* count, KOVINSStockNameInst* list);
  void GetListInstallConfig(int* count, KOVINSStockNameInst* list);
  void GetListInstallProductZEB2(int* count, KOVINSStockNameInst* list);
  void GetListInstallConfigZEB2(int* count, KOVINSStockNameInst* list);
  char* GetUnloadDir();
  char* GetUnloadDirOS();
  char* GetUnloadDirZEB2();
  int GetSPLevel(int selector);
  int GetLastSPLevel(int selector);
  int GetHFXLevel(char*& name);
  int IsSPK(int selector);
  int IsZEB2Installed();
  int IsInstalled(const char* name);

  // Information-message stream.
  void InitDataMsg();
  // Hands out the collected text, NUL-terminated; the caller releases it with
  // delete[] once. Null when no collection is open.
  void GetDataMsg(char*& text);
  void ClearDataMsg();

  // Languages and fonts, as display texts of the catalog "KOVInsData".
  int GetLanguages(KOVUnicodeString& text);
  int GetFonts(KOVUnicodeString& text);

  // Transactions. Rollback also backs out an interrupted install of a service
  // pack on the same selector, and RemoveHFX an interrupted install of a hot
  // fix (KOVInsTxnEvents::kBackingOut tells it): the tree is put back as it
  // was before the install, without the payload; 0, -13 or -14 as for their
  // own work.
  int Commit(int selector);
  int Rollback(int selector);
  int RemoveHFX();

  // Checks.
  int CheckPrereq(int ddrawRequired);
  int CheckIntegrity(int mode);
  int CheckIntegrityZEB2(int mode);
  int CheckSPKCodeZEB(KOVUnicodeString* message);

  // Receives the progress of the transactions; null (the default) for none.
  // The object does not own it.
  void SetProgress(KOVInsProgress* progress);

  // The resume record an interrupted transaction left in the control folder
  // of the installation `selector` names; touches nothing. 0: none; 1 a
  // commit, 2 a rollback, 3 a hot-fix removal, 4 a service-pack install, 5 a
  // hot-fix install, with the selector it ran with in *recorded (when not
  // null); -1 a record that cannot be read or is damaged. The next run of
  // the same operation and selector finishes it; an install's, the same
  // install with the same payload (GetInterruptedPayload).
  int GetInterrupted(int selector, int* recorded);
  enum {
    kInterruptedCommit = 1,
    kInterruptedRollback = 2,
    kInterruptedRemoveHFX = 3,
    kInterruptedInstallSP = 4,
    kInterruptedInstallHFX = 5
  };
  // The payload of the interrupted install that GetInterrupted answers 4 or
  // 5 for, as its record keeps it: the folder it was installed from (made
  // absolute), its name and level, its manifest's SHA-256 (64 lowercase
  // hexadecimal digits), and in *isSigned 1 when it was signed (0: it went
  // through SetAllowUnsigned). Each pointer may be null. 1 with the values
  // set (a record of an earlier version keeps no folder, name or level:
  // those are then empty and 0); 0 when no install is interrupted (nothing
  // is set); -1 for a record that cannot be read. Touches nothing.
  int GetInterruptedPayload(int selector, KOVUnicodeString* folder, KOVUnicodeString* name,
                            int* level, KOVUnicodeString* sha256, int* isSigned);

  // Receives what happens in the transactions (KOVInsTxnEvents); null (the
  // default) for nothing. The object does not own it.
  void SetTxnEvents(KOVInsTxnEvents* events);

  // Checks the installed files of the installation `selector` names against
  // the records its installs kept of what each package delivered (for a
  // file several packages delivered, the record of the latest one in the
  // table of contents counts). One line per finding goes into the
  // information-message stream, and to the receiver of SetFileFindings.
  // 1: every recorded file is as delivered; 2: findings; 0: no record at
  // all, the installation or its packages were installed by another tool
  // (a line says so); -1: no table of contents for the selector.
  int CheckFiles(int selector);

  // Receives each finding of CheckFiles; null (the default) for none. The
  // object does not own it.
  void SetFileFindings(KOVInsFileFindings* findings);

  // Installs. InstallSP puts the service pack in the payload folder `payload`
  // onto the installation of `selector` and leaves it pending; InstallHFX
  // installs a hot fix on the main installation. 0 when done, 1 when done with
  // a warning, -13 when a step failed (a rerun finishes), -20..-29 and
  // -30..-39 for a refusal with nothing changed (docs/kovinst.md), -40 for
  // either when the other kind is open: a service pack does not install
  // while a hot fix is installed, nor a hot fix while a service pack is
  // pending (both would take the same backup names), -41 for either when a
  // link inside the tree leads a delivered path into a control folder or
  // to another delivered file.
  int InstallSP(const char* payload, int selector);
  int InstallHFX(const char* payload);
  // Non-zero lets the installs take a payload without a signature, with a
  // warning (for one's own test payloads); a bad signature is always refused.
  void SetAllowUnsigned(int allow);

  // How many workers Commit, Rollback and RemoveHFX split their file work
  // over, folder by folder, InstallSP and InstallHFX the staging of the
  // delivered files (read, hashed, copied), and CheckFiles its hashing (the
  // other checks keep to the calling thread). 1 (the default) does all of it
  // on the calling thread and
  // starts no thread; 0 takes the machine's processors, at most
  // kAutoJobsMax; above 1 that many, at most kJobsMax. Results, messages and
  // files are the same for every number, and the hooks (SetProgress,
  // SetTxnEvents, SetFileFindings) are still called on the calling thread
  // only. A negative number is refused and changes nothing. Answers the
  // number of workers the next transaction will use.
  int SetJobs(int jobs);
  enum { kAutoJobsMax = 8, kJobsMax = 64 };

  // How long the transactions and installs wait for the lock that another
  // transaction holds on the installation: a negative number (the default)
  // as long as it holds it, 0 not at once, above 0 at most that many
  // seconds. A wait that ends without the lock refuses the call before any
  // change, as a lock that cannot be taken (KOVInsTxnEvents::kLockFailed,
  // error ETIMEDOUT); so does a stop asked for while waiting
  // (KOVInsTxnEvents::StopRequested, error EINTR). Either way the holder is
  // not touched.
  void SetLockTimeout(int seconds);

 protected:
  // Tools construct the object with the size their header gave them: these
  // fields keep their places and no field is added (new state goes behind
  // Owned).
  KOVINSInstToc* Toc;
  KOVINSInstToc* TocZEB2;
  char* UnloadDir;
  char* UnloadDirOS;
  char* UnloadDirZEB2;
  char* GALevel;
  char* GALevelZEB2;
  int SPLevel;
  int LastSPLevel;
  int SPLevelZEB2;
  int LastSPLevelZEB2;
  char* PresentPath;
  char* PresentPathZEB2;
  KOVInsMsgBuffer* DataMsgBuf;
  std::ostream* DataMsgStream;
  char* HFXName;
  signed char HFXLevel;
  int Languages;

  // Lets go of the selected table (10 the main one, another value the SDK's;
  // destroyed with its last holder) and holds `table` (may be null) in its
  // place, taking ownership of it; the GA level, and for the main table the
  // hot-fix name and level, are then taken anew from it (null and 0 without).
  void ReplaceTable(int selector, KOVINSInstToc* table);

 private:
  struct Owners;  // the shared ownership of what the fields point to
  Owners* Owned;  // never null
  KOVInsProgress* Progress;
};

#endif  // KOVINSDATA_H
