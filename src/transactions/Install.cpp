// Install: puts a payload (KOVInsPayload.h) onto one installation and leaves
// it in the state the other transactions consume: a service pack pending
// (SPK.list, a control list and .toc file per package, the backups of the
// replaced files, the level file and its backup, PRESENT with the new table),
// or a hot fix installed (its control list and .toc file, the backups,
// LevelHFX.txt, its table in PRESENT).
//
// Everything that can refuse is checked before the first change: the
// signature over the manifest's bytes, the manifest, the installation's state,
// each target's names, the free space, and the new table itself. Then the
// record lists every delivered file with whether the file it replaces
// existed; a run that stops after that point is finished by the next run with
// the same payload, which finds how far each file got from the tree: its
// temporary copy (its displaced name, which no delivered path may bear and
// which was free at the start), its backup, its listed file.
//
// Each delivered file is read once: staging copies it to its temporary name
// and hashes it on the way (a file in a folder the install makes is only
// hashed then, and copied once every file matched). A file whose size or
// hash does not match the manifest refuses the install as a check before the
// first change would: the copies go, then the record, and the tree is as it
// was. Once every file matched, the copies are flushed in one batch; then
// each replaced file is moved to its backup (attributes and all) and the copy
// renamed into its place, and the folders made durable. Then each package's
// control list and .toc file.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ControlPaths.h"
#include "EntrySteps.h"
#include "ExistenceProbe.h"
#include "FolderSteps.h"
#include "KOVFileSystem.h"
#include "KOVINSToc.h"
#include "KOVInsPayload.h"
#include "KOVInsSignature.h"
#include "KOVSha256.h"
#include "KOVSystem.h"
#include "PresentWriter.h"
#include "RecordStore.h"
#include "TxnMessages.h"
#include "TxnObject.h"
#include "TxnProgress.h"
#include "TxnRecord.h"
#include "TxnSession.h"
#include "data/TableInfo.h"

namespace kovtxn {
namespace {

// What tells the two installs apart: their keys, texts and codes. Each code
// is `base` minus the offset of its cause.
struct InstallKind {
  const char* name;   // "InstallSP", "InstallHFX": the keys' operation
  const char* shown;  // the operation in default texts
  TxnKind txn;
  int base;  // -20 or -30
  bool hotfix;
};
const InstallKind kInstallSP = {"InstallSP", "Installing service pack", TxnKind::kInstallSP, -20,
                                false};
const InstallKind kInstallHotfix = {"InstallHFX", "Installing hot fix", TxnKind::kInstallHotfix,
                                    -30, true};

// The causes of a refusal, by their offset from the kind's base code.
enum Cause {
  kPayload = 0,       // the payload cannot be read, its manifest is malformed or of the other kind
  kUnsigned = 1,      // no signature, and unsigned payloads are not allowed
  kUnknownKey = 2,    // signed by a key that no trusted key bears
  kBadSignature = 3,  // the signature does not match the manifest
  kSignature = 4,     // the signature file is malformed, or the check could not be made
  kFiles = 5,         // a delivered file does not match the manifest
  kTarget = 6,        // the payload is for another installation
  kState = 7,         // the installation's state forbids it
  kTaken = 8,         // a name the install needs is taken, or a target is no regular file
  kSpace = 9,         // too little free space
};

// Free space kept beside the delivered files: a margin for the control
// files, PRESENT and the file system's own blocks.
const std::uint64_t kMarginBytes = 16u << 20;
const std::uint64_t kPerFileBytes = 4096;
// Free file slots (inodes) kept beside the ones counted: SPK.list, the level
// files, the SDK log, the temporaries the control files are written under,
// and room for the file system's other users during a long install.
const std::uint64_t kMarginSlots = 1024;

std::string Key(const InstallKind& kind, const char* reason) {
  return std::string(kind.name) + "." + reason;
}

class Install {
 public:
  Install(const InstallKind& kind, Installation selected, const char* payload, bool allowUnsigned,
          const TxnObject& object)
      : kind_(kind),
        selected_(selected),
        payloadFolder_(payload ? payload : ""),
        allowUnsigned_(allowUnsigned),
        object_(object),
        report_(object.messages, MessageBuilder::kInsMsg, kind.name, "", object.events) {}

  int Run();

 private:
  // A delivered file. Its paths are composed when needed: a service pack of
  // a million files holds no million paths.
  struct Delivery {
    const KOVInsPayloadFile* file;
    bool existed = false;  // the file it replaces existed at the start
    bool done = false;     // a resumed run found it in place
    bool staged = false;   // its copy is under its temporary name
  };
  // The control list's entry of a file: ".\" and its path with backslashes.
  static std::string EntryWord(const Delivery& d);
  // Its listed file, backup and temporary (displaced) name; false when they
  // do not fit.
  bool PathsOf(const Delivery& d, EntryPaths* paths) const;
  struct Package {
    const KOVInsPayloadPackage* package;
    std::string listName;  // the control list's name
    std::vector<Delivery> files;
    std::vector<std::string> itemTocs;  // the .toc files of the items it adds
  };

  int Refuse(Cause cause, const char* reason, const std::string& text,
             std::initializer_list<const char*> params);
  int Failed(const char* path, int error);
  int CheckSignature(const std::string& manifest);
  int Plan(bool resume, TxnSession* session);
  int CheckState();
  int CheckTargets();
  int CheckSpace();
  std::uint64_t FoldersToMake() const;
  int NewTable();
  int Stage(ProgressMeter& progress, std::vector<std::string>* copies);
  int RefuseFiles(TxnSession& session);
  void PlacePackage(Package& package, ProgressMeter& progress);
  int WriteSmall(const char* path, const std::string& content);
  int ControlFiles(const Package& package);
  int LevelFiles(const RecordHead& head);
  std::string ControlListText(const Package& package) const;
  // What CopyFile answers for a delivered file that does not match the
  // manifest (size, hash, kind, or not readable): no errno value.
  enum { kMismatch = -1 };
  int CopyFile(const Delivery& delivery, const EntryPaths& paths, bool write);

  int MakeFolders(const std::string& path);
  // Opens `folder` (a path below the base folder, or the base folder) beneath
  // the base folder. 0 or an errno value: EXDEV or ELOOP when its way leaves
  // the base folder through a link, ENOENT when it is missing.
  int OpenBeneath(const std::string& folder, std::unique_ptr<KOVBeneathFolder>* held) const;
  // The missing `folder`'s way, up to its first existing folder: 0 when that
  // lies beneath the base folder and nothing but a missing name stands where
  // the install makes a folder, else why not (ELOOP, ENOTDIR, ...).
  int CheckFoldersToMake(const std::string& folder) const;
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
  // What a folder's errno value from OpenBeneath says, in a refusal.
  static std::string FolderReason(int error);

  const InstallKind& kind_;
  Installation selected_;
  std::string payloadFolder_;
  bool allowUnsigned_;
  const TxnObject& object_;
  Reporter report_;
  bool warned_ = false;
  bool stepFailed_ = false;
  bool resume_ = false;  // a run that finishes what an earlier one began

  std::string manifestHash_;
  KOVInsPayload payload_;
  std::vector<Package> packages_;
  std::string newTable_;  // the new PRESENT's text, checked by the table library
  TreePath control_, temp_, present_temp_, spkList_;
  TreePath level_, levelBackup_, sdkLog_, sdkLogBackup_;
  std::set<std::string> folders_;  // the folders known to exist
  // The folders of the last payload file read and of the last copy, held
  // open beneath the payload's files and the base folder.
  HeldFolder source_, copy_;
  EntryPaths scratch_;            // a delivery's paths, composed anew for each
  KOVSha256 hash_;                // the delivered files' digests, one after the other
  FolderSteps* steps_ = nullptr;  // the steps on the tree's files, for the run
};

std::string Install::EntryWord(const Delivery& d) {
  std::string word = ".\\" + d.file->path;
  for (char& c : word) c = c == '/' ? '\\' : c;
  return word;
}

bool Install::PathsOf(const Delivery& d, EntryPaths* paths) const {
  std::string word = EntryWord(d);
  return NameEntry(&word[0], selected_.folders.base, true, paths) == nullptr;
}

int Install::Refuse(Cause cause, const char* reason, const std::string& text,
                    std::initializer_list<const char*> params) {
  report_.Report(Key(kind_, reason).c_str(), text, params);
  return kind_.base - cause;
}

// A file step that failed after the first change: reported as a warning; the
// run goes on where that loses nothing and ends incomplete, its record kept.
int Install::Failed(const char* path, int error) {
  const std::string why = ErrorText(error);
  report_.Report(
      Key(kind_, "WarnStepFailed").c_str(),
      KOVInsComposeText("Warning %s - A step on %s failed: %s\n", kind_.shown, path, why.c_str()),
      {path, why.c_str()});
  stepFailed_ = true;
  return error;
}

int Install::CheckSignature(const std::string& manifest) {
  const KOVInsTrust trust = KOVInsCheckPayloadSignature(payloadFolder_.c_str(), manifest);
  const char* folder = payloadFolder_.c_str();
  const char* why = trust.reason.c_str();
  switch (trust.answer) {
    case KOVInsTrust::kVerified:
      return 0;
    case KOVInsTrust::kUnsigned:
      if (allowUnsigned_) {
        report_.Report(Key(kind_, "WarnUnsigned").c_str(),
                       KOVInsComposeText("Warning %s - The payload %s is not signed; installed "
                                         "as unsigned payloads are allowed\n",
                                         kind_.shown, folder),
                       {folder});
        warned_ = true;
        return 0;
      }
      return Refuse(kUnsigned, "ErrUnsigned",
                    KOVInsComposeText("Error %s - The payload %s is not signed : %s\n", kind_.shown,
                                      folder, why),
                    {folder, why});
    case KOVInsTrust::kUnknownKey:
    case KOVInsTrust::kMalformedKey:
      return Refuse(kUnknownKey, "ErrUnknownKey",
                    KOVInsComposeText("Error %s - The payload %s is signed by key %s, which is "
                                      "not trusted : %s\n",
                                      kind_.shown, folder, trust.key_id.c_str(), why),
                    {folder, trust.key_id.c_str(), why});
    case KOVInsTrust::kBadSignature:
      return Refuse(kBadSignature, "ErrBadSignature",
                    KOVInsComposeText("Error %s - The signature of the payload %s does not "
                                      "match its manifest : %s\n",
                                      kind_.shown, folder, why),
                    {folder, why});
    default:
      return Refuse(kSignature, "ErrSignature",
                    KOVInsComposeText("Error %s - The signature of the payload %s cannot be "
                                      "checked : %s\n",
                                      kind_.shown, folder, why),
                    {folder, why});
  }
}

// Makes the folders of `path` the payload brings, each found or made beneath
// the base folder: a link planted where one is made is not followed out.
int Install::MakeFolders(const std::string& path) {
  const std::size_t cut = path.rfind(KOVPathSeparator);
  if (cut == std::string::npos || cut == 0) return 0;
  const std::string folder = path.substr(0, cut);
  if (folders_.count(folder)) return 0;
  KOVFileInfo info;
  KOVFileSystem* fs = KOVFileSystem::Current();
  if (fs->Stat(folder.c_str(), &info) != 0 || !info.exists) {
    if (const int error = MakeFolders(folder)) return error;
    if (const int error = fs->CreateFolder(folder.c_str())) return error;
  }
  // Missing beneath only where the base's files are not the current ones
  // (a dry run's folders live in memory).
  std::unique_ptr<KOVBeneathFolder> held;
  const int error = OpenBeneath(folder, &held);
  if (error != 0 && error != ENOENT) return error;
  folders_.insert(folder);
  return 0;
}

// The plan: each package's deliveries with their paths. A fresh run checks
// each target and records whether it existed; a resumed run takes that from
// its record, which must list the same files in the same order.
int Install::Plan(bool resume, TxnSession* session) {
  RecordReader record;
  ExistenceProbe probe;  // one listing of each folder, not a call per file
  // A resumed run must know which targets existed at the start: without its
  // record it cannot tell a file it put in place from one it replaced.
  if (resume) {
    const int error = record.Open(session->recordPath());
    if (error != 0) return error;
  }
  for (const KOVInsPayloadPackage& package : payload_.packages) {
    if (kind_.hotfix && !packages_.empty()) {
      // A hot fix has one control list: its own name.
    } else {
      Package planned;
      planned.package = &package;
      planned.listName = kind_.hotfix ? payload_.name : package.name;
      packages_.push_back(planned);
      if (!resume) session->writer().List(planned.listName.c_str());
      if (resume && record.Next() != RecordReader::kList) return EBADMSG;
    }
    Package& into = packages_.back();
    for (const KOVInsPayloadItem& item : package.items) into.itemTocs.push_back(item.name);
    for (const KOVInsPayloadFile& file : package.files) {
      Delivery delivery;
      delivery.file = &file;
      const std::string entry = EntryWord(delivery);
      EntryPaths& paths = scratch_;  // no 12 KiB zeroed per file
      if (!PathsOf(delivery, &paths)) return ENAMETOOLONG;
      if (resume) {
        if (record.Next() != RecordReader::kEntry || entry != record.entry()) {
          return EBADMSG;
        }
        delivery.existed = record.state().listed;
      } else {
        delivery.existed = probe.Access(paths.listed.c_str()) == 0;
        EntryState state;
        state.listed = delivery.existed;
        session->writer().Entry(entry.c_str(), state);
      }
      into.files.push_back(delivery);
    }
  }
  if (resume && record.Next() != RecordReader::kEnd) return EBADMSG;
  return 0;
}

// Every name the install will take must be free, and every file it replaces
// a regular file: nothing is overwritten that a backup or another file needs.
int Install::CheckTargets() {
  KOVFileSystem* fs = KOVFileSystem::Current();
  auto taken = [&](const char* path, const char* why) {
    return Refuse(
        kTaken, "ErrTaken",
        KOVInsComposeText("Error %s - Cannot install over %s : %s\n", kind_.shown, path, why),
        {path, why});
  };
  auto exists = [&](const char* path) { return fs->Access(path, 0) == 0; };
  std::string heldFolder;  // the folder of the last delivered file, held open beneath the base
  std::unique_ptr<KOVBeneathFolder> held;  // null when the install makes it
  // The held folder's names that are no regular files, from one listing
  // (false: it cannot be listed, each name is asked for); whether the other
  // names exist comes from one listing of the folder too.
  std::unordered_map<std::string, KOVEntryType> others;
  bool listed = false;
  ExistenceProbe probe;
  for (const Package& package : packages_) {
    TreePath list, toc;
    if (!ComposePath(PathKind::kControlList, &list, selected_.folders.install,
                     package.listName.c_str()) ||
        !ComposePath(PathKind::kTocFile, &toc, selected_.folders.install,
                     package.listName.c_str())) {
      return taken(package.listName.c_str(), "its path is too long");
    }
    if (exists(list.c_str())) return taken(list.c_str(), "a control list of that name exists");
    if (exists(toc.c_str())) return taken(toc.c_str(), "a table file of that name exists");
    for (const std::string& item : package.itemTocs) {
      if (!ComposePath(PathKind::kTocFile, &toc, selected_.folders.install, item.c_str())) {
        return taken(item.c_str(), "its path is too long");
      }
      if (exists(toc.c_str())) return taken(toc.c_str(), "a table file of that name exists");
    }
    for (const Delivery& d : package.files) {
      EntryPaths& paths = scratch_;  // no 12 KiB zeroed per file
      PathsOf(d, &paths);
      const std::string listedPath = paths.listed.c_str();
      const std::string folder = listedPath.substr(0, listedPath.rfind(KOVPathSeparator));
      if (folder != heldFolder) {
        heldFolder = folder;
        held.reset();
        int error = OpenBeneath(folder, &held);
        // A folder the install makes: what is there of its way must be folders.
        if (error == ENOENT) error = CheckFoldersToMake(folder);
        if (error != 0) return taken(listedPath.c_str(), FolderReason(error).c_str());
        std::vector<std::pair<std::string, KOVEntryType>> found;
        listed = held && held->ListOthers(&found) == 0;
        others.clear();
        for (auto& other : found) others.emplace(std::move(other.first), other.second);
      }
      if (!held) continue;  // its folder is made by the install: nothing is in the way
      // The kinds of what is there, a link or a FIFO told as one, never followed.
      for (const TreePath* path : {&paths.listed, &paths.backup, &paths.displaced}) {
        const char* name = std::strrchr(path->c_str(), KOVPathSeparator) + 1;
        KOVEntryType type = KOVEntryType::kMissing;
        if (listed) {
          const auto other = others.find(name);
          type = other != others.end()              ? other->second
                 : probe.Access(path->c_str()) == 0 ? KOVEntryType::kFile
                                                    : KOVEntryType::kMissing;
        } else if (const int error = held->Type(name, &type)) {
          return taken(path->c_str(), ErrorText(error).c_str());
        }
        if (type == KOVEntryType::kMissing) continue;
        if (path != &paths.listed) return taken(path->c_str(), "it exists");
        if (type == KOVEntryType::kLink) return taken(path->c_str(), "it is a link");
        if (type != KOVEntryType::kFile) return taken(path->c_str(), "it is not a regular file");
      }
    }
  }
  return 0;
}

int Install::OpenBeneath(const std::string& folder, std::unique_ptr<KOVBeneathFolder>* held) const {
  const std::string base = selected_.folders.base;
  if (folder == base)
    return KOVOpenFolderBeneath(KOVFileSystem::Current(), base.c_str(), ".", held);
  if (folder.size() <= base.size() + 1 || folder.compare(0, base.size(), base) != 0 ||
      folder[base.size()] != KOVPathSeparator) {
    return EXDEV;
  }
  return KOVOpenFolderBeneath(KOVFileSystem::Current(), base.c_str(),
                              folder.c_str() + base.size() + 1, held);
}

int Install::CheckFoldersToMake(const std::string& folder) const {
  std::string child = folder;
  for (;;) {
    const std::size_t cut = child.rfind(KOVPathSeparator);
    if (cut == std::string::npos || cut < std::string(selected_.folders.base).size()) return 0;
    const std::string parent = child.substr(0, cut);
    std::unique_ptr<KOVBeneathFolder> held;
    const int error = OpenBeneath(parent, &held);
    if (error == ENOENT) {
      child = parent;
      continue;
    }
    if (error != 0) return error;
    // The first missing folder of the way: a dangling link at its name is no folder.
    KOVEntryType type = KOVEntryType::kMissing;
    if (held->Type(child.c_str() + cut + 1, &type) != 0 || type == KOVEntryType::kMissing) return 0;
    return type == KOVEntryType::kLink ? ELOOP : ENOTDIR;
  }
}

int Install::HoldFolderOf(HeldFolder* held, const std::string& base, const char* path,
                          const char** name) {
  const char* cut = std::strrchr(path, KOVPathSeparator);
  const std::size_t length = cut ? static_cast<std::size_t>(cut - path) : 0;
  if (!cut || length < base.size() ||
      std::string::traits_type::compare(path, base.c_str(), base.size()) != 0) {
    return EXDEV;
  }
  *name = cut + 1;
  if (held->folder && held->path.size() == length &&
      held->path.compare(0, length, path, length) == 0) {
    return 0;
  }
  held->folder.reset();
  held->path.assign(path, length);
  const char* relative = length == base.size() ? "." : path + base.size() + 1;
  if (length != base.size() && path[base.size()] != KOVPathSeparator) return EXDEV;
  const std::string folder(relative, static_cast<std::size_t>(cut - relative));
  return KOVOpenFolderBeneath(KOVFileSystem::Current(), base.c_str(),
                              length == base.size() ? "." : folder.c_str(), &held->folder);
}

std::string Install::FolderReason(int error) {
  if (error == EXDEV || error == ELOOP)
    return "its folder lies out of the installation through a link";
  if (error == ENOTDIR) return "a folder on its way is not a folder";
  return ErrorText(error);
}

int Install::CheckSpace() {
  std::uint64_t needed = kMarginBytes;
  // A copy per delivered file (a backup is a rename: it takes no new slot),
  // each package's control list and .toc file, each item's .toc file.
  std::uint64_t slots = kMarginSlots + FoldersToMake();
  for (const Package& package : packages_) {
    for (const Delivery& d : package.files) needed += d.file->size + kPerFileBytes;
    slots += package.files.size() + 2 + package.itemTocs.size();
  }
  // The same refusal for either count; `format` takes the kind, the
  // folder, the count needed and the count free.
  auto refuse = [&](const char* reason, const char* format, const char* folder, std::uint64_t need,
                    std::uint64_t have) {
    const std::string n = std::to_string(need), h = std::to_string(have);
    return Refuse(kSpace, reason,
                  KOVInsComposeText(format, kind_.shown, folder, n.c_str(), h.c_str()),
                  {folder, n.c_str(), h.c_str()});
  };
  // A file system that cannot tell is not judged.
  std::uint64_t free = 0;
  const char* install = selected_.folders.install;
  if (KOVFreeSpace(install, &free) == 0 && free < needed) {
    return refuse("ErrSpace", "Error %s - Too little free space in %s : %s bytes needed, %s free\n",
                  install, needed, free);
  }
  const char* base = selected_.folders.base;
  if (KOVFreeFileSlots(base, &free) == 0 && free < slots) {
    return refuse("ErrSlots",
                  "Error %s - Too few free file slots in %s : %s files and folders needed, %s "
                  "free\n",
                  base, slots, free);
  }
  return 0;
}

// The folders the install makes: each missing folder on the way of a
// delivered file below the base folder, counted once, with one call per
// folder (not per file).
std::uint64_t Install::FoldersToMake() const {
  KOVFileSystem* fs = KOVFileSystem::Current();
  std::set<std::string> asked;  // below the base folder, '/' separated
  std::string last;
  std::uint64_t missing = 0;
  for (const Package& package : packages_) {
    for (const Delivery& d : package.files) {
      const std::string& path = d.file->path;
      const std::size_t cut = path.rfind('/');
      if (cut == std::string::npos || (cut == last.size() && path.compare(0, cut, last) == 0)) {
        continue;
      }
      last.assign(path, 0, cut);
      for (std::string folder = last; !folder.empty() && asked.insert(folder).second;) {
        std::string full = std::string(selected_.folders.base) + KOVPathSeparator;
        for (char c : folder) full += c == '/' ? KOVPathSeparator : c;
        if (fs->Access(full.c_str(), 0) == 0) break;
        ++missing;
        const std::size_t up = folder.rfind('/');
        folder.resize(up == std::string::npos ? 0 : up);
      }
    }
  }
  return missing;
}

// A table of contents read from a text, so that the new table is the table
// library's own reading of it (and refused as the library would refuse it).
class TextToc : public KOVINSToc {
 public:
  TextToc(const char* name, const std::string& text) { LoadFromText(name, text); }
};

// The new PRESENT's text: the table as it stands and the payload's table
// after it, checked by the table library before anything changes.
int Install::NewTable() {
  std::ostringstream out;
  out << *selected_.table;
  std::string text = out.str();
  if (kind_.hotfix) {
    text += "toc HF " + std::to_string(payload_.level) + " " + payload_.name + "\n";
  } else {
    text += "toc SP " + std::to_string(payload_.level) + " " + payload_.name + "\n";
  }
  for (const KOVInsPayloadPackage& package : payload_.packages) {
    for (const KOVInsPayloadItem& item : package.items) {
      text += std::string("item ") +
              (item.kind == KOVInsPayloadItem::kProduct ? "product " : "config ") + item.name +
              "\n";
    }
  }
  for (const KOVInsPayloadPackage& package : payload_.packages) {
    text += "item package " + package.name + " " + package.product + "\n";
  }
  TableInfo check;
  TextToc table(selected_.present, text);
  if (const char* info = check.Message()) {
    return Refuse(kState, "ErrTable",
                  KOVInsComposeText("Error %s - The new table of contents is refused : %s",
                                    kind_.shown, info),
                  {info});
  }
  newTable_ = text;
  return 0;
}

// Reads one delivered file once, hashing it, and with `write` copies it to
// its temporary name on the way. 0 when it matches the manifest; kMismatch
// when it does not (no copy left); else the errno value of a failed step on
// the copy, reported.
int Install::CopyFile(const Delivery& d, const EntryPaths& paths, bool write) {
  // Read through its folder held open beneath the payload's files: a link
  // in the payload is not followed (no regular file, so no match).
  const std::string files = payloadFolder_ + KOVPathSeparator + KOVINS_PAYLOAD_FILES;
  std::string source = files + KOVPathSeparator;
  for (char c : d.file->path) source += c == '/' ? KOVPathSeparator : c;
  const char* sourceName = nullptr;
  std::unique_ptr<KOVReadFile> in;
  if (HoldFolderOf(&source_, files, source.c_str(), &sourceName) != 0 ||
      KOVOpenReadIn(source_.folder.get(), sourceName, &in) != 0) {
    return kMismatch;
  }
  const char* temp = paths.displaced.c_str();
  std::unique_ptr<KOVWriteFile> out;
  if (write) {
    if (resume_) steps_->ResetAndDelete(temp);  // a copy left by an interrupted run
    // Created new through its folder held open beneath the base folder: a
    // link swapped in on the way, or planted at the name, since the check
    // cannot send the copy elsewhere.
    const char* name = nullptr;
    int error = MakeFolders(temp);
    if (error == 0) error = HoldFolderOf(&copy_, selected_.folders.base, temp, &name);
    if (error == 0) error = KOVCreateNewIn(copy_.folder.get(), name, &out);
    if (error != 0) return Failed(temp, error);
  }
  unsigned char digest[KOV_SHA256_SIZE];
  // The hash object serves every file (a new one costs about what hashing
  // a small file does); a file given up on ends its digest unused.
  KOVSha256& hash = hash_;
  auto drop = [&] {
    hash.Final(digest);
    if (!out) return;
    out->Close();
    steps_->Remove(temp);
  };
  std::uint64_t size = 0;
  char buffer[64 * 1024];
  for (;;) {
    int error = 0;
    const long long n = in->Read(buffer, sizeof buffer, &error);
    if (n < 0 || size + static_cast<std::uint64_t>(n > 0 ? n : 0) > d.file->size) {
      drop();
      return kMismatch;
    }
    if (n == 0) break;
    hash.Update(buffer, static_cast<std::size_t>(n));
    size += static_cast<std::uint64_t>(n);
    if (out && (error = out->Append(buffer, static_cast<std::size_t>(n))) != 0) {
      drop();
      return Failed(temp, error);
    }
  }
  if (hash.Final(digest) != 0 || size != d.file->size || KOVSha256Hex(digest) != d.file->sha256) {
    if (out) {
      out->Close();
      steps_->Remove(temp);
    }
    return kMismatch;
  }
  if (out) {
    if (const int error = out->Close()) {
      steps_->Remove(temp);
      return Failed(temp, error);
    }
  }
  return 0;
}

// Stages the deliveries not yet done: each payload file read once and
// hashed, copied on the way where its folder exists. A file in a folder the
// install makes is only hashed here, so that a refusal leaves no folder
// behind; once every file matched it is copied (and hashed again) into the
// folders made. kMismatch at the first file that does not match the
// manifest, else 0; the copies' paths go into `*copies`.
int Install::Stage(ProgressMeter& progress, std::vector<std::string>* copies) {
  KOVFileSystem* fs = KOVFileSystem::Current();
  auto exists = [&](const TreePath& path) { return fs->Access(path.c_str(), 0) == 0; };
  std::vector<Delivery*> later;  // in folders the install makes
  std::string folder;
  bool folderThere = false;
  for (Package& package : packages_) {
    if (progress.Poll()) return 0;
    for (Delivery& d : package.files) {
      // A stop while staging leaves copies only, which the next run makes again.
      progress.Step();
      if (progress.stopped()) return 0;
      EntryPaths& paths = scratch_;  // no 12 KiB zeroed per file
      PathsOf(d, &paths);
      // A fresh run checked that no copy and no backup exist.
      d.done =
          resume_ && !exists(paths.displaced) && exists(d.existed ? paths.backup : paths.listed);
      if (d.done) continue;
      const std::string listed = paths.listed.c_str();
      const std::string parent = listed.substr(0, listed.rfind(KOVPathSeparator));
      if (parent != folder) {
        folder = parent;
        KOVFileInfo info;
        folderThere = folders_.count(folder) ||
                      (fs->Stat(folder.c_str(), &info) == 0 && info.exists && info.is_directory);
      }
      if (!folderThere) later.push_back(&d);
      const int copied = CopyFile(d, paths, folderThere);
      if (copied == kMismatch) return kMismatch;
      if (copied == 0 && folderThere) {
        d.staged = true;
        copies->push_back(paths.displaced.c_str());
      }
    }
  }
  for (Delivery* d : later) {
    if (progress.Poll()) return 0;
    EntryPaths& paths = scratch_;  // no 12 KiB zeroed per file
    PathsOf(*d, &paths);
    const int copied = CopyFile(*d, paths, true);
    if (copied == kMismatch) {
      Failed(paths.listed.c_str(), EBADMSG);  // changed since it was hashed
    } else if (copied == 0) {
      d->staged = true;
      copies->push_back(paths.displaced.c_str());
    }
  }
  return 0;
}

// A delivered file did not match: refused as the check before the first
// change refuses, with each finding. Where nothing was put in place yet (a
// fresh run, or a resumed one that had only staged) the copies go, then the
// record: the tree is as it was. Otherwise the record stays for a run with
// the payload as it was.
int Install::RefuseFiles(TxnSession& session) {
  std::vector<std::string> findings;
  KOVInsCheckPayloadFiles(payloadFolder_, payload_, &findings);
  if (findings.empty()) {
    findings.push_back(
        "a file could not be read as it was checked (it changed, or a folder of the payload "
        "leads elsewhere through a link)");
  }
  KOVFileSystem* fs = KOVFileSystem::Current();
  auto exists = [&](const TreePath& path) { return fs->Access(path.c_str(), 0) == 0; };
  bool placed = false;
  for (const Package& package : packages_) {
    for (const Delivery& d : package.files) {
      EntryPaths paths;
      PathsOf(d, &paths);
      placed = placed || (resume_ && exists(d.existed ? paths.backup : paths.listed));
    }
  }
  if (!placed) {
    for (const Package& package : packages_) {
      for (const Delivery& d : package.files) {
        EntryPaths paths;
        PathsOf(d, &paths);
        if (!d.staged && !(resume_ && exists(paths.displaced))) continue;
        const int error = steps_->ResetAndDelete(paths.displaced.c_str());
        if (error != 0 && error != ENOENT) Failed(paths.displaced.c_str(), error);
      }
    }
  }
  const char* folder = payloadFolder_.c_str();
  const std::string first = findings.front();
  if (placed || stepFailed_) {
    session.Keep();
  } else {
    session.Close();  // the removals made durable, then the record goes
  }
  const int refused = Refuse(kFiles, "ErrFiles",
                             KOVInsComposeText("Error %s - The files of the payload %s do not "
                                               "match its manifest : %s\n",
                                               kind_.shown, folder, first.c_str()),
                             {folder, first.c_str()});
  for (std::size_t i = 1; i < findings.size(); ++i) report_.Line(findings[i].c_str());
  return refused;
}

// One package's staged files put in place. A delivery is done when its copy
// is gone and what replaced it is there: the backup of a file that existed,
// the listed file of an added one.
void Install::PlacePackage(Package& package, ProgressMeter& progress) {
  KOVFileSystem* fs = KOVFileSystem::Current();
  auto exists = [&](const TreePath& path) { return fs->Access(path.c_str(), 0) == 0; };
  // Each step goes through its folder held open beneath the base folder, and
  // the folders it changes are made durable before the record goes.
  for (Delivery& d : package.files) {
    if (d.done) {
      progress.Step();
      if (progress.stopped()) return;
      continue;
    }
    if (!d.staged) continue;       // its copy failed: a failed step, reported
    EntryPaths& paths = scratch_;  // no 12 KiB zeroed per file
    PathsOf(d, &paths);
    const char* listed = paths.listed.c_str();
    if (d.file->read_only) {
      const char* name = nullptr;
      int error = HoldFolderOf(&copy_, selected_.folders.base, paths.displaced.c_str(), &name);
      if (error == 0) error = KOVSetReadOnlyIn(copy_.folder.get(), name, true);
      if (error != 0) {
        if (error != ENOSYS) {
          Failed(paths.displaced.c_str(), error);
          continue;
        }
      }
    }
    const bool moveToBackup =
        d.existed && (!resume_ || (exists(paths.listed) && !exists(paths.backup)));
    if (moveToBackup) {
      if (const int error = steps_->Rename(listed, paths.backup.c_str())) {
        Failed(listed, error);
        continue;
      }
    }
    if (const int error = steps_->Rename(paths.displaced.c_str(), listed)) {
      Failed(listed, error);
      continue;
    }
    progress.Step();
    // Stopped between two deliveries, as a crash would: the next run finishes.
    if (progress.stopped()) return;
  }
}

// Writes a small file of the installation's own (a control list, a .toc
// file, a level file, SPK.list) under the control folder's temporary name,
// flushed, then renamed over its place.
int Install::WriteSmall(const char* path, const std::string& content) {
  KOVFileSystem* fs = KOVFileSystem::Current();
  KOVResetFileAttributes(temp_.c_str());
  fs->Remove(temp_.c_str());
  std::unique_ptr<KOVWriteFile> file;
  int error = fs->OpenWrite(temp_.c_str(), &file);
  if (error == 0) {
    error = file->Append(content.data(), content.size());
    if (error == 0) error = file->Sync();
    const int closed = file->Close();
    if (error == 0) error = closed;
  }
  if (error == 0) error = fs->RenameOver(temp_.c_str(), path);
  if (error != 0) {
    fs->Remove(temp_.c_str());
    return Failed(path, error);
  }
  return 0;
}

// The control list as the service pack's lists are: the level and the number
// of entries, the self entry, then each file's entry and size (the numbers
// are words the transactions skip).
std::string Install::ControlListText(const Package& package) const {
  const std::string control =
      selected_.main ? payload_.install_folder + "\\control\\" : "control\\";
  std::string text = std::to_string(payload_.level) + " " +
                     std::to_string(package.files.size() + package.itemTocs.size() + 1) + "\n";
  text += ".\\" + control + package.listName + "\n";
  for (const std::string& item : package.itemTocs) {
    text += ".\\" + control + item + ".toc 0\n";
  }
  for (const Delivery& d : package.files) {
    text += EntryWord(d) + " " + std::to_string(d.file->size) + "\n";
  }
  return text;
}

// A package's control list and .toc file, and the .toc files of the items it
// adds (listed in the control list as added files, so that a rollback takes
// them away).
int Install::ControlFiles(const Package& package) {
  const char* install = selected_.folders.install;
  TreePath list, toc;
  ComposePath(PathKind::kControlList, &list, install, package.listName.c_str());
  ComposePath(PathKind::kTocFile, &toc, install, package.listName.c_str());
  std::string tocText = "# table of contents of " + package.listName + "\n";
  for (const Delivery& d : package.files) tocText += d.file->path + "\n";
  int error = 0;
  for (const std::string& item : package.itemTocs) {
    TreePath itemToc;
    ComposePath(PathKind::kTocFile, &itemToc, install, item.c_str());
    if (!error) error = WriteSmall(itemToc.c_str(), "# table of contents of " + item + "\n");
  }
  if (!error) error = WriteSmall(toc.c_str(), tocText);
  if (!error) error = WriteSmall(list.c_str(), ControlListText(package));
  return error;
}

// The level files: a service pack moves LevelSPK.txt (and, for the SDK with
// its log, InstallZEB2_SPK.log) to its backup and writes the new one; a hot
// fix writes LevelHFX.txt. The record says which existed at the start: a
// resumed run whose file existed and whose backup is there has moved it.
int Install::LevelFiles(const RecordHead& head) {
  KOVFileSystem* fs = KOVFileSystem::Current();
  auto move = [&](const TreePath& file, const TreePath& backup, bool existed) {
    if (!existed || fs->Access(backup.c_str(), 0) == 0) return 0;
    if (fs->Access(file.c_str(), 0) != 0) return 0;
    const int error = fs->Rename(file.c_str(), backup.c_str());
    return error != 0 ? Failed(file.c_str(), error) : 0;
  };
  const std::string level = std::to_string(payload_.level);
  if (kind_.hotfix) return WriteSmall(level_.c_str(), level + "\n");
  int error = move(level_, levelBackup_, head.levelBackup);
  if (!error) error = WriteSmall(level_.c_str(), level + "\n");
  if (!error && selected_.withSdkLog) {
    error = move(sdkLog_, sdkLogBackup_, head.sdkLogBackup);
    if (!error) {
      error = WriteSmall(sdkLog_.c_str(),
                         "SDK service pack " + level + " (" + payload_.name + ") installed\n");
    }
  }
  return error;
}

// The installation's state allows the install: nothing pending, a level
// above the current one, no hot fix installed, the level files' backup names
// free. 0, or the reported refusal's code.
int Install::CheckState() {
  KOVFileSystem* fs = KOVFileSystem::Current();
  const char* install = selected_.folders.install;
  if (!kind_.hotfix && fs->Access(spkList_.c_str(), 0) == 0) {
    return Refuse(kState, "ErrPending",
                  KOVInsComposeText("Error %s - A service pack is pending in %s: commit it or "
                                    "roll it back first\n",
                                    kind_.shown, install),
                  {install});
  }
  const int current = selected_.table->GetSPKLevel(1);
  if (!kind_.hotfix && payload_.level <= current) {
    const std::string level = std::to_string(payload_.level), now = std::to_string(current);
    return Refuse(kState, "ErrLevel",
                  KOVInsComposeText("Error %s - Level %s is not above the current level %s\n",
                                    kind_.shown, level.c_str(), now.c_str()),
                  {level.c_str(), now.c_str()});
  }
  if (kind_.hotfix &&
      (selected_.table->GetHFXName() != nullptr || fs->Access(level_.c_str(), 0) == 0)) {
    const char* name = selected_.table->GetHFXName() ? selected_.table->GetHFXName() : "";
    return Refuse(kState, "ErrInstalled",
                  KOVInsComposeText("Error %s - A hot fix %s is installed: remove it first\n",
                                    kind_.shown, name),
                  {name});
  }
  const bool levelBackupTaken =
      !kind_.hotfix && (fs->Access(levelBackup_.c_str(), 0) == 0 ||
                        (selected_.withSdkLog && fs->Access(sdkLogBackup_.c_str(), 0) == 0));
  if (levelBackupTaken) {
    const char* path =
        fs->Access(levelBackup_.c_str(), 0) == 0 ? levelBackup_.c_str() : sdkLogBackup_.c_str();
    return Refuse(kTaken, "ErrTaken",
                  KOVInsComposeText("Error %s - Cannot install over %s : %s\n", kind_.shown, path,
                                    "it exists"),
                  {path, "it exists"});
  }
  return 0;
}

int Install::Run() {
  const char* install = selected_.folders.install;
  const char* folder = payloadFolder_.c_str();
  if (!selected_.HasFolders() || !selected_.table || !selected_.present) {
    return Refuse(kTarget, "ErrNoInstallation",
                  KOVInsComposeText("Error %s - The installation is not loaded\n", kind_.shown),
                  {});
  }

  // 1. The manifest's bytes, their signature, then what they say.
  std::string manifest;
  const std::string manifestPath = payloadFolder_ + KOVPathSeparator + KOVINS_PAYLOAD_MANIFEST;
  if (const int error = KOVReadWholeFile(manifestPath.c_str(), &manifest)) {
    const std::string why = ErrorText(error);
    return Refuse(kPayload, "ErrPayload",
                  KOVInsComposeText("Error %s - Cannot read the payload %s : %s\n", kind_.shown,
                                    folder, why.c_str()),
                  {folder, why.c_str()});
  }
  if (const int code = CheckSignature(manifest)) return code;
  KOVInsPayloadError readError;
  if (!KOVInsReadPayload(manifest, &payload_, &readError)) {
    const std::string why = "line " + std::to_string(readError.line) + ": " + readError.reason;
    return Refuse(kPayload, "ErrPayload",
                  KOVInsComposeText("Error %s - Cannot read the payload %s : %s\n", kind_.shown,
                                    folder, why.c_str()),
                  {folder, why.c_str()});
  }
  if ((payload_.kind == KOVInsPayload::kHotFix) != kind_.hotfix) {
    const char* why = kind_.hotfix ? "it is a service pack" : "it is a hot fix";
    return Refuse(
        kPayload, "ErrPayload",
        KOVInsComposeText("Error %s - Cannot read the payload %s : %s\n", kind_.shown, folder, why),
        {folder, why});
  }
  {
    unsigned char digest[KOV_SHA256_SIZE];
    KOVSha256 hash;
    hash.Update(manifest.data(), manifest.size());
    if (hash.Final(digest) != 0) {
      return Refuse(kPayload, "ErrPayload",
                    KOVInsComposeText("Error %s - Cannot read the payload %s : %s\n", kind_.shown,
                                      folder, "its manifest cannot be hashed"),
                    {folder, "its manifest cannot be hashed"});
    }
    manifestHash_ = KOVSha256Hex(digest);
  }

  // 2. The payload's target against the selected installation.
  std::string installName = install;
  installName = installName.substr(installName.rfind(KOVPathSeparator) + 1);
  const bool forMain = payload_.target == KOVInsPayload::kMain;
  if (forMain != selected_.main || (forMain && payload_.install_folder != installName)) {
    const std::string target =
        forMain ? "the main installation " + payload_.install_folder : std::string("the SDK");
    return Refuse(kTarget, "ErrTarget",
                  KOVInsComposeText("Error %s - The payload %s is for %s, not for %s\n",
                                    kind_.shown, folder, target.c_str(), install),
                  {folder, target.c_str(), install});
  }

  // 3. The paths of the installation's own files.
  const bool fits =
      ComposePath(PathKind::kControlFolder, &control_, install) &&
      ComposePath(PathKind::kListedFile, &temp_, control_.c_str(), kovlayout::kInstallTemp) &&
      ComposePath(PathKind::kPresentTemp, &present_temp_, install) &&
      ComposePath(PathKind::kServicePackList, &spkList_, install) &&
      ComposePath(kind_.hotfix ? PathKind::kHotfixLevel : PathKind::kLevelFile, &level_, install) &&
      ComposePath(PathKind::kLevelBackup, &levelBackup_, install) &&
      ComposePath(PathKind::kSdkLog, &sdkLog_, install) &&
      ComposePath(PathKind::kSdkLogBackup, &sdkLogBackup_, install);
  if (!fits) {
    return Refuse(kTaken, "ErrTaken",
                  KOVInsComposeText("Error %s - Cannot install over %s : %s\n", kind_.shown,
                                    install, "its paths are too long"),
                  {install, "its paths are too long"});
  }

  // 4. The lock and the record; after waiting for another transaction the
  // table is what it left.
  const SessionMessages messages = {kind_.name, kind_.shown, kind_.base - kState};
  TxnSession session(kind_.txn, selected_.selector, messages, report_);
  int code = 0;
  const TxnSession::Found found = session.Start(install, &code);
  if (found == TxnSession::kFailed) return code;
  if (session.waited()) {
    if (KOVINSInstToc* fresh = FreshTable(selected_.table, selected_.present)) {
      selected_.table = object_.replaceTable(fresh);
    }
  }
  const bool resume = found == TxnSession::kResume;
  resume_ = resume;
  KOVFileSystem* fs = KOVFileSystem::Current();
  if (resume && session.head().manifest != manifestHash_) {
    session.Keep();
    return Refuse(kState, "ErrOtherPayload",
                  KOVInsComposeText("Error %s - An unfinished install of another payload is "
                                    "recorded in %s: run it again with that payload first\n",
                                    kind_.shown, session.recordPath()),
                  {session.recordPath()});
  }

  // 5. The installation's state (a fresh run only: a resumed one has changed it).
  if (!resume) {
    code = CheckState();
    if (code != 0) return code;
  }

  // 6. The plan and the record.
  RecordHead head = session.head();
  if (!resume) {
    head = RecordHead();
    head.manifest = manifestHash_;
    if (!kind_.hotfix) {
      head.levelBackup = fs->Access(level_.c_str(), 0) == 0;
      head.sdkLogBackup = selected_.withSdkLog && fs->Access(sdkLog_.c_str(), 0) == 0;
    }
    code = session.Begin(head);
    if (code != 0) return code;
  }
  const int planned = Plan(resume, &session);
  if (planned != 0) {
    if (resume) {
      session.Keep();
      return Refuse(kState, "ErrRecord",
                    KOVInsComposeText("Error %s - Cannot use file %s : %s\n", kind_.shown,
                                      session.recordPath(), ErrorText(planned).c_str()),
                    {session.recordPath(), ErrorText(planned).c_str()});
    }
    session.Abandon();
    return Refuse(kTaken, "ErrTaken",
                  KOVInsComposeText("Error %s - Cannot install over %s : %s\n", kind_.shown,
                                    selected_.folders.base, "a path is too long"),
                  {selected_.folders.base, "a path is too long"});
  }
  if (!resume) {
    code = CheckTargets();
    if (code == 0) code = CheckSpace();
    if (code == 0) code = NewTable();
    if (code != 0) {
      session.Abandon();
      return code;
    }
    code = session.Finish();
    if (code != 0) return code;
  } else {
    const bool tableDone = kind_.hotfix ? selected_.table->GetHFXName() != nullptr
                                        : selected_.table->GetSPKLevel(1) == payload_.level;
    if (!tableDone) {
      code = NewTable();
      if (code != 0) {
        session.Keep();
        return code;
      }
    }
  }

  // 7. Each delivered file staged (read once, hashed on the way), then put in
  // place, then the control files. Staging is the check of the delivered
  // files against the manifest: its progress is told as the check's, then
  // the install's own, each with the manifest's files as its total.
  long long deliveries = 0;
  for (const Package& package : packages_) deliveries += package.files.size();
  FolderSteps steps(selected_.folders.base, spkList_.c_str(), &session.touched());
  steps_ = &steps;
  {
    ProgressMeter checking(object_.progress, "check", object_.events);
    checking.SetTotal(deliveries);
    std::vector<std::string> copies;
    if (Stage(checking, &copies) == kMismatch) return RefuseFiles(session);
    if (checking.stopped()) return session.Stop();
    checking.Finish();
    // The copies reach the disk before any of them takes a file's place.
    if (const int error = KOVSyncFiles(copies)) Failed(selected_.folders.base, error);
  }
  ProgressMeter progress(object_.progress, kind_.hotfix ? "installhfx" : "installsp",
                         object_.events);
  progress.SetTotal(deliveries);
  for (Package& package : packages_) {
    if (stepFailed_ || progress.Poll()) break;
    PlacePackage(package, progress);
  }
  if (progress.stopped()) return session.Stop();
  if (!stepFailed_) {
    for (const Package& package : packages_) {
      if (ControlFiles(package) != 0) break;
    }
  }
  // The records of what each package delivered, for the check of the
  // installed files (a rerun writes the same records again).
  if (!stepFailed_) {
    if (const int error = kovverify::WriteFileRecords(install, payload_)) {
      Failed(control_.c_str(), error);
    }
  }

  // 8. The level files, PRESENT, and for a service pack SPK.list last: while
  // a step above failed, the install is not made pending.
  if (!stepFailed_) LevelFiles(head);
  if (!stepFailed_ && !newTable_.empty()) {
    TextToc table(selected_.present, newTable_);
    if (const int error =
            WritePresent(table, selected_.present, present_temp_.c_str(), control_.c_str())) {
      Failed(selected_.present, error);
    }
  }
  if (!stepFailed_ && !kind_.hotfix) {
    std::string names;
    for (const Package& package : packages_) names += package.listName + "\n";
    WriteSmall(spkList_.c_str(), names);
  }
  // What the steps changed, the control folder and the level files' folder
  // are made durable before the record goes.
  if (!stepFailed_) {
    session.Close();
    stepFailed_ = report_.failedSteps() != 0;
  }
  if (stepFailed_) {
    session.Keep();
    report_.Report(Key(kind_, "ErrIncomplete").c_str(),
                   KOVInsComposeText("Error %s - Some steps failed; the install is recorded in "
                                     "%s: run it again with the same payload to finish\n",
                                     kind_.shown, session.recordPath()),
                   {session.recordPath()});
    return -13;
  }
  progress.Finish();

  // 9. The new table replaces the old one in the object.
  {
    TableInfo load;
    object_.replaceTable(new KOVINSInstToc(selected_.present));
    if (const char* info = load.Message()) {
      report_.Report("Data.ErrOpenPresent",
                     KOVInsComposeText("Cannot open file %s\n", selected_.present),
                     {selected_.present});
      report_.Line(info);
      return -11;
    }
  }
  return warned_ ? 1 : 0;
}

}  // namespace

int InstallServicePack(const Installation& installation, const char* payload, bool allowUnsigned,
                       const TxnObject& object) {
  return Install(kInstallSP, installation, payload, allowUnsigned, object).Run();
}

int InstallHotfix(const Installation& installation, const char* payload, bool allowUnsigned,
                  const TxnObject& object) {
  return Install(kInstallHotfix, installation, payload, allowUnsigned, object).Run();
}

}  // namespace kovtxn
