/*
 * Removes, renames and resets files by their names within a folder held open, and notes the
 * folders it changes for a later Flush. The steps go through Enter, which keeps one folder current
 * until a path names another. In contained use, Containment opens folders beneath an installation
 * or the base, and a folder it cannot open is an error, never a reason to use the whole path. Only
 * Admit asks ControlFolders about control folders, so it has to come before the steps on an entry.
 */
#include "FolderSteps.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "ControlPaths.h"
#include "EntryReasons.h"
#include "KOVSystem.h"

namespace kovtxn {

namespace {

// `path` below `base`, from its first character after the separator; null
// when it does not lie below it.
const char* Below(const std::string& base, const std::string& path) {
  // The separator test tells a child from a sibling: below /opt/p, /opt/p/a gives a, but /opt/p2/a
  // gives null. The base itself gives ".". The result can point into `path`, which must outlive
  // it.
  if (path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 ||
      path[base.size()] != KOVPathSeparator) {
    return path == base ? "." : nullptr;
  }
  return path.c_str() + base.size() + 1;
}

// The path without its "." steps (a last one too), doubled separators and a
// trailing one, for comparing two spellings of a folder.
std::string WithoutDotSteps(const std::string& path) {
  const std::string dot = std::string(1, KOVPathSeparator) + "." + KOVPathSeparator;
  const std::string twice(2, KOVPathSeparator);
  std::string out = path;
  // Each erasure keeps the second separator and the search starts again, so a/././b becomes a/./b,
  // then a/b. A ".." step stays as it is.
  for (std::size_t at; (at = out.find(dot)) != std::string::npos;) out.erase(at, 2);
  for (std::size_t at; (at = out.find(twice)) != std::string::npos;) out.erase(at, 1);
  if (out.size() > 2 && out.compare(out.size() - 2, 2, dot, 0, 2) == 0) out.resize(out.size() - 2);
  if (out.size() > 1 && out.back() == KOVPathSeparator) out.pop_back();
  return out;
}

}  // namespace

void TouchedFolders::Add(std::string folder) {
  // Only the last folder is compared, which is enough for runs: a, a, b, a is kept as a, b, a, and
  // Flush drops the repeat.
  if (folders_.empty() || folders_.back() != folder) folders_.push_back(std::move(folder));
}

void TouchedFolders::Take(TouchedFolders& other) {
  for (std::string& folder : other.folders_) Add(std::move(folder));
  other.folders_.clear();
}

int TouchedFolders::Flush(std::string* failed, std::size_t one_by_one) {
  // A list's entries come folder by folder, but a folder may come again.
  std::sort(folders_.begin(), folders_.end());
  folders_.erase(std::unique(folders_.begin(), folders_.end()), folders_.end());
  // Past `one_by_one` folders, whole file systems are flushed instead; on ENOSYS the folders are
  // flushed singly after all. The list is emptied on a failure too, so a second call does not try
  // them again.
  if (folders_.size() > one_by_one) {
    std::string where;
    const int error = KOVSyncFileSystemsOf(folders_, &where);
    if (error != ENOSYS) {
      if (error != 0 && failed) *failed = where.empty() ? folders_.front() : where;
      folders_.clear();
      return error;
    }
  }
  // A failure does not end the loop: the other folders are still flushed, and the first error is
  // returned.
  int first = 0;
  for (const std::string& folder : folders_) {
    const int error = KOVFileSystem::Current()->SyncFolder(folder.c_str());
    if (first == 0 && error != 0) {
      first = error;
      if (failed) *failed = folder;
    }
  }
  folders_.clear();
  return first;
}

namespace {

// All but the last name of `path`; empty without a separator.
std::string FolderPart(const std::string& path) {
  const std::size_t cut = path.rfind(KOVPathSeparator);
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

Containment::Containment(const char* base, const char* listPath, const char* other) : base_(base) {
  // <install>/control/<list>
  const std::string install = FolderPart(FolderPart(listPath));
  if (!install.empty()) installs_.push_back(WithoutDotSteps(install));
  if (other && *other) installs_.push_back(WithoutDotSteps(other));
}

// Tries the installations before the base, since a control folder may lie outside the base. The
// base is matched against the folder as spelled, not its cleaned form. A folder below none of them
// gives EXDEV.
int Containment::Open(const std::string& folder, std::unique_ptr<KOVBeneathFolder>* opened) const {
  KOVFileSystem* fs = KOVFileSystem::Current();
  const std::string plain = WithoutDotSteps(folder);
  for (const std::string& install : installs_) {
    if (const char* relative = Below(install, plain)) {
      return KOVOpenFolderBeneath(fs, install.c_str(), relative, opened);
    }
  }
  const char* relative = Below(base_, folder);
  return relative ? KOVOpenFolderBeneath(fs, base_.c_str(), relative, opened) : EXDEV;
}

std::string FolderKey(const Containment& contained, const std::string& folder) {
  std::unique_ptr<KOVBeneathFolder> opened;
  std::uint64_t id[2];
  if (contained.Open(folder, &opened) == 0 && opened->Identity(&id[0], &id[1]) == 0) {
    return "id " + std::to_string(id[0]) + " " + std::to_string(id[1]);
  }
  return "path " + WithoutDotSteps(folder);
}

ControlFolders::ControlFolders(const Containment& within, const char* listPath, const char* other) {
  Add(within, FolderPart(listPath));
  TreePath otherControl;
  if (other && *other && ComposePath(PathKind::kControlFolder, &otherControl, other)) {
    Add(within, otherControl.c_str());
  }
}

void ControlFolders::AddFoldersBelow(const Containment& within) {
  below_ = true;
  // The list grows while it is walked, so deeper folders are reached too; an index stays good when
  // Add makes the vector reallocate, where a reference or iterator would not.
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    std::unique_ptr<KOVBeneathFolder> folder;
    std::vector<std::pair<std::string, KOVEntryType>> others;
    if (within.Open(controls_[i].path, &folder) != 0 || folder->ListOthers(&others) != 0) continue;
    for (const auto& other : others) {
      if (other.second != KOVEntryType::kFolder) continue;
      const std::string path = controls_[i].path + KOVPathSeparator + other.first;
      Add(within, path);
      // A folder met twice (a bind mount of a folder into itself) is not listed again.
      const Control& added = controls_.back();
      for (std::size_t j = 0; added.known && j + 1 < controls_.size(); ++j) {
        if (controls_[j].known && controls_[j].id[0] == added.id[0] &&
            controls_[j].id[1] == added.id[1]) {
          controls_.pop_back();
          break;
        }
      }
    }
  }
}

void ControlFolders::Add(const Containment& within, std::string path) {
  Control control;
  std::unique_ptr<KOVBeneathFolder> folder;
  if (within.Open(path, &folder) == 0 && folder->Identity(&control.id[0], &control.id[1]) == 0) {
    control.known = true;
  }
  control.path = WithoutDotSteps(path);
  controls_.push_back(std::move(control));
}

// Identity decides when both folders have one, whatever their paths say; the path, at or below a
// control folder, decides only when one of them has none.
bool ControlFolders::IsControl(const std::string& plain, KOVBeneathFolder* opened) const {
  std::uint64_t id[2];
  const bool identified = opened && opened->Identity(&id[0], &id[1]) == 0;
  for (const Control& control : controls_) {
    const bool same = identified && control.known
                          ? id[0] == control.id[0] && id[1] == control.id[1]
                          : plain == control.path || Below(control.path, plain) != nullptr;
    if (same) return true;
  }
  return false;
}

bool ControlFolders::Holds(const Containment& within, const std::string& folder,
                           KOVBeneathFolder* opened) {
  std::string plain = WithoutDotSteps(folder);
  if (!below_) AddFoldersBelow(within);
  if (IsControl(plain, opened)) return true;
  // Climbs to the base and includes it: with base /opt/p, a folder /opt/p/a/b has /opt/p/a and
  // then /opt/p looked at, and /opt ends the climb. An ancestor can be a control folder under
  // another path, which the folder's own identity does not show. above_ keeps the answers for
  // folders that share parents.
  for (std::size_t cut; (cut = plain.rfind(KOVPathSeparator)) != 0 && cut != std::string::npos &&
                        Below(within.base(), plain.substr(0, cut));) {
    plain.resize(cut);
    auto known = above_.find(plain);
    if (known == above_.end()) {
      std::unique_ptr<KOVBeneathFolder> above;
      const bool control = within.Open(plain, &above) == 0 && IsControl(plain, above.get());
      known = above_.emplace(plain, control).first;
    }
    if (known->second) return true;
  }
  return false;
}

FolderSteps::FolderSteps(const char* base, const char* listPath, TouchedFolders* touched,
                         const char* other)
    : contained_(true),
      within_(base, listPath, other),
      controls_(within_, listPath, other),
      touched_(touched) {}

bool FolderSteps::IsControlFolder() {
  // -1 stands for not yet asked; Enter sets it when the folder changes, so Holds runs at most once
  // while a folder stays current.
  if (isControl_ < 0) isControl_ = controls_.Holds(within_, folder_, beneath_) ? 1 : 0;
  return isControl_ == 1;
}

// Returns null when the entry may be handled. The backup and displaced paths must lie in the
// folder of `listed`, because only their last names are looked up there. `self` skips the
// control-folder test.
const char* FolderSteps::Admit(const char* listed, const char* backup, const char* displaced,
                               bool self) {
  if (!contained_) return nullptr;
  const char* name = Enter(listed);
  if (!name) {
    if (openError_ == ENOSYS) return kNotHeld;
    // Another error, such as a missing folder, is no reason to leave the entry: Remove or Rename
    // then returns it.
    return openError_ == EXDEV || openError_ == ELOOP ? kLeavesTree : nullptr;
  }
  if (!self && IsControlFolder()) return kNamesControlFile;
  // From the second entry in a row in one folder, one listing tells the
  // types of all its names; a folder of a single entry (a list's own, in a
  // control folder of thousands of files) asks for its names alone.
  if (++admitted_ == kEntriesBeforeListing) {
    std::vector<std::pair<std::string, KOVEntryType>> others;
    listed_ = beneath_->ListOthers(&others) == 0;
    for (auto& other : others) others_.emplace(std::move(other.first), other.second);
  }
  for (const char* path : {listed, backup, displaced}) {
    if (!path) continue;
    const char* cut = std::strrchr(path, KOVPathSeparator);
    if (!cut) continue;
    KOVEntryType type = KOVEntryType::kFile;
    if (listed_) {
      // A name that the listing lacks keeps kFile, so it is let through like a regular file.
      auto found = others_.find(cut + 1);
      if (found != others_.end()) type = found->second;
    } else if (beneath_->Type(cut + 1, &type) != 0) {
      continue;
    }
    // A folder at the listed name is what the word names; one at the backup's
    // or displaced name stands where a file of the entry belongs.
    if (type == KOVEntryType::kFolder) return path == listed ? kIsFolder : kBackupIsFolder;
    if (type == KOVEntryType::kOther) return kNotRegular;
  }
  return nullptr;
}

// Makes the path's folder current and returns the name to use within it. In contained use null is
// a refusal; otherwise it tells the caller to use the whole path. A failed opening is not tried
// again until the folder changes.
const char* FolderSteps::Enter(const char* path) {
  const char* cut = std::strrchr(path, KOVPathSeparator);
  if (!cut || cut == path || cut[1] == '\0') return nullptr;
  const std::string_view folder(path, static_cast<std::size_t>(cut - path));
  if (folder != folder_) {
    folder_.assign(folder.data(), folder.size());
    held_.reset();
    beneath_ = nullptr;
    steps_ = 0;
    if (contained_) {
      std::unique_ptr<KOVBeneathFolder> opened;
      openError_ = within_.Open(folder_, &opened);
      // beneath_ borrows the object that held_ owns, so the two must be set and cleared together.
      beneath_ = openError_ == 0 ? opened.get() : nullptr;
      if (beneath_) held_ = std::move(opened);
      others_.clear();
      isControl_ = -1;
      listed_ = false;
      admitted_ = 0;
    }
  }
  if (contained_) return held_ ? cut + 1 : nullptr;
  // Opening a folder costs about one step by its path: a folder of a single
  // step (a list's own entry in the control folder) is not worth it.
  if (++steps_ == kStepsBeforeOpening &&
      KOVFileSystem::Current()->OpenFolder(folder_.c_str(), &held_) != 0) {
    held_.reset();
  }
  return held_ ? cut + 1 : nullptr;
}

void FolderSteps::Touch(const std::string& folder) {
  if (touched_) touched_->Add(folder);
}

int FolderSteps::Remove(const char* path) {
  const char* name = Enter(path);
  // The whole path is no substitute here: it would be resolved anew, through whatever links it
  // meets.
  if (!name && contained_) return openError_ != 0 ? openError_ : EXDEV;
  Touch(folder_);
  return name ? held_->Remove(name) : KOVDeleteFile(path);
}

int FolderSteps::Rename(const char* from, const char* to) {
  const char* name = Enter(from);
  const char* cut = std::strrchr(to, KOVPathSeparator);
  const bool within = cut && std::string_view(to, static_cast<std::size_t>(cut - to)) == folder_;
  if (name && within && cut[1] != '\0') {
    Touch(folder_);
    return held_->Rename(name, cut + 1);
  }
  // A contained rename stays in one folder: from /p/a/x to /p/b/x, with /p/a open, openError_ is 0
  // and the result is EXDEV.
  if (contained_) return openError_ != 0 ? openError_ : EXDEV;
  Touch(folder_);
  // The target's folder changes too.
  if (cut && !within) Touch(std::string(to, static_cast<std::size_t>(cut - to)));
  return KOVRenameFile(from, to);
}

int FolderSteps::ResetAttributes(const char* path) {
  const char* name = Enter(path);
  if (!name && contained_) return openError_ != 0 ? openError_ : EXDEV;
  return name ? held_->ResetAttributes(name) : KOVResetFileAttributes(path);
}

int FolderSteps::ResetAndDelete(const char* path) {
  // A failed reset does not stop the removal, whose result alone is returned.
  ResetAttributes(path);
  return Remove(path);
}

}  // namespace kovtxn
