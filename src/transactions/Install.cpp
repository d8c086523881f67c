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
//
// The run goes through the manifest in passes (Installer.h): the check, the
// plan and record, staging, placement, the control files.
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "ControlPaths.h"
#include "Installer.h"
#include "KOVINSToc.h"
#include "KOVSystem.h"
#include "PresentWriter.h"
#include "TableInfo.h"
#include "TxnMessages.h"

namespace kovtxn {
namespace {

const InstallKind kInstallSP = {"InstallSP", TxnKind::kInstallSP, -20, false};
const InstallKind kInstallHotfix = {"InstallHFX", TxnKind::kInstallHotfix, -30, true};

// The payload folder as the record keeps it, for a later run from another
// folder: made absolute, or as given when that fails.
std::string AbsoluteFolder(const std::string& folder) {
  std::error_code failed;
  const std::filesystem::path absolute =
      std::filesystem::absolute(std::filesystem::u8path(folder), failed).lexically_normal();
  if (failed) return folder;
  std::string text = absolute.u8string();
  while (text.size() > 1 && (text.back() == '/' || text.back() == KOVPathSeparator) &&
         text[text.size() - 2] != ':') {
    text.pop_back();
  }
  return text;
}

}  // namespace

Installer::Installer(const InstallKind& kind, Installation selected, const char* payload,
                     bool allowUnsigned, const TxnObject& object)
    : kind_(kind),
      selected_(selected),
      payloadFolder_(payload ? payload : ""),
      manifestPath_(payloadFolder_ + KOVPathSeparator + KOVINS_PAYLOAD_MANIFEST),
      allowUnsigned_(allowUnsigned),
      object_(object),
      report_(object.messages, MessageBuilder::kInsMsg, "", object.events) {}

int Installer::ForEachFile(const PackageVisit& package, const FileVisit& file) {
  KOVInsManifestReader reader(manifestPath_, false);
  if (reader.Start() != 0) return kChanged;
  std::size_t announced = 0;  // the control lists announced so far
  auto announce = [&](std::size_t upTo) {
    for (; announced < upTo; ++announced) {
      if (!package) continue;
      if (const int answer = package(announced)) return answer;
    }
    return 0;
  };
  for (std::size_t index = 0;; ++index) {
    const KOVInsManifestReader::Item item = reader.Next();
    if (item != KOVInsManifestReader::kFile) {
      if (item != KOVInsManifestReader::kEnd || index != files_ ||
          reader.sha256() != manifestHash_) {
        return kChanged;
      }
      return announce(packages_.size());
    }
    if (index >= files_) return kChanged;
    if (const int answer = announce(ListOf(reader.package()) + 1)) return answer;
    fileDelta_ = reader.delta();
    const int answer = file(index, reader.file());
    fileDelta_ = nullptr;
    if (answer) return answer;
  }
}

std::string Installer::EntryWord(const KOVInsPayloadFile& file) {
  std::string word = ".\\" + file.path;
  for (char& c : word) c = c == '/' ? '\\' : c;
  return word;
}

bool Installer::PathsOf(const KOVInsPayloadFile& file, EntryPaths* paths) const {
  std::string word = EntryWord(file);
  return NameEntry(&word[0], selected_.folders.base, true, paths) == nullptr;
}

int Installer::Refuse(Cause cause, const char* reason, std::initializer_list<const char*> params) {
  report_.Report(Key(reason).c_str(), params);
  if (cause == kStacked) return kStackedCode;
  return cause == kReached ? kReachedCode : kind_.base - cause;
}

int Installer::RefusePayload(const std::string& why) {
  const char* folder = payloadFolder_.c_str();
  return Refuse(kPayload, "ErrPayload", {folder, why.c_str()});
}

// A file step that failed after the first change: reported as a warning; the
// run goes on where that loses nothing and ends incomplete, its record kept.
int Installer::Failed(const char* path, int error) {
  const std::string why = ErrorText(error);
  report_.Report(Key("WarnStepFailed").c_str(), {path, why.c_str()});
  stepFailed_ = true;
  return error;
}

int Installer::Run() {
  const char* install = selected_.folders.install;
  const char* folder = payloadFolder_.c_str();
  if (!selected_.HasFolders() || !selected_.table || !selected_.present) {
    return Refuse(kTarget, "ErrNoInstallation", {});
  }

  // 1. The manifest's bytes, their signature, then what they say.
  if (const int code = ReadManifest()) return code;

  // 2. The payload's target against the selected installation.
  std::string installName = install;
  installName = installName.substr(installName.rfind(KOVPathSeparator) + 1);
  const bool forMain = payload_.target == KOVInsPayload::kMain;
  if (forMain != selected_.main || (forMain && payload_.install_folder != installName)) {
    const std::string target =
        forMain ? "the main installation " + payload_.install_folder : std::string("the SDK");
    return Refuse(kTarget, "ErrTarget", {folder, target.c_str(), install});
  }

  // 3. The paths of the installation's own files.
  const bool fits =
      ComposePath(PathKind::kControlFolder, &control_, install) &&
      ComposePath(PathKind::kListedFile, &temp_, control_.c_str(), kovlayout::kInstallTemp) &&
      ComposePath(PathKind::kListedFile, &tocTemp_, control_.c_str(), kovlayout::kInstallTocTemp) &&
      ComposePath(PathKind::kPresentTemp, &present_temp_, install) &&
      ComposePath(PathKind::kServicePackList, &spkList_, install) &&
      ComposePath(kind_.hotfix ? PathKind::kHotfixLevel : PathKind::kLevelFile, &level_, install) &&
      ComposePath(PathKind::kLevelBackup, &levelBackup_, install) &&
      ComposePath(PathKind::kSdkLog, &sdkLog_, install) &&
      ComposePath(PathKind::kSdkLogBackup, &sdkLogBackup_, install);
  if (!fits) {
    return Refuse(kTaken, "ErrTaken", {install, "its paths are too long"});
  }

  // 4. The lock and the record. Another transaction may have changed
  // PRESENT since the table was loaded, whether this one waited for it or
  // not: the new table is built on the one the file holds now.
  const SessionMessages messages = {kind_.name, kind_.base - kState};
  TxnSession session(kind_.txn, selected_.selector, messages, report_, object_.lockTimeout);
  int code = 0;
  const TxnSession::Found found = session.Start(install, &code);
  if (found == TxnSession::kFailed) return code;
  if (KOVINSInstToc* fresh = FreshTable(selected_.table, selected_.present)) {
    selected_.table = object_.refreshTable(fresh);
  }
  const bool resume = found == TxnSession::kResume;
  resume_ = resume;
  KOVFileSystem* fs = KOVFileSystem::Current();
  if (resume && session.head().manifest != manifestHash_) {
    session.Keep();
    report_.Event(KOVInsTxnEvents::kOtherUnfinished, session.recordPath(), 0);
    const RecordHead& other = session.head();
    const std::string level = std::to_string(other.payloadLevel);
    const std::string backOut =
        kind_.hotfix ? "RemoveHFX()" : "Rollback(" + std::to_string(selected_.selector) + ")";
    return Refuse(kState, "ErrOtherPayload",
                  {session.recordPath(), other.payloadName.c_str(), level.c_str(),
                   other.payloadFolder.c_str(), backOut.c_str()});
  }

  // 5. The installation's state (a fresh run only: a resumed one has changed
  // it); the same payload again changes nothing (its answer says the
  // unsigned payload's warning as a run that installs it would).
  if (!resume && AlreadyInstalled()) return warned_ ? 1 : 0;
  if (!resume) {
    code = CheckState();
    if (code != 0) return code;
  }

  // 6. The plan and the record, and on a fresh run each target's names (a
  // path too long fails the plan before any target is looked at).
  RecordHead head = session.head();
  if (!resume) {
    head = RecordHead();
    head.manifest = manifestHash_;
    head.payloadLevel = payload_.level;
    head.payloadName = payload_.name;
    head.payloadFolder = AbsoluteFolder(payloadFolder_);
    head.payloadSigned = signed_;
    if (!kind_.hotfix) {
      head.levelBackup = fs->Access(level_.c_str(), 0) == 0;
      head.sdkLogBackup = selected_.withSdkLog && fs->Access(sdkLog_.c_str(), 0) == 0;
    }
    code = session.Begin(head);
    if (code != 0) return code;
  }
  const int planned = Plan(resume, &session, !resume && !pathTooLong_);
  if (refused_ != 0) {
    session.Abandon();
    return refused_;
  }
  if (planned == kChanged) {
    if (resume) {
      session.Keep();
    } else {
      session.Abandon();
    }
    return RefusePayload("the manifest changed while it was read");
  }
  if (planned != 0) {
    if (resume) {
      session.Keep();
      return Refuse(kState, "ErrRecord", {session.recordPath(), ErrorText(planned).c_str()});
    }
    session.Abandon();
    return Refuse(kTaken, "ErrTaken", {selected_.folders.base, "a path is too long"});
  }
  if (!resume) {
    code = CheckSpace();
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
  const long long deliveries = static_cast<long long>(files_);
  FolderSteps steps(selected_.folders.base, spkList_.c_str(), &session.touched());
  steps_ = &steps;
  touched_ = &session.touched();
  jobs_ = object_.jobs > 1 ? object_.jobs : 1;
  {
    ProgressMeter checking(object_.progress, "check", object_.events);
    checking.SetTotal(deliveries);
    const int staged = Stage(checking);
    if (staged == kMismatch || staged == kChanged) return RefuseFiles(session, staged);
    if (checking.stopped()) return session.Stop();
    checking.Finish();
    // The copies reach the disk before any of them takes a file's place.
    SyncCopies();
    // A copy that failed (a full disk) puts no file in place, and none of
    // the others goes either: no copy is left holding the space.
    if (stepFailed_) return StagingFailed(session);
  }
  ProgressMeter progress(object_.progress, kind_.hotfix ? "installhfx" : "installsp",
                         object_.events);
  progress.SetTotal(deliveries);
  Place(progress, session.recordPath());
  if (progress.stopped()) return session.Stop();
  // The control files and the records of what each package delivered, for
  // the check of the installed files (a rerun writes them again).
  if (!stepFailed_) ControlFiles();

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
    report_.Report(Key("ErrIncomplete").c_str(), {session.recordPath()});
    return -13;
  }
  progress.Finish();

  // 9. The new table replaces the old one in the object.
  {
    TableInfo load;
    object_.replaceTable(new KOVINSInstToc(selected_.present));
    if (const char* info = load.Message()) {
      report_.Report("Data.ErrOpenPresent", {selected_.present});
      report_.Line(info);
      return -11;
    }
  }
  return warned_ ? 1 : 0;
}

int InstallServicePack(const Installation& installation, const char* payload, bool allowUnsigned,
                       const TxnObject& object) {
  return Installer(kInstallSP, installation, payload, allowUnsigned, object).Run();
}

int InstallHotfix(const Installation& installation, const char* payload, bool allowUnsigned,
                  const TxnObject& object) {
  return Installer(kInstallHotfix, installation, payload, allowUnsigned, object).Run();
}

}  // namespace kovtxn
