// What an install checks before its first change (Installer.h): the
// manifest and its signature, the installation's state, each name the install
// takes, the free space and the new table of contents.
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
#include "Installer.h"
#include "KOVINSStockNameInst.h"
#include "KOVInsSignature.h"
#include "KOVSystem.h"
#include "TableInfo.h"
#include "TxnMessages.h"

namespace kovtxn {
namespace {

// Free space kept beside the delivered files: a margin for the control
// files, PRESENT and the file system's own blocks.
const std::uint64_t kMarginBytes = 16u << 20;
const std::uint64_t kPerFileBytes = 4096;
// Free file slots (inodes) kept beside the ones counted: the lock, the
// record, the temporaries the control files are written under, and room for
// the file system's other users during a long install.
const std::uint64_t kMarginSlots = 1024;

}  // namespace

// The signature before anything else: the manifest's bytes read once,
// bounded, and hashed, the signature checked over their digest, so that an
// unsigned or badly signed manifest costs one read and one hash and none of
// its lines is parsed. Then the first pass: every line checked as the
// payload reader checks it, over the very bytes hashed, the files counted.
// The manifest is never held whole.
int Installer::ReadManifest() {
  KOVInsManifestReader reader(manifestPath_, true);
  // What kept the manifest from being read: a manifest over the bound in the
  // reader's words, a failed read in the system's.
  auto unreadable = [&] {
    return RefusePayload(reader.read_error() == EFBIG ? reader.error().reason
                                                      : ErrorText(reader.read_error()));
  };
  if (reader.Hash() != 0) {
    return reader.read_error() != 0 ? unreadable() : RefusePayload(reader.error().reason);
  }
  if (const int code = CheckSignature(reader.digest())) return code;

  KOVInsManifestReader::Item item = KOVInsManifestReader::kUnreadable;
  std::vector<std::size_t> counts;  // files per package of the manifest
  if (reader.Start() == 0) {
    while ((item = reader.Next()) == KOVInsManifestReader::kFile) {
      const KOVInsPayloadFile& file = reader.file();
      ++files_;
      bytes_ = bytes_ + file.size >= bytes_ ? bytes_ + file.size : UINT64_MAX;
      if (counts.size() <= reader.package()) counts.resize(reader.package() + 1);
      ++counts[reader.package()];
      if (!pathTooLong_ && !PathsOf(file, &scratch_)) pathTooLong_ = true;
    }
  }
  if (item == KOVInsManifestReader::kUnreadable) return unreadable();
  if (item == KOVInsManifestReader::kChanged) {
    return RefusePayload("the manifest changed while it was read");
  }
  if (item == KOVInsManifestReader::kMalformed) {
    return RefusePayload("line " + std::to_string(reader.error().line) + ": " +
                         reader.error().reason);
  }
  payload_ = reader.head();
  format_ = reader.format();
  base_ = reader.base();
  if ((payload_.kind == KOVInsPayload::kHotFix) != kind_.hotfix) {
    return RefusePayload(kind_.hotfix ? "it is a service pack" : "it is a hot fix");
  }
  manifestHash_ = reader.sha256();
  if (manifestHash_.empty()) return RefusePayload("its manifest cannot be hashed");

  for (std::size_t i = 0; i < payload_.packages.size(); ++i) {
    const KOVInsPayloadPackage& package = payload_.packages[i];
    if (packages_.empty() || !kind_.hotfix) {
      packages_.push_back(Package());
      packages_.back().listName = kind_.hotfix ? payload_.name : package.name;
    }
    Package& into = packages_.back();
    for (const KOVInsPayloadItem& added : package.items) into.itemTocs.push_back(added.name);
    into.files += i < counts.size() ? counts[i] : 0;
  }
  existed_.assign(files_, false);
  done_.assign(files_, false);
  staged_.assign(files_, false);
  later_.assign(files_, false);
  return 0;
}

int Installer::CheckSignature(const unsigned char* digest) {
  const KOVInsTrust trust = KOVInsCheckPayloadDigestSignature(payloadFolder_.c_str(), digest);
  const char* folder = payloadFolder_.c_str();
  const char* why = trust.reason.c_str();
  switch (trust.answer) {
    case KOVInsTrust::kVerified:
      // What the check passed over among the trusted keys, said even when
      // another key verified (a warning in the messages; the result stays 0).
      for (const std::string& note : KOVInsTrustedKeyWarnings()) {
        report_.Report(Key("WarnTrustedKeys").c_str(), {note.c_str()});
      }
      return 0;
    case KOVInsTrust::kUnsigned:
      if (allowUnsigned_) {
        report_.Report(Key("WarnUnsigned").c_str(), {folder});
        warned_ = true;
        signed_ = false;
        return 0;
      }
      return Refuse(kUnsigned, "ErrUnsigned", {folder, why});
    case KOVInsTrust::kUnknownKey:
    case KOVInsTrust::kMalformedKey:
      return Refuse(kUnknownKey, "ErrUnknownKey", {folder, trust.key_id.c_str(), why});
    case KOVInsTrust::kBadSignature:
      return Refuse(kBadSignature, "ErrBadSignature", {folder, why});
    default:
      return Refuse(kSignature, "ErrSignature", {folder, why});
  }
}

bool Installer::AlreadyInstalled() {
  const KOVINSInstToc* table = selected_.table;
  const char* hotfix = table->GetHFXName();
  const bool there = kind_.hotfix ? hotfix != nullptr && payload_.name == hotfix &&
                                        table->GetHFXLevel() == payload_.level
                                  : table->GetSPKLevel(1) == payload_.level;
  if (!there) return false;
  KOVFileSystem* fs = KOVFileSystem::Current();
  for (const Package& package : packages_) {
    // The first two lines, read bounded: a .toc file lists every delivered
    // file after them.
    TreePath toc;
    std::unique_ptr<KOVReadFile> file;
    if (!ComposePath(PathKind::kTocFile, &toc, selected_.folders.install,
                     package.listName.c_str()) ||
        fs->OpenRead(toc.c_str(), &file) != 0) {
      return false;
    }
    const std::string expected =
        "# table of contents of " + package.listName + "\n" + PayloadLine();
    std::string head(expected.size(), '\0');
    std::size_t got = 0;
    int error = 0;
    while (got < head.size()) {
      const long long n = file->Read(&head[got], head.size() - got, &error);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    if (head != expected) return false;
  }
  const char* install = selected_.folders.install;
  const std::string what = kind_.hotfix ? payload_.name : std::to_string(payload_.level);
  report_.Report(Key("AlreadyInstalled").c_str(), {what.c_str(), install});
  report_.Event(KOVInsTxnEvents::kAlreadyInstalled, install, 0);
  return true;
}

// Each package brings a product the installation has, or one the payload
// adds: a package for another product would replace files of a tree that
// has it not, and leave its products below the new level.
int Installer::CheckProducts() {
  KOVINSStockNameInst products;
  selected_.table->GetPackageInst(kProductKind, 0, &products, 1);
  auto has = [&products](const std::string& name) {
    for (unsigned i = 0; i < products.GetNbName(); ++i) {
      if (name == products.GetName(i)) return true;
    }
    return false;
  };
  std::set<std::string> added;
  for (const KOVInsPayloadPackage& package : payload_.packages) {
    for (const KOVInsPayloadItem& item : package.items) {
      if (item.kind == KOVInsPayloadItem::kProduct) added.insert(item.name);
    }
  }
  const char* install = selected_.folders.install;
  for (const KOVInsPayloadPackage& package : payload_.packages) {
    if (has(package.product) || added.count(package.product)) continue;
    return Refuse(kTarget, "ErrProduct", {package.name.c_str(), package.product.c_str(), install});
  }
  return 0;
}

// The installation's state allows the install: nothing pending, a level
// above the current one, no hot fix installed (nor, under a hot fix, a
// service pack pending), the level files' backup names free. 0, or the reported refusal's code.
int Installer::CheckState() {
  KOVFileSystem* fs = KOVFileSystem::Current();
  const char* install = selected_.folders.install;
  if (const int code = CheckProducts()) return code;
  if (const int code = CheckNameCase()) return code;
  if (!kind_.hotfix && fs->Access(spkList_.c_str(), 0) == 0) {
    return Refuse(kState, "ErrPending", {install});
  }
  const int current = selected_.table->GetSPKLevel(1);
  if (!kind_.hotfix && payload_.level <= current) {
    const std::string level = std::to_string(payload_.level), now = std::to_string(current);
    return Refuse(kState, "ErrLevel", {level.c_str(), now.c_str()});
  }
  // Stacked on the other kind, the second install's backups would take the
  // first one's names: its commit, rollback or removal would then delete or
  // restore the other's. Hot fixes go onto the main installation only.
  TreePath hotfixLevel;
  if (!kind_.hotfix && selected_.main &&
      (selected_.table->GetHFXName() != nullptr ||
       (ComposePath(PathKind::kHotfixLevel, &hotfixLevel, install) &&
        fs->Access(hotfixLevel.c_str(), 0) == 0))) {
    const char* name = selected_.table->GetHFXName() ? selected_.table->GetHFXName() : "";
    return Refuse(kStacked, "ErrHotFixInstalled", {name, install});
  }
  if (kind_.hotfix && fs->Access(spkList_.c_str(), 0) == 0) {
    const std::string level = std::to_string(selected_.table->GetSPKLevel(1));
    return Refuse(kStacked, "ErrServicePackPending", {level.c_str(), install});
  }
  if (kind_.hotfix &&
      (selected_.table->GetHFXName() != nullptr || fs->Access(level_.c_str(), 0) == 0)) {
    const char* name = selected_.table->GetHFXName() ? selected_.table->GetHFXName() : "";
    return Refuse(kState, "ErrInstalled", {name});
  }
  if (kind_.hotfix) {
    if (const int code = CheckBase()) return code;
  }
  const bool levelBackupTaken =
      !kind_.hotfix && (fs->Access(levelBackup_.c_str(), 0) == 0 ||
                        (selected_.withSdkLog && fs->Access(sdkLogBackup_.c_str(), 0) == 0));
  if (levelBackupTaken) {
    const char* path =
        fs->Access(levelBackup_.c_str(), 0) == 0 ? levelBackup_.c_str() : sdkLogBackup_.c_str();
    return Refuse(kTaken, "ErrTaken", {path, "it exists"});
  }
  return 0;
}

// The names compared as the manifest's rules compare its own (Unicode simple
// case folding), since a payload made on Linux is installed on Windows too.
int Installer::CheckNameCase() {
  std::unordered_map<std::string, std::string> table;  // folded: the table's name
  for (const int kind : {KOVINSPkgComponent, KOVINSPkgProduct, KOVINSPkgConfig, KOVINSPkgPackage}) {
    KOVINSStockNameInst names;
    selected_.table->GetPackageInst(kind, KOVINSTypeAll, &names, 1);
    for (unsigned i = 0; i < names.GetNbName(); ++i) {
      table.emplace(KOVInsFoldedName(names.GetName(i)), names.GetName(i));
    }
  }
  std::vector<const std::string*> added;
  for (const KOVInsPayloadPackage& package : payload_.packages) {
    added.push_back(&package.name);
    for (const KOVInsPayloadItem& item : package.items) added.push_back(&item.name);
  }
  for (const std::string* name : added) {
    const auto found = table.find(KOVInsFoldedName(*name));
    if (found == table.end() || found->second == *name) continue;
    const char* ours = name->c_str();
    const char* theirs = found->second.c_str();
    return Refuse(kTaken, "ErrNameCase", {ours, theirs});
  }
  return 0;
}

// A hot fix replaces files of the level it was made against: on another
// level it would put back what a later service pack changed (an old hot fix
// replayed). A hot fix that names no level (format 1) cannot be judged.
int Installer::CheckBase() {
  const char* folder = payloadFolder_.c_str();
  if (base_.level < 0) {
    return Refuse(kBase, "ErrNoBase", {folder, std::to_string(format_).c_str()});
  }
  const int current = selected_.table->GetSPKLevel(1);
  const char* name = selected_.table->GetSPKName(current);
  if (base_.level == current && name != nullptr && base_.name == name) return 0;
  const std::string made = std::to_string(base_.level), now = std::to_string(current);
  const char* nowName = name ? name : "";
  return Refuse(kBase, "ErrBase", {folder, made.c_str(), base_.name.c_str(), now.c_str(), nowName});
}

// The folder of the targets checked last, held open beneath the base folder
// (null when the install makes it), with the kinds of its names that are no
// regular files from one listing (`listed` false: each name is asked for).
// Each target folder is known by its identity too (a folder the install
// makes by its first existing folder's and the rest of its path), so that a
// link inside the tree that leads into a control folder, or makes two target
// folders one, is seen before any change.
struct Installer::TargetFolder {
  TargetFolder(const char* base, const char* listPath, const char* other)
      : within(base, listPath, other), controls(within, listPath, other) {}

  std::string path;
  std::unique_ptr<KOVBeneathFolder> held;
  std::unordered_map<std::string, KOVEntryType> others;
  bool listed = false;
  bool opened = false;  // `path` was looked at
  ExistenceProbe probe;
  Containment within;  // the installations' folders and the base
  ControlFolders controls;
  // The first target folder of each identity; and each target folder that
  // is one with another, with their identity.
  std::unordered_map<std::string, std::string> places;
  std::unordered_map<std::string, std::string> shared;
};

// The plan: each delivered file's entry with whether the file it replaces
// existed. A fresh run checks each target and records that; a resumed run
// takes it from its record, which must list the same files in the same order.
int Installer::Plan(bool resume, TxnSession* session, bool checkTargets) {
  RecordReader record;
  ExistenceProbe probe;  // one listing of each folder, not a call per file
  // A resumed run must know which targets existed at the start: without its
  // record it cannot tell a file it put in place from one it replaced.
  if (resume) {
    const int error = record.Open(session->recordPath());
    if (error != 0) return error;
  }
  TargetFolder at(selected_.folders.base, spkList_.c_str(), selected_.folders.other);
  auto refused = [&](int code) -> int {
    refused_ = code;
    return kRefused;
  };
  const int result = ForEachFile(
      [&](std::size_t list) -> int {
        const Package& package = packages_[list];
        if (!resume) session->writer().List(package.listName.c_str());
        if (resume && record.Next() != RecordReader::kList) return EBADMSG;
        if (checkTargets) {
          if (const int code = CheckNames(package)) return refused(code);
        }
        return 0;
      },
      [&](std::size_t index, const KOVInsPayloadFile& file) -> int {
        const std::string entry = EntryWord(file);
        EntryPaths& paths = scratch_;  // no 12 KiB zeroed per file
        if (!PathsOf(file, &paths)) return ENAMETOOLONG;
        if (resume) {
          if (record.Next() != RecordReader::kEntry || entry != record.entry()) return EBADMSG;
          existed_[index] = record.state().listed;
        } else {
          existed_[index] = probe.Access(paths.listed.c_str()) == 0;
          EntryState state;
          state.listed = existed_[index];
          session->writer().Entry(entry.c_str(), state);
        }
        if (checkTargets) {
          if (const int code = CheckTarget(at, paths)) return refused(code);
        }
        return 0;
      });
  if (result == kRefused) return 0;
  if (result != 0) return result;
  if (resume && record.Next() != RecordReader::kEnd) return EBADMSG;
  if (checkTargets && !at.shared.empty()) {
    const int code = CheckOneFile(at);
    if (code == kChanged || code > 0) return code;
    refused_ = code;
  }
  return 0;
}

// A package's own names are free: its control list and .toc file, and the
// .toc file of each item it adds.
int Installer::CheckNames(const Package& package) {
  KOVFileSystem* fs = KOVFileSystem::Current();
  auto taken = [&](const char* path, const char* why) {
    return Refuse(kTaken, "ErrTaken", {path, why});
  };
  auto exists = [&](const char* path) { return fs->Access(path, 0) == 0; };
  TreePath list, toc;
  if (!ComposePath(PathKind::kControlList, &list, selected_.folders.install,
                   package.listName.c_str()) ||
      !ComposePath(PathKind::kTocFile, &toc, selected_.folders.install, package.listName.c_str())) {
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
  return 0;
}

// Every name the install will take for a delivered file must be free, and the
// file it replaces a regular file: nothing is overwritten that a backup or
// another file needs.
int Installer::CheckTarget(TargetFolder& at, const EntryPaths& paths) {
  auto taken = [&](const char* path, const char* why) {
    return Refuse(kTaken, "ErrTaken", {path, why});
  };
  const char* listedPath = paths.listed.c_str();
  const char* cut = std::strrchr(listedPath, KOVPathSeparator);
  const std::size_t length = static_cast<std::size_t>(cut - listedPath);
  if (!at.opened || at.path.size() != length || at.path.compare(0, length, listedPath, length)) {
    at.opened = true;
    at.path.assign(listedPath, length);
    at.held.reset();
    int error = OpenBeneath(at.path, &at.held);
    // A folder the install makes: what is there of its way must be folders.
    std::string existing = at.path;
    std::unique_ptr<KOVBeneathFolder> above;
    if (error == ENOENT) error = CheckFoldersToMake(at.path, &foldersToMake_, &existing, &above);
    if (error != 0) {
      at.opened = false;
      return taken(listedPath, FolderReason(error).c_str());
    }
    if (const int code = CheckPlace(at, existing, at.held ? at.held.get() : above.get())) {
      at.opened = false;
      return code;
    }
    std::vector<std::pair<std::string, KOVEntryType>> found;
    at.listed = at.held && at.held->ListOthers(&found) == 0;
    at.others.clear();
    for (auto& other : found) at.others.emplace(std::move(other.first), other.second);
  }
  if (!at.held) return 0;  // its folder is made by the install: nothing is in the way
  // The kinds of what is there, a link or a FIFO told as one, never followed.
  for (const TreePath* path : {&paths.listed, &paths.backup, &paths.displaced}) {
    const char* name = std::strrchr(path->c_str(), KOVPathSeparator) + 1;
    KOVEntryType type = KOVEntryType::kMissing;
    if (at.listed) {
      const auto other = at.others.find(name);
      type = other != at.others.end()              ? other->second
             : at.probe.Access(path->c_str()) == 0 ? KOVEntryType::kFile
                                                   : KOVEntryType::kMissing;
    } else if (const int error = at.held->Type(name, &type)) {
      return taken(path->c_str(), ErrorText(error).c_str());
    }
    if (type == KOVEntryType::kMissing) continue;
    if (path != &paths.listed) return taken(path->c_str(), "it exists");
    if (type == KOVEntryType::kLink) return taken(path->c_str(), "it is a link");
    if (type != KOVEntryType::kFile) return taken(path->c_str(), "it is not a regular file");
  }
  return 0;
}

int Installer::CheckPlace(TargetFolder& at, const std::string& existing, KOVBeneathFolder* held) {
  if (at.controls.Holds(at.within, existing, held)) {
    const char* folder = at.path.c_str();
    return Refuse(kReached, "ErrControlFolder", {folder});
  }
  std::uint64_t id[2];
  std::string key = held && held->Identity(&id[0], &id[1]) == 0
                        ? "id " + std::to_string(id[0]) + " " + std::to_string(id[1])
                        : "path " + existing;
  key += KOVInsFoldedName(at.path.substr(existing.size()));  // the folders the install makes
  const auto first = at.places.emplace(key, at.path).first;
  if (first->second != at.path) {
    at.shared.emplace(first->second, key);
    at.shared.emplace(at.path, key);
  }
  return 0;
}

int Installer::CheckOneFile(const TargetFolder& at) {
  std::unordered_map<std::string, std::string> seen;  // identity and folded name: the path
  int code = 0;
  const int result = ForEachFile(nullptr, [&](std::size_t, const KOVInsPayloadFile& file) -> int {
    if (!PathsOf(file, &scratch_)) return ENAMETOOLONG;
    const std::string listed = scratch_.listed.c_str();
    const std::size_t cut = listed.rfind(KOVPathSeparator);
    const auto shared = at.shared.find(listed.substr(0, cut));
    if (shared == at.shared.end()) return 0;
    const auto added =
        seen.emplace(shared->second + "/" + KOVInsFoldedName(listed.substr(cut + 1)), listed);
    if (added.second) return 0;
    const char* other = added.first->second.c_str();
    code = Refuse(kReached, "ErrOneFile", {listed.c_str(), other});
    return kRefused;
  });
  return result == kRefused ? code : result;
}

int Installer::OpenBeneath(const std::string& folder,
                           std::unique_ptr<KOVBeneathFolder>* held) const {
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

int Installer::CheckFoldersToMake(const std::string& folder, std::set<std::string>* missing,
                                  std::string* existing,
                                  std::unique_ptr<KOVBeneathFolder>* held) const {
  std::string child = folder;
  for (;;) {
    missing->insert(child);
    const std::size_t cut = child.rfind(KOVPathSeparator);
    if (cut == std::string::npos || cut < std::string(selected_.folders.base).size()) return 0;
    const std::string parent = child.substr(0, cut);
    const int error = OpenBeneath(parent, held);
    if (error == ENOENT) {
      child = parent;
      continue;
    }
    if (error != 0) return error;
    *existing = parent;
    // The first missing folder of the way: a dangling link at its name is no folder.
    KOVEntryType type = KOVEntryType::kMissing;
    if ((*held)->Type(child.c_str() + cut + 1, &type) != 0 || type == KOVEntryType::kMissing) {
      return 0;
    }
    return type == KOVEntryType::kLink ? ELOOP : ENOTDIR;
  }
}

std::string Installer::FolderReason(int error) {
  if (error == EXDEV || error == ELOOP)
    return "its folder lies out of the installation through a link";
  if (error == ENOTDIR) return "a folder on its way is not a folder";
  return ErrorText(error);
}

int Installer::CheckSpace() {
  const std::uint64_t needed = kMarginBytes + bytes_ + files_ * kPerFileBytes;
  // Every name the install leaves: a copy per delivered file (a backup is a
  // rename: it takes no new slot), each folder made, each package's control
  // list, .toc file and record of its files (and the records' folder), each
  // item's .toc file, SPK.list, the level file and the SDK log (the old ones
  // become their backups).
  KOVFileSystem* fs = KOVFileSystem::Current();
  const char* install = selected_.folders.install;
  auto missing = [fs](const char* path) { return fs->Access(path, 0) != 0 ? 1u : 0u; };
  std::uint64_t slots = kMarginSlots + files_ + foldersToMake_.size();
  TreePath path;
  if (ComposePath(PathKind::kFileRecords, &path, install)) slots += missing(path.c_str());
  for (const Package& package : packages_) {
    slots += 2 + package.itemTocs.size();
    if (ComposePath(PathKind::kFileRecord, &path, install, package.listName.c_str())) {
      slots += missing(path.c_str());
    }
  }
  if (kind_.hotfix) {
    slots += missing(level_.c_str());
  } else {
    slots += 2;  // SPK.list (none is pending) and the level file
    if (selected_.withSdkLog) ++slots;
  }
  // The same refusal for either count: the folder, the count needed and
  // the count free.
  auto refuse = [&](const char* reason, const char* folder, std::uint64_t need,
                    std::uint64_t have) {
    const std::string n = std::to_string(need), h = std::to_string(have);
    return Refuse(kSpace, reason, {folder, n.c_str(), h.c_str()});
  };
  // A file system that cannot tell is not judged.
  std::uint64_t free = 0;
  if (KOVFreeSpace(install, &free) == 0 && free < needed) {
    return refuse("ErrSpace", install, needed, free);
  }
  const char* base = selected_.folders.base;
  if (KOVFreeFileSlots(base, &free) == 0 && free < slots) {
    return refuse("ErrSlots", base, slots, free);
  }
  return 0;
}

// The new PRESENT's text: the table as it stands and the payload's table
// after it, checked by the table library before anything changes.
int Installer::NewTable() {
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
    return Refuse(kState, "ErrTable", {info});
  }
  newTable_ = text;
  return 0;
}

}  // namespace kovtxn
