#include "InstallBackOut.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ControlPaths.h"
#include "ControlWords.h"
#include "EntrySteps.h"
#include "FolderSteps.h"
#include "FolderWork.h"
#include "KOVINSToc.h"
#include "KOVInsData.h"
#include "KOVSystem.h"
#include "LevelSteps.h"
#include "PreCheck.h"
#include "PresentWriter.h"
#include "TableInfo.h"
#include "TreeLayout.h"
#include "TxnProgress.h"
#include "TxnRecord.h"
#include "WordReader.h"

namespace kovtxn {

const BackOutKind kBackOutServicePack = {"Rollback"};
const BackOutKind kBackOutHotfix = {"RemoveHFX"};

namespace {

// A backup put back over the file; never a file moved aside: the file in
// place is the install's own copy.
const RestoreVariant kBackOutVariant = {true, false};

// A package of the install, from its record: its control list's name and
// the items it adds, as its control list names their .toc files.
struct Package {
  std::string name;
  std::vector<std::string> items;
};

// The paths of the install's own files, as the install composed them.
struct InstallPaths {
  TreePath control, present, presentTemp, spkList, level, levelBackup, sdkLog, sdkLogBackup,
      hotfixLevel, newTemp, tocTemp, recordTemp;
  std::string tooLong;
  bool fits;

  explicit InstallPaths(const char* install) {
    fits =
        ComposeAll({{PathKind::kControlFolder, install, &control},
                    {PathKind::kPresentTemp, install, &presentTemp},
                    {PathKind::kServicePackList, install, &spkList},
                    {PathKind::kLevelFile, install, &level},
                    {PathKind::kLevelBackup, install, &levelBackup},
                    {PathKind::kSdkLog, install, &sdkLog},
                    {PathKind::kSdkLogBackup, install, &sdkLogBackup},
                    {PathKind::kHotfixLevel, install, &hotfixLevel},
                    {PathKind::kFileRecordTemp, install, &recordTemp}},
                   &tooLong) &&
        ComposePath(PathKind::kListedFile, &newTemp, control.c_str(), kovlayout::kInstallTemp) &&
        ComposePath(PathKind::kListedFile, &tocTemp, control.c_str(), kovlayout::kInstallTocTemp);
    if (!fits && tooLong.empty()) tooLong = control.c_str();
  }
};

// The control folder as an install writes it in its control lists' entries,
// relative to the base folder with backslashes: "win\control\" for the main
// installation, "control\" for the SDK (its base folder is its own).
std::string ControlEntryPrefix(const Folders& folders) {
  std::string prefix;
  const std::size_t base = std::strlen(folders.base);
  if (std::strlen(folders.install) > base) prefix = std::string(folders.install + base + 1) + "\\";
  for (char& c : prefix) c = c == KOVPathSeparator ? '\\' : c;
  return prefix + kovlayout::kControlFolder + "\\";
}

// The items a package adds: the control list at `listPath` names their
// .toc files in the control folder (`prefix`). A list that is not there was
// not written yet, and neither were the items' .toc files nor PRESENT. 0, or
// the errno value of a read error.
int ReadItems(const char* listPath, const std::string& prefix, std::vector<std::string>* items) {
  WordReader list;
  int error = list.Open(listPath);
  if (error == ENOENT) return 0;
  if (error != 0) return error;
  const std::size_t suffix = sizeof kovlayout::kTocSuffix - 1;
  while (const char* word = list.Next()) {
    if (list.tooLong() || IsNumericWord(word)) continue;
    const std::string path = RelativePath(word);
    if (path.size() <= prefix.size() + suffix || path.compare(0, prefix.size(), prefix) != 0 ||
        path.compare(path.size() - suffix, suffix, kovlayout::kTocSuffix) != 0) {
      continue;
    }
    const std::string name = path.substr(prefix.size(), path.size() - prefix.size() - suffix);
    if (IsListName(name.c_str())) items->push_back(name);
  }
  return list.error();
}

// One delivered file put back, its staged copy aside. Where the install
// replaced a file (`replaced`), its backup, while there, is that
// file: it takes the place of the install's copy (which goes where the
// rename cannot replace it); a backup that is not there was never made, or
// has been put back already, and the file in place is the one from before.
// Where the install replaced none, the file in place is the install's and
// is deleted. The failed step, when there is one.
StepFailure PutBack(FolderSteps& steps, const EntryPaths& paths, bool replaced) {
  StepFailure failure;
  int error = 0;
  if (!replaced) {
    error = steps.ResetAndDelete(paths.listed.c_str());
    failure.path = paths.listed.c_str();
  } else if (KOVFileAccess(paths.backup.c_str(), 0) == 0) {
    return RestoreEntry(steps, kBackOutVariant, paths, false);
  }
  if (error == 0 || error == ENOENT) return StepFailure();
  failure.error = error;
  return failure;
}

// One delivered file backed out: the file put back, then its staged copy
// (the install's, at a name that was free at its start) deleted. In this
// order, so that the install run again instead of the back-out never finds
// a file gone with its backup there and no copy, which it would take as put
// in place already. The first step that failed, when one did.
StepFailure BackOutEntry(FolderSteps& steps, const EntryPaths& paths, bool replaced) {
  const StepFailure putBack = PutBack(steps, paths, replaced);
  if (putBack) return putBack;
  const int deleted = steps.ResetAndDelete(paths.displaced.c_str());
  StepFailure failure;
  if (deleted == 0 || deleted == ENOENT) return failure;
  failure.path = paths.displaced.c_str();
  failure.error = deleted;
  return failure;
}

// The backup's and staged copy's paths beside the listed file `listed`,
// which the calling thread composed with them: they fit.
void PathsBeside(const std::string& listed, EntryPaths* paths) {
  paths->listed.text = listed;
  paths->backup.text = listed + kovlayout::kBackupSuffix;
  paths->displaced.text = listed + kovlayout::kDisplacedSuffix;
}

// The folder of `path`: all but its last name.
std::string_view FolderOf(const char* path) {
  const char* cut = std::strrchr(path, KOVPathSeparator);
  return cut ? std::string_view(path, static_cast<std::size_t>(cut - path)) : std::string_view();
}

class BackOut {
 public:
  BackOut(const BackOutKind& kind, const Installation& selected, KOVINSToc* table,
          TxnSession& session, const TxnObject& object, const Reporter& report)
      : kind_(kind),
        selected_(selected),
        table_(table),
        session_(session),
        object_(object),
        report_(report),
        hotfix_(session.head().kind == TxnKind::kInstallHotfix),
        paths_(selected.folders.install),
        progress_(object.progress, "backout", object.events) {}

  int Run();

 private:
  std::string Key(const char* reason) const { return std::string(kind_.operation) + "." + reason; }
  bool Failed() const { return report_.failedSteps() != 0; }
  int Incomplete();
  int Stopped();
  int ReadPackages();
  void TakeOutOfTable();
  void ControlFiles();
  // The delivered files of the record, each put back. A stop asked for
  // ends it early (progress_.stopped()).
  void Files();

  const BackOutKind& kind_;
  const Installation& selected_;
  KOVINSToc* table_;
  TxnSession& session_;
  const TxnObject& object_;
  const Reporter& report_;
  const bool hotfix_;
  const InstallPaths paths_;
  ProgressMeter progress_;
  std::vector<Package> packages_;
};

int BackOut::Incomplete() {
  session_.Keep();
  const std::string count = std::to_string(report_.failedSteps());
  report_.Report(Key("ErrBackOutIncomplete").c_str(), {count.c_str()});
  return kIncomplete;
}

int BackOut::Stopped() {
  session_.Keep();
  report_.Report(Key("ErrBackOutStopped").c_str(), {});
  return -14;
}

// The packages in the record's order, with the items their control lists
// name. 0, or the errno value of the record or a list that cannot be read
// (reported as a failed step).
int BackOut::ReadPackages() {
  RecordReader record;
  int error = record.Open(session_.recordPath());
  const char* install = selected_.folders.install;
  const std::string prefix = ControlEntryPrefix(selected_.folders);
  TreePath listPath;
  for (RecordReader::Item item; error == 0 && (item = record.Next()) != RecordReader::kEnd;) {
    if (item == RecordReader::kDamaged) {
      error = record.error() != 0 ? record.error() : EBADMSG;
      report_.StepFailed(session_.recordPath(), error);
      break;
    }
    if (item != RecordReader::kList) continue;
    packages_.push_back({record.name(), {}});
    if (!ComposePath(PathKind::kControlList, &listPath, install, record.name())) continue;
    error = ReadItems(listPath.c_str(), prefix, &packages_.back().items);
    if (error != 0) report_.StepFailed(listPath.c_str(), error);
  }
  return error;
}

// The install's table of contents taken out of the table, and PRESENT
// rewritten, when the install had written it: its packages (a hot fix's
// table of contents bears its list's name) and the items they add are
// removed, and a table of contents left without items goes with them.
void BackOut::TakeOutOfTable() {
  if (!table_) return;
  const int type = selected_.itemType;
  bool held = false;
  TableInfo removal;
  auto remove = [&](const std::string& name) {
    const bool isHotfix = hotfix_ && table_->GetHFXName() && name == table_->GetHFXName();
    if (!isHotfix && table_->IsInstalled(name.c_str(), type) != 1) return;
    table_->Remove(name.c_str(), type);
    held = true;
  };
  for (const Package& package : packages_) {
    remove(package.name);
    for (const std::string& item : package.items) remove(item);
  }
  if (const char* info = removal.Message()) {
    report_.StepFailed(selected_.present, EINVAL);
    report_.Line(info);
    return;
  }
  if (held) {
    const int error = WritePresent(*table_, selected_.present, paths_.presentTemp.c_str(),
                                   paths_.control.c_str());
    if (error != 0) report_.StepFailed(selected_.present, error);
  }
  DeleteReported(paths_.presentTemp.c_str(), report_);
}

// Each package's control files, the .toc files of its items, and what the
// install left under its temporary names.
void BackOut::ControlFiles() {
  const char* install = selected_.folders.install;
  TreePath path;
  // The records of files lie in a folder of their own: one deleted there
  // makes it a folder to flush before the record goes.
  bool records = false;
  auto remove = [&](const TreePath& file, bool isRecord) {
    const int error = ResetAndDelete(file.c_str());
    if (error != 0 && error != ENOENT) report_.StepFailed(file.c_str(), error);
    records = records || (isRecord && error == 0);
  };
  for (const Package& package : packages_) {
    for (const std::string& item : package.items) {
      if (ComposePath(PathKind::kTocFile, &path, install, item.c_str())) remove(path, false);
    }
    for (PathKind kind : {PathKind::kTocFile, PathKind::kControlList, PathKind::kFileRecord}) {
      if (ComposePath(kind, &path, install, package.name.c_str())) {
        remove(path, kind == PathKind::kFileRecord);
      }
    }
  }
  for (const TreePath* temp : {&paths_.newTemp, &paths_.tocTemp, &paths_.recordTemp}) {
    remove(*temp, temp == &paths_.recordTemp);
  }
  if (records && ComposePath(PathKind::kFileRecords, &path, install)) {
    session_.touched().Add(path.c_str());
  }
}

void BackOut::Files() {
  const Folders& folders = selected_.folders;
  RecordReader record;
  int error = record.Open(session_.recordPath());
  if (error != 0) {
    report_.StepFailed(session_.recordPath(), error);
    return;
  }
  TreePath listPath;
  std::unique_ptr<FolderWork> work;
  EntryPaths paths;
  for (RecordReader::Item item; (item = record.Next()) != RecordReader::kEnd;) {
    if (item == RecordReader::kDamaged) {
      report_.StepFailed(session_.recordPath(), record.error() != 0 ? record.error() : EBADMSG);
      break;
    }
    if (item == RecordReader::kList) {
      if (progress_.Poll()) break;
      ComposePath(PathKind::kControlList, &listPath, folders.install, record.name());
      if (work) {
        work->List(listPath.c_str());
        continue;
      }
      work = std::make_unique<FolderWork>(
          object_.jobs, folders.base, listPath.c_str(), folders.other, session_.touched(), report_,
          progress_,
          [](std::size_t, FolderSteps& own, WorkEntry& entry, std::vector<EntryNote>& notes) {
            EntryPaths mine;
            PathsBeside(entry.listed, &mine);
            const char* reason =
                own.Admit(mine.listed.c_str(), mine.backup.c_str(), mine.displaced.c_str(), false);
            StepFailure failed;
            if (!reason) failed = BackOutEntry(own, mine, entry.state.listed);
            NoteOutcome(notes, entry.index, entry.word.c_str(), reason, failed.path, failed.error);
          });
      continue;
    }
    if (!work) {
      // An entry before any list: the record is not one this library wrote.
      report_.StepFailed(session_.recordPath(), EBADMSG);
      break;
    }
    if (work->stopped()) break;
    const char* word = record.entry();
    if (const char* reason = NameEntry(word, folders.base, true, &paths)) {
      work->Skip(word, reason);
    } else {
      const char* listed = paths.listed.c_str();
      work->Add(word, record.state(), false, listed, FolderOf(listed));
    }
  }
  if (work) work->Finish();
}

int BackOut::Run() {
  const char* install = selected_.folders.install;
  if (!paths_.fits) {
    report_.StepFailed(paths_.tooLong.c_str(), ENAMETOOLONG);
    return Incomplete();
  }
  progress_.SetTotal(session_.entries());
  if (progress_.Poll()) return Stopped();
  if (ReadPackages() != 0) return Incomplete();

  // 1.-3. Nothing pending, the table as before, the level files put back.
  if (!hotfix_) DeleteReported(paths_.spkList.c_str(), report_);
  if (!Failed()) TakeOutOfTable();
  if (!Failed()) {
    LevelSteps levels(install, report_);
    const RecordHead& head = session_.head();
    if (hotfix_) {
      levels.Delete(paths_.hotfixLevel.c_str());
    } else {
      levels.PutBack(paths_.level.c_str(), paths_.levelBackup.c_str(), head.levelBackup);
      if (selected_.withSdkLog) {
        levels.PutBack(paths_.sdkLog.c_str(), paths_.sdkLogBackup.c_str(), head.sdkLogBackup);
      }
    }
  }
  // 4.-5. The control files, then the delivered files.
  if (!Failed()) ControlFiles();
  if (Failed()) return Incomplete();
  Files();
  if (progress_.stopped()) return Stopped();
  if (!Failed()) session_.Close();
  if (Failed()) return Incomplete();
  progress_.Finish();
  return 0;
}

}  // namespace

int BackOutInstall(const BackOutKind& kind, const Installation& selected, KOVINSToc* table,
                   TxnSession& session, const TxnObject& object, const Reporter& report) {
  return BackOut(kind, selected, table, session, object, report).Run();
}

}  // namespace kovtxn
