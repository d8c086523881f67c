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
#include "KOVUnicodeString.h"
#include "QXINSTDATA_export.h"

class KOVINSInstToc;
class KOVInsMsgBuffer;

extern "C" QXINSTDATA_EXPORT int ORVELLA_ZEB2_INTERNAL_QXINSTDATA(void);

// Progress of a long transaction. `done` of `total` file entries were handled;
// `total` is 0 while it is not yet known. Tools derive from it, so it gains no
// virtual function: a new callback gets an interface of its own.
class QXINSTDATA_EXPORT KOVInsProgress {
 public:
  virtual ~KOVInsProgress();
  virtual void OnProgress(const char* operation, long long done, long long total) = 0;
};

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

  // Transactions.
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

  // Installs. InstallSP puts the service pack in the payload folder `payload`
  // onto the installation of `selector` and leaves it pending; InstallHFX
  // installs a hot fix on the main installation. 0 when done, 1 when done with
  // a warning, -13 when a step failed (a rerun finishes), -20..-29 and
  // -30..-39 for a refusal with nothing changed (docs/kovinst.md).
  int InstallSP(const char* payload, int selector);
  int InstallHFX(const char* payload);
  // Non-zero lets the installs take a payload without a signature, with a
  // warning (for one's own test payloads); a bad signature is always refused.
  void SetAllowUnsigned(int allow);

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
