#include "FolderSteps.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "KOVSystem.h"

namespace kovtxn {

const char* FolderSteps::Enter(const char* path) {
  const char* cut = std::strrchr(path, KOVPathSeparator);
  if (!cut || cut == path || cut[1] == '\0') return nullptr;
  const std::string_view folder(path, static_cast<std::size_t>(cut - path));
  if (folder != folder_) {
    folder_.assign(folder.data(), folder.size());
    held_.reset();
    steps_ = 0;
    entered_.push_back(folder_);
  }
  // Opening a folder costs about one step by its path: a folder of a single
  // step (a list's own entry in the control folder) is not worth it.
  if (++steps_ == kStepsBeforeOpening &&
      KOVFileSystem::Current()->OpenFolder(folder_.c_str(), &held_) != 0) {
    held_.reset();
  }
  return held_ ? cut + 1 : nullptr;
}

int FolderSteps::Remove(const char* path) {
  const char* name = Enter(path);
  return name ? held_->Remove(name) : KOVDeleteFile(path);
}

int FolderSteps::Rename(const char* from, const char* to) {
  const char* name = Enter(from);
  const char* cut = std::strrchr(to, KOVPathSeparator);
  const bool within = cut && std::string_view(to, static_cast<std::size_t>(cut - to)) == folder_;
  if (name && within && cut[1] != '\0') return held_->Rename(name, cut + 1);
  // The target's folder changes too.
  if (cut && !within) entered_.emplace_back(to, static_cast<std::size_t>(cut - to));
  return KOVRenameFile(from, to);
}

int FolderSteps::ResetAttributes(const char* path) {
  const char* name = Enter(path);
  return name ? held_->ResetAttributes(name) : KOVResetFileAttributes(path);
}

int FolderSteps::ResetAndDelete(const char* path) {
  // The result is dropped, so the deletion is tried regardless and its result alone is returned.
  // Each call counts as a step: without a base, the reset is step 1 by path and the removal is
  // step 2, which opens the folder.
  ResetAttributes(path);
  return Remove(path);
}

int FolderSteps::Flush() {
  // A list's entries come folder by folder, but a folder may come again.
  std::sort(entered_.begin(), entered_.end());
  entered_.erase(std::unique(entered_.begin(), entered_.end()), entered_.end());
  int first = 0;
  for (const std::string& folder : entered_) {
    const int error = KOVFileSystem::Current()->SyncFolder(folder.c_str());
    if (first == 0) first = error;
  }
  entered_.clear();
  return first;
}

}  // namespace kovtxn
