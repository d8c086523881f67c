// The install of a payload (KOVInsPayload.h) onto one installation, as one
// object over its run: Install.cpp drives it (InstallServicePack,
// InstallHotfix), InstallChecks.cpp holds what is checked before the first
// change, InstallStaging.cpp the copies of the delivered files,
// InstallPlacement.cpp what puts them in place and writes the control files.
//
// The manifest is never held: a run goes through it in passes (ForEachFile),
// each reading the file from its start, and each pass must read the bytes the
// first one checked (their SHA-256) or its work is not taken as done. What a
// run keeps per delivered file is four bits (whether the file it replaces
// existed, and how far it got); everything else is composed from the
// manifest's line when a pass comes to it.
#ifndef KOV_TRANSACTIONS_INSTALLER_H
#define KOV_TRANSACTIONS_INSTALLER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "EntrySteps.h"
#include "ExistenceProbe.h"
#include "FolderSteps.h"
#include "KOVFileSystem.h"
#include "KOVINSToc.h"
#include "KOVInsPayload.h"
#include "KOVSha256.h"
#include "TxnObject.h"
#include "TxnProgress.h"
#include "TxnRecord.h"
#include "TxnSession.h"

namespace kovtxn {

// What tells the two installs apart: their keys and codes. Each code is
// `base` minus the offset of its cause.
struct InstallKind {
  const char* name;  // "InstallSP", "InstallHFX": the keys' operation
  TxnKind txn;
  int base;  // -20 or -30
  bool hotfix;
};

// A table of contents read from a text, so that the new table is the table
// library's own reading of it (and refused as the library would refuse it).
class TextToc : public KOVINSToc {
 public:
  TextToc(const char* name, const std::string& text) { LoadFromText(name, text); }
};

class Installer {
 public:
  Installer(const InstallKind& kind, Installation selected, const char* payload, bool allowUnsigned,
            const TxnObject& object);
  int Run();

 private:
  // The causes of a refusal, by their offset from the kind's base code.
  enum Cause {
    kPayload = 0,     // the payload cannot be read, its manifest is malformed or of the other kind
    kUnsigned = 1,    // no signature, and unsigned payloads are not allowed
    kUnknownKey = 2,  // signed by a key that no trusted key bears
    kBadSignature = 3,  // the signature does not match the manifest
    kSignature = 4,     // the signature file is malformed, or the check could not be made
    kFiles = 5,         // a delivered file does not match the manifest
    kTarget = 6,        // the payload is for another installation
    kState = 7,         // the installation's state forbids it
    kTaken = 8,         // a name the install needs is taken, or a target is no regular file
    kSpace = 9,         // too little free space
    kStacked = 10,      // the other kind of install is open on the tree: kStackedCode
    // A delivered file reaches a control folder, or another delivered file,
    // through a link inside the tree: kReachedCode.
    kReached = 11,
    // A hot fix made for another service-pack level, or naming none: -20,
    // a code of the service packs' range that no service pack answers with,
    // since every code of the hot fixes' own is taken.
    kBase = -10,
  };
  // A service pack and a hot fix never stack: both name their backups
  // <file>.beforeSPK, so the second one's would take the first one's. One
  // code for both installs, beside their ranges.
  enum { kStackedCode = -40 };
  // A delivered path that leads into a control folder would replace the
  // installation's own files (a committed package's control list), and two
  // delivered paths that are one file would each take the other's backup.
  // One code for both installs, beside their ranges and -40.
  enum { kReachedCode = -41 };
  // What a pass's visitors answer besides 0 (go on) and errno values.
  enum {
    kMismatch = -1,  // a delivered file does not match the manifest
    kChanged = -2,   // the manifest no longer reads as the bytes checked
    kStopped = -3,   // a stop was asked for, or a step failed: the pass ends
    kRefused = -4,   // a check refused, its code in refused_
  };
  // A control list the install writes: one per package of a service pack,
  // one for a hot fix (all its packages' files).
  struct Package {
    std::string listName;
    std::vector<std::string> itemTocs;  // the .toc files of the items it adds
    std::size_t files = 0;
  };
  using PackageVisit = std::function<int(std::size_t package)>;
  using FileVisit = std::function<int(std::size_t index, const KOVInsPayloadFile& file)>;

  // Install.cpp: the passes and the run.
  // One pass over the manifest: `package` (when set) before the first file of
  // each control list (and, at the end, for those without files), `file` for
  // each delivered file with its number. 0 once the pass read the bytes
  // checked; the first nonzero answer of a visitor; kChanged when the
  // manifest cannot be read again as it was.
  int ForEachFile(const PackageVisit& package, const FileVisit& file);
  std::size_t ListOf(std::size_t manifestPackage) const {
    return kind_.hotfix ? 0 : manifestPackage;
  }
  std::string Key(const char* reason) const { return std::string(kind_.name) + "." + reason; }
  // Reports the refusal `reason` (its key's default text from the table)
  // and answers its result code.
  int Refuse(Cause cause, const char* reason, std::initializer_list<const char*> params);
  int RefusePayload(const std::string& why);
  int Failed(const char* path, int error);
  // The control list's entry of a file: ".\" and its path with backslashes.
  static std::string EntryWord(const KOVInsPayloadFile& file);
  // Its listed file, backup and temporary (displaced) name; false when they
  // do not fit.
  bool PathsOf(const KOVInsPayloadFile& file, EntryPaths* paths) const;

  // The second line of each .toc file the install writes for a control
  // list: the manifest's SHA-256, by which a later install of the same
  // payload knows it is there.
  std::string PayloadLine() const { return "# payload " + manifestHash_ + "\n"; }

  // InstallChecks.cpp: before the first change.
  int ReadManifest();
  // True when this payload is the one pending or installed at the current
  // level (a hot fix: the one installed): every control list's .toc file
  // bears its manifest's SHA-256. Reported; the install has nothing to do.
  bool AlreadyInstalled();
  int CheckSignature(const unsigned char* digest);  // null: the manifest cannot be hashed
  int CheckState();
  int CheckProducts();
  // No name the payload adds to the table (a package, a product, a
  // configuration) is one of the table's under case folding but for its
  // spelling: on Windows their control lists and .toc files would be one.
  int CheckNameCase();
  enum { kProductKind = 2 };  // KOVINSPkg's product
  int CheckBase();            // a hot fix's base is the current level
  // The plan pass: the record's entries (a fresh run) or their comparison
  // with the record (a resumed one), and with `checkTargets` each target's
  // names (a refusal's code in refused_). 0 or an errno value, kChanged.
  int Plan(bool resume, TxnSession* session, bool checkTargets);
  struct TargetFolder;  // the folder of the last target checked
  int CheckNames(const Package& package);
  int CheckTarget(TargetFolder& at, const EntryPaths& paths);
  // Whether the target folder `at` (its first existing folder `existing`,
  // held as `held`, null when it could not be) lies in a control folder,
  // and what other target folder it is one with.
  int CheckPlace(TargetFolder& at, const std::string& existing, KOVBeneathFolder* held);
  // A pass over the files of the target folders that are one with another:
  // two of one name there are one file.
  int CheckOneFile(const TargetFolder& at);
  int CheckSpace();
  int NewTable();
  // Opens `folder` (a path below the base folder, or the base folder) beneath
  // the base folder. 0 or an errno value: EXDEV or ELOOP when its way leaves
  // the base folder through a link, ENOENT when it is missing.
  int OpenBeneath(const std::string& folder, std::unique_ptr<KOVBeneathFolder>* held) const;
  // The missing `folder`'s way, up to its first existing folder: 0 when that
  // lies beneath the base folder and nothing but a missing name stands where
  // the install makes a folder, else why not (ELOOP, ENOTDIR, ...). Each
  // missing folder of the way goes into `missing`, for the count of slots.
  // `*existing` becomes the first folder of the way that exists, held open
  // in `*held`.
  int CheckFoldersToMake(const std::string& folder, std::set<std::string>* missing,
                         std::string* existing, std::unique_ptr<KOVBeneathFolder>* held) const;
  // What a folder's errno value from OpenBeneath says, in a refusal.
  static std::string FolderReason(int error);

  // InstallStaging.cpp: each delivered file read once.
  int Stage(ProgressMeter& progress);
  // A worker's own: the folders it holds open, its hash object, its steps
  // (the removal of a copy that did not match) and the folders they touched.
  struct Stager;
  // Calls `each(own, item)` for each file of a batch, from 0 to
  // `paths.size()` - 1, through the transactions' scheduler (FolderWork)
  // with the run's jobs: the files of one folder (the folder of `paths[item]`,
  // known by its identity) in the batch's order on one worker at a time,
  // each worker with its own stager; with one job, each on the calling
  // thread in the batch's order. Then takes the folders they changed into
  // the run's.
  void OnWorkers(const std::vector<std::string>& paths,
                 const std::function<void(Stager& own, std::size_t item)>& each);
  // A file of a batch staged on the workers, and what became of it.
  struct Staging {
    std::size_t index = 0;
    KOVInsPayloadFile file;
    bool write = false;        // copied, not only read and hashed
    bool run = true;           // false when its folders could not be made
    int outcome = 0;           // 0, kMismatch, or the errno value of a failed step
    bool hasDelta = false;     // built from the installed file and a delta
    KOVInsPayloadDelta delta;  // then its manifest's fields
  };
  // The file ForEachFile visits now, to stage (its delta with it).
  Staging ToStage(std::size_t index, const KOVInsPayloadFile& file, bool write) const;
  int StageBatch(std::vector<Staging>& batch, bool afterCheck);
  int CopyFile(Stager& own, const Staging& item) const;
  // The file of `item` built from the installed file (or its backup, where
  // a stopped run moved it aside) and its delta, into `out` (null: only
  // checked). 0; kMismatch with `*useWhole` set where the installed file is
  // not the base and the payload carries the whole file; kMismatch; or the
  // errno value of a failed write.
  int BuildFromDelta(Stager& own, const Staging& item, KOVWriteFile* out, bool* useWhole) const;
  // Why the file of a delta does not match, for a refusal's findings: its
  // delta, or the installed file that is not its base ("" when neither).
  std::string DeltaFinding(const KOVInsPayloadFile& file, const KOVInsPayloadDelta& delta) const;
  void Staged(std::size_t index, const EntryPaths& paths);
  void SyncCopies();
  int RefuseFiles(TxnSession& session, int why);
  // A copy or its flush failed while staging, before any file of this run
  // was put in place: -13, with the copies and the record taken away where
  // nothing is in place (TakeCopiesAway), else the record kept.
  int StagingFailed(TxnSession& session);
  bool TakeCopiesAway(TxnSession& session);
  int MakeFolders(const std::string& path);
  // A folder held open beneath a base folder, kept for the next path in it.
  struct HeldFolder {
    std::string path;
    std::unique_ptr<KOVBeneathFolder> folder;
  };
  // The folder of `path` (below `base`) held open beneath `base` in `*held`,
  // and `*name` the path's name in it. 0 or an errno value (EXDEV, ELOOP:
  // its way leaves `base` through a link).
  static int HoldFolderOf(HeldFolder* held, const std::string& base, const char* path,
                          const char** name);

  // InstallPlacement.cpp: the files in place, then the installation's own.
  void Place(ProgressMeter& progress, const char* recordPath);
  // A file of a batch put in place on the workers, and what became of it.
  struct Placing {
    std::size_t index;
    KOVInsPayloadFile file;
    int error = 0;        // the errno value of the step that failed
    bool onCopy = false;  // on its copy (its read-only flag), else its listed file
  };
  int PlaceBatch(std::vector<Placing>& batch, ProgressMeter& progress);
  void PlaceFile(Stager& own, Placing& item) const;
  int ControlFiles();
  int WriteSmall(const char* path, const std::string& content);
  int LevelFiles(const RecordHead& head);

  const InstallKind& kind_;
  Installation selected_;
  std::string payloadFolder_;
  std::string manifestPath_;
  bool allowUnsigned_;
  const TxnObject& object_;
  Reporter report_;
  bool warned_ = false;
  bool signed_ = true;  // false for an unsigned payload let through
  bool stepFailed_ = false;
  bool resume_ = false;  // a run that finishes what an earlier one began
  int refused_ = 0;      // the code of a check's refusal during a pass

  std::string manifestHash_;
  KOVInsPayload payload_;   // the manifest's head, packages and items: no files
  int format_ = 0;          // the manifest's format
  KOVInsPayloadBase base_;  // a hot fix's: the level it was made against
  std::vector<Package> packages_;
  std::size_t files_ = 0;     // the delivered files
  std::uint64_t bytes_ = 0;   // and their bytes
  bool pathTooLong_ = false;  // a delivered file's paths do not fit
  // Per delivered file, by its number in the manifest.
  std::vector<bool> existed_;  // the file it replaces existed at the start
  std::vector<bool> done_;     // a resumed run found it in place
  std::vector<bool> staged_;   // its copy is under its temporary name
  std::vector<bool> later_;    // in a folder the install makes: copied after the check
  // The delta of the file ForEachFile visits now, or null: valid during the visit.
  const KOVInsPayloadDelta* fileDelta_ = nullptr;
  std::string newTable_;  // the new PRESENT's text, checked by the table library
  TreePath control_, temp_, tocTemp_, present_temp_, spkList_;
  TreePath level_, levelBackup_, sdkLog_, sdkLogBackup_;
  std::set<std::string> folders_;        // the folders known to exist
  std::set<std::string> foldersToMake_;  // found missing by the targets' check
  std::set<std::string> copyFolders_;    // the folders the copies went to
  EntryPaths scratch_;                   // a delivery's paths, composed anew for each
  FolderSteps* steps_ = nullptr;         // the steps on the tree's files, for the run
  TouchedFolders* touched_ = nullptr;    // the folders they changed, made durable at the end
  int jobs_ = 1;                         // the workers staging may use
  std::vector<std::unique_ptr<Stager>> stagers_;
};

struct Installer::Stager {
  Stager(const std::string& payload, const char* base, const char* listPath)
      : source(payload), deltas(payload, KOVINS_PAYLOAD_DELTAS), steps(base, listPath, &touched) {}
  KOVInsDeliveredFiles source;  // the payload's files, read as every reader reads them
  KOVInsDeliveredFiles deltas;  // and its deltas
  HeldFolder copy;
  EntryPaths paths;
  TouchedFolders touched;
  FolderSteps steps;
};

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_INSTALLER_H
