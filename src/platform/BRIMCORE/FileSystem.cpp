/*
 * Chooses the file system that answers each file operation and supplies the fallbacks for those
 * that lack a feature. Optional features are separate interfaces found by dynamic_cast: a search
 * starts at one file system, asks it, and steps through wrappers to their targets until one
 * answers, with the overlay handled as a case of its own. When the search finds nobody, the result
 * is usually ENOSYS, though some calls report 0 instead. Folder handles built here turn entry
 * names into full paths and call back into the file system they were made for. Results are errno
 * values, 0 meaning success.
 */
#include "KOVFileSystem.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "KOVOverlayFileSystem.h"
#include "KOVSystem.h"

#include "PlatformFileSystem.h"

KOVReadFile::~KOVReadFile() = default;
KOVWriteFile::~KOVWriteFile() = default;
KOVFileLock::~KOVFileLock() = default;
KOVFolder::~KOVFolder() = default;
KOVBeneathFolder::~KOVBeneathFolder() = default;
KOVBeneathFiles::~KOVBeneathFiles() = default;
brimcore::BeneathOpener::~BeneathOpener() = default;
KOVLinkFreeFileSystem::~KOVLinkFreeFileSystem() = default;
KOVFileSystem::~KOVFileSystem() = default;

// The fallback for a file system with no lock attempt of its own: it behaves just as Lock does,
// including any wait there.
int KOVFileSystem::TryLock(const char* path, std::unique_ptr<KOVFileLock>* lock) {
  return Lock(path, lock);
}

namespace {

// A folder's steps as path calls of the file system that opened it. With
// `names`, a folder of another file system, the types and identity are
// that one's; else types come from Stat, which cannot see links.
class PathFolder : public KOVBeneathFolder, public KOVBeneathFiles, public KOVFileModes {
 public:
  // Appends the separator once and remembers the length up to it: "/a/b" becomes "/a/b/" with
  // folderLength_ 5. Those first characters stay fixed for the object's life. `names` is taken
  // over, while `fs` is only pointed to.
  PathFolder(KOVFileSystem* fs, const char* path, std::unique_ptr<KOVBeneathFolder> names = nullptr)
      : fs_(fs), path_(path), names_(std::move(names)) {
    path_ += KOVPathSeparator;
    folderLength_ = path_.size();
  }
  // The type is written even when Stat fails, so it means something only when 0 is returned.
  int Type(const char* name, KOVEntryType* type) override {
    if (names_) return names_->Type(name, type);
    KOVFileInfo info;
    int error = fs_->Stat(Path(name), &info);
    *type = !info.exists        ? KOVEntryType::kMissing
            : info.is_directory ? KOVEntryType::kFolder
                                : KOVEntryType::kFile;
    return error;
  }
  int Identity(std::uint64_t* device, std::uint64_t* file) override {
    return names_ ? names_->Identity(device, file) : ENOSYS;
  }
  int ListOthers(std::vector<std::pair<std::string, KOVEntryType>>* others) override {
    return names_ ? names_->ListOthers(others) : ENOSYS;
  }
  int Remove(const char* name) override { return fs_->Remove(Path(name)); }
  // The source is copied because both names go through the one buffer behind Path: the second call
  // would overwrite the first path.
  int Rename(const char* from, const char* to) override {
    const std::string source = Path(from);
    return fs_->Rename(source.c_str(), Path(to));
  }
  int ResetAttributes(const char* name) override { return fs_->ResetAttributes(Path(name)); }
  // Whatever already bears the name gives EEXIST. When `names_` can see links, that includes a
  // link whose target is missing, which a look through Stat could take for a free name.
  int CreateNew(const char* name, std::unique_ptr<KOVWriteFile>* file) override {
    KOVEntryType type = KOVEntryType::kMissing;
    if (const int error = Type(name, &type)) return error;
    return type != KOVEntryType::kMissing ? EEXIST : fs_->OpenWrite(Path(name), file);
  }
  // Only `names_` can report a link, so ELOOP never arises without it. A missing entry is let
  // through, and the file system's own open reports the error.
  int OpenRead(const char* name, std::unique_ptr<KOVReadFile>* file) override {
    KOVEntryType type = KOVEntryType::kMissing;
    if (const int error = Type(name, &type)) return error;
    return type == KOVEntryType::kLink ? ELOOP : fs_->OpenRead(Path(name), file);
  }
  // These two are defined further down, after the search helpers they need.
  int SetReadOnly(const char* name, bool read_only) override;
  int SetMode(const char* name, unsigned mode) override;

 private:
  // The entry's path, valid until the next call.
  const char* Path(const char* name) {
    path_.resize(folderLength_);
    path_ += name;
    return path_.c_str();
  }

  // Not owned: the file system must outlive each folder opened from it.
  KOVFileSystem* fs_;
  std::string path_;
  std::unique_ptr<KOVBeneathFolder> names_;
  std::size_t folderLength_;
};

// The separator is added unconditionally, so an empty `relative` leaves a path that ends in one.
std::string Compose(const char* base, const char* relative) {
  std::string path = base;
  path += KOVPathSeparator;
  path += relative;
  return path;
}

// Null stands for the default, so that no static initialisation order
// matters: a library's static code may ask for Current() before main.
std::atomic<KOVFileSystem*> g_current{nullptr};

}  // namespace

KOVFileSystem* KOVFileSystem::Default() {
  // Never destroyed: files and locks may still be released during exit.
  static KOVFileSystem* const platform = brimcore::NewPlatformFileSystem();
  return platform;
}

// The acquire load pairs with the exchange in SetCurrent, so a thread that sees a new file system
// also sees it fully built.
KOVFileSystem* KOVFileSystem::Current() {
  KOVFileSystem* fs = g_current.load(std::memory_order_acquire);
  return fs ? fs : Default();
}

// Passing null goes back to the default. The previous one is returned as a usable pointer, never
// as the internal null, so a caller can hand it back later to restore it. Nothing is deleted here:
// the caller keeps `fs` alive for as long as it may be in use.
KOVFileSystem* KOVFileSystem::SetCurrent(KOVFileSystem* fs) {
  KOVFileSystem* previous = g_current.exchange(fs, std::memory_order_acq_rel);
  return previous ? previous : Default();
}

// Succeeds without looking at the path: a missing folder shows only at the first step taken in it.
int KOVFileSystem::OpenFolder(const char* path, std::unique_ptr<KOVFolder>* folder) {
  folder->reset(new PathFolder(this, path));
  return 0;
}

// The listing is emptied even though the call fails, so entries of an earlier listing cannot be
// taken for this folder's.
int KOVFileSystem::ListFolder(const char*, KOVFolderListing* listing) {
  listing->Clear();
  return ENOSYS;
}

// The methods below hand their arguments and results through unchanged, so a derived layer needs
// to override only what it alters. The target is kept as a plain pointer and has to stay alive.
KOVFileSystemWrapper::KOVFileSystemWrapper(KOVFileSystem* target) : target_(target) {}

int KOVFileSystemWrapper::Access(const char* path, int mode) { return target_->Access(path, mode); }
int KOVFileSystemWrapper::Stat(const char* path, KOVFileInfo* info) {
  return target_->Stat(path, info);
}
int KOVFileSystemWrapper::OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) {
  return target_->OpenRead(path, file);
}
int KOVFileSystemWrapper::OpenWrite(const char* path, std::unique_ptr<KOVWriteFile>* file) {
  return target_->OpenWrite(path, file);
}
int KOVFileSystemWrapper::Remove(const char* path) { return target_->Remove(path); }
int KOVFileSystemWrapper::Rename(const char* from, const char* to) {
  return target_->Rename(from, to);
}
int KOVFileSystemWrapper::RenameOver(const char* from, const char* to) {
  return target_->RenameOver(from, to);
}
int KOVFileSystemWrapper::ResetAttributes(const char* path) {
  return target_->ResetAttributes(path);
}
int KOVFileSystemWrapper::CreateFolder(const char* path) { return target_->CreateFolder(path); }
int KOVFileSystemWrapper::SyncFolder(const char* path) { return target_->SyncFolder(path); }
int KOVFileSystemWrapper::Lock(const char* path, std::unique_ptr<KOVFileLock>* lock) {
  return target_->Lock(path, lock);
}

// Has to be forwarded in its own right: the inherited TryLock would call Lock, and so turn an
// attempt into a possible wait at the target.
int KOVFileSystemWrapper::TryLock(const char* path, std::unique_ptr<KOVFileLock>* lock) {
  return target_->TryLock(path, lock);
}

int KOVFileSystemWrapper::ListFolder(const char* path, KOVFolderListing* listing) {
  return target_->ListFolder(path, listing);
}

const char* KOVErrorText(int error) {
  // The framework's own codes come first, since the C library has no text for them.
  if (error == KOVErrNotRegularFile) return "Not a regular file";
  if (error == KOVErrStillPresent) return "still present: another program holds it open";
  // The Windows C library has no text of its own for it.
  if (error == ELOOP) return "Too many levels of symbolic links";
  // The C library may reuse this text's storage, so a caller that keeps it should copy it before
  // asking again.
  return std::strerror(error);
}

KOVFolderReader::~KOVFolderReader() = default;

int KOVReadFolder(KOVFileSystem* fs, const char* path, std::vector<KOVFolderEntry>* entries) {
  // The overlay is an exported class whose layout a second base would move:
  // it answers through a plain member function instead.
  while (fs != nullptr) {
    // The outermost layer that can read folders wins: a wrapper that is itself a KOVFolderReader
    // answers before its target is looked at. A wrapper that is not one is stepped over, and the
    // path goes on unchanged.
    if (auto* reader = dynamic_cast<KOVFolderReader*>(fs)) return reader->ReadFolder(path, entries);
    if (auto* overlay = dynamic_cast<KOVOverlayFileSystem*>(fs)) {
      return overlay->ReadFolder(path, entries);
    }
    auto* wrapper = dynamic_cast<KOVFileSystemWrapper*>(fs);
    fs = wrapper != nullptr ? wrapper->target() : nullptr;
  }
  entries->clear();
  return ENOSYS;
}

int KOVReadFolder(const char* path, std::vector<KOVFolderEntry>* entries) {
  return KOVReadFolder(KOVFileSystem::Current(), path, entries);
}

// Without `names`, the folder takes its entry types from Stat and has no identity to give.
std::unique_ptr<KOVBeneathFolder> brimcore::NewPathFolder(KOVFileSystem* fs,
                                                          const std::string& path,
                                                          std::unique_ptr<KOVBeneathFolder> names) {
  return std::unique_ptr<KOVBeneathFolder>(new PathFolder(fs, path.c_str(), std::move(names)));
}

// Tries the strongest way first: a file system that opens beneath a base itself, then the overlay,
// then a wrapper, whose target is asked to open the folder. In the last case the result pairs two
// layers: types and identity come from the target, while changes go by path through `fs`, so the
// wrapper still sees them. On this function's own error returns `*folder` is left alone.
int KOVOpenFolderBeneath(KOVFileSystem* fs, const char* base, const char* relative,
                         std::unique_ptr<KOVBeneathFolder>* folder) {
  if (auto* opener = dynamic_cast<brimcore::BeneathOpener*>(fs)) {
    return opener->OpenFolderBeneath(base, relative, folder);
  }
  if (auto* overlay = dynamic_cast<KOVOverlayFileSystem*>(fs)) {
    return overlay->OpenFolderBeneath(base, relative, folder);
  }
  KOVFileSystem* names = nullptr;
  if (auto* wrapper = dynamic_cast<KOVFileSystemWrapper*>(fs)) names = wrapper->target();
  // A file system that says nothing of its links (a caller's forwarding
  // layer) cannot tell where a path leads: containment is never given up
  // for steps by path.
  if (!names && dynamic_cast<KOVLinkFreeFileSystem*>(fs) == nullptr) return ENOSYS;
  std::unique_ptr<KOVBeneathFolder> named;
  const std::string path = Compose(base, relative);
  if (names) {
    // Recurses until a layer can open the folder itself. With a wrapper around a wrapper around
    // such a layer, two PathFolders are stacked, and a question about a type passes down through
    // both to the innermost. A refusal at any depth ends the whole open.
    if (int error = KOVOpenFolderBeneath(names, base, relative, &named)) return error;
  } else {
    // A file system without links (one in memory): the folder must be
    // there, as an open of it would find.
    KOVFileInfo info;
    if (int error = fs->Stat(path.c_str(), &info)) return error;
    // Stat can succeed and still say that nothing is there, so this case needs its own error.
    if (!info.exists) return ENOENT;
    if (!info.is_directory) return ENOTDIR;
  }
  *folder = brimcore::NewPathFolder(fs, path, std::move(named));
  return 0;
}

KOVBatchFileSystem::~KOVBatchFileSystem() = default;
KOVChangeProbe::~KOVChangeProbe() = default;

namespace {

// The file system on the way from `fs` that answers the probes; null when
// none does.
KOVChangeProbe* ChangeProbe(KOVFileSystem* fs) {
  while (fs != nullptr) {
    if (auto* probe = dynamic_cast<KOVChangeProbe*>(fs)) return probe;
    auto* wrapper = dynamic_cast<KOVFileSystemWrapper*>(fs);
    fs = wrapper != nullptr ? wrapper->target() : nullptr;
  }
  return nullptr;
}

}  // namespace

// When no layer can be asked, ENOSYS comes back and nothing has been learned about the change: it
// is neither allowed nor refused.
int KOVProbeChange(KOVFileSystem* fs, const char* path, KOVChangeProbe::Change change) {
  KOVChangeProbe* probe = ChangeProbe(fs);
  return probe != nullptr ? probe->ProbeChange(path, change) : ENOSYS;
}

int KOVProbeLock(KOVFileSystem* fs, const char* path, bool wait) {
  KOVChangeProbe* probe = ChangeProbe(fs);
  return probe != nullptr ? probe->ProbeLock(path, wait) : ENOSYS;
}

// There is no walk here, as a wrapper passes TryLock on by itself. `fs` must not be null, unlike
// in the searches that loop until null.
int KOVTryLock(KOVFileSystem* fs, const char* path, std::unique_ptr<KOVFileLock>* lock) {
  if (auto* overlay = dynamic_cast<KOVOverlayFileSystem*>(fs))
    return overlay->LockIfFree(path, lock);
  return fs->TryLock(path, lock);
}

namespace {

// The file system on the way from `from` (the current one by default) that
// answers the batch calls; null when none does, and for the overlay
// `*overlay` set.
KOVBatchFileSystem* BatchFileSystem(bool* overlay, KOVFileSystem* from = nullptr) {
  *overlay = false;
  // Null alone does not tell why nobody answers; the flag does. A wrapper around the overlay gives
  // null with `*overlay` true, even if the overlay's base could answer, because the walk stops
  // there.
  for (KOVFileSystem* fs = from ? from : KOVFileSystem::Current(); fs != nullptr;) {
    if (auto* batch = dynamic_cast<KOVBatchFileSystem*>(fs)) return batch;
    if (dynamic_cast<KOVOverlayFileSystem*>(fs) != nullptr) {
      *overlay = true;
      return nullptr;
    }
    auto* wrapper = dynamic_cast<KOVFileSystemWrapper*>(fs);
    fs = wrapper != nullptr ? wrapper->target() : nullptr;
  }
  return nullptr;
}

}  // namespace

// With nobody to ask, this reports success, so 0 does not prove that anything was synced.
// KOVSyncFileSystemsOf differs: it returns ENOSYS in that case, unless an overlay was met.
int KOVSyncFiles(const std::vector<std::string>& paths) {
  bool overlay = false;
  KOVBatchFileSystem* batch = BatchFileSystem(&overlay);
  return batch != nullptr ? batch->SyncFiles(paths) : 0;
}

int KOVSyncFileSystemsOf(const std::vector<std::string>& folders, std::string* failed) {
  bool overlay = false;
  KOVBatchFileSystem* batch = BatchFileSystem(&overlay);
  // On the overlay nothing is synced and `failed` is left untouched.
  if (overlay) return 0;
  return batch != nullptr ? batch->SyncFileSystemsOf(folders, failed) : ENOSYS;
}

int KOVFreeSpace(const char* path, std::uint64_t* bytes) {
  bool overlay = false;
  KOVBatchFileSystem* batch = BatchFileSystem(&overlay);
  // For the overlay the platform's file system is asked instead. Should it not offer the batch
  // calls, the cast gives null and the answer is ENOSYS.
  if (overlay) batch = dynamic_cast<KOVBatchFileSystem*>(KOVFileSystem::Default());
  return batch != nullptr ? batch->FreeSpace(path, bytes) : ENOSYS;
}

KOVFileSlotCounter::~KOVFileSlotCounter() = default;

int KOVFreeFileSlots(const char* path, std::uint64_t* slots) {
  // The overlay is an exported class whose layout a second base would move:
  // its base answers for it.
  for (KOVFileSystem* fs = KOVFileSystem::Current(); fs != nullptr;) {
    if (auto* counter = dynamic_cast<KOVFileSlotCounter*>(fs)) {
      return counter->FreeFileSlots(path, slots);
    }
    if (auto* overlay = dynamic_cast<KOVOverlayFileSystem*>(fs)) {
      // The walk goes on below the overlay here, where the batch search would stop.
      fs = overlay->base();
    } else {
      auto* wrapper = dynamic_cast<KOVFileSystemWrapper*>(fs);
      fs = wrapper != nullptr ? wrapper->target() : nullptr;
    }
  }
  return ENOSYS;
}

int KOVSetReadOnly(const char* path, bool read_only) {
  bool overlay = false;
  KOVBatchFileSystem* batch = BatchFileSystem(&overlay);
  // On the overlay the attribute is not set anywhere, yet the caller gets success.
  if (overlay) return 0;
  return batch != nullptr ? batch->SetReadOnly(path, read_only) : ENOSYS;
}

int PathFolder::SetReadOnly(const char* name, bool read_only) {
  bool overlay = false;
  // The search starts at the folder's own file system, which need not be the current one.
  KOVBatchFileSystem* batch = BatchFileSystem(&overlay, fs_);
  if (overlay) return 0;
  return batch != nullptr ? batch->SetReadOnly(Path(name), read_only) : ENOSYS;
}

KOVFileModes::~KOVFileModes() = default;
KOVFolderRemover::~KOVFolderRemover() = default;

int KOVRemoveEmptyFolder(const char* path) {
  for (KOVFileSystem* fs = KOVFileSystem::Current(); fs != nullptr;) {
    if (auto* remover = dynamic_cast<KOVFolderRemover*>(fs))
      return remover->RemoveEmptyFolder(path);
    // The overlay answers ENOSYS rather than 0, so the caller is not told that a folder has gone
    // while it is still there. Its base is not asked either.
    if (dynamic_cast<KOVOverlayFileSystem*>(fs) != nullptr) return ENOSYS;
    auto* wrapper = dynamic_cast<KOVFileSystemWrapper*>(fs);
    fs = wrapper != nullptr ? wrapper->target() : nullptr;
  }
  return ENOSYS;
}

namespace {

// A file system on the way from `fs` that keeps modes; null when none does,
// and for the overlay `*overlay` set.
KOVFileModes* ModeFileSystem(KOVFileSystem* fs, bool* overlay) {
  *overlay = false;
  while (fs != nullptr) {
    if (auto* modes = dynamic_cast<KOVFileModes*>(fs)) return modes;
    if (dynamic_cast<KOVOverlayFileSystem*>(fs) != nullptr) {
      *overlay = true;
      return nullptr;
    }
    auto* wrapper = dynamic_cast<KOVFileSystemWrapper*>(fs);
    fs = wrapper != nullptr ? wrapper->target() : nullptr;
  }
  return nullptr;
}

// Sets the full mode where a layer keeps modes, and does nothing on the overlay. Elsewhere only
// the owner's write bit survives, as the read-only attribute: 0444 & 0200 is 0, so the file
// becomes read-only, while 0644 & 0200 is not 0, so it becomes writable.
int SetModeThrough(KOVFileSystem* fs, const char* path, unsigned mode) {
  bool overlay = false;
  if (KOVFileModes* modes = ModeFileSystem(fs, &overlay)) return modes->SetMode(path, mode);
  if (overlay) return 0;
  KOVBatchFileSystem* batch = BatchFileSystem(&overlay, fs);
  return batch != nullptr ? batch->SetReadOnly(path, (mode & 0200) == 0) : ENOSYS;
}

}  // namespace

int KOVSetMode(const char* path, unsigned mode) {
  return SetModeThrough(KOVFileSystem::Current(), path, mode);
}

int PathFolder::SetMode(const char* name, unsigned mode) {
  return SetModeThrough(fs_, Path(name), mode);
}

int KOVSetModeIn(KOVBeneathFolder* folder, const char* name, unsigned mode) {
  // This casts sideways, from one base of the folder's class to another, and works only if the
  // actual class has both, as PathFolder does. A null folder ends in ENOSYS too.
  auto* modes = dynamic_cast<KOVFileModes*>(folder);
  return modes != nullptr ? modes->SetMode(name, mode) : ENOSYS;
}

int KOVCreateNewIn(KOVBeneathFolder* folder, const char* name,
                   std::unique_ptr<KOVWriteFile>* file) {
  auto* files = dynamic_cast<KOVBeneathFiles*>(folder);
  return files != nullptr ? files->CreateNew(name, file) : ENOSYS;
}

int KOVOpenReadIn(KOVBeneathFolder* folder, const char* name, std::unique_ptr<KOVReadFile>* file) {
  auto* files = dynamic_cast<KOVBeneathFiles*>(folder);
  return files != nullptr ? files->OpenRead(name, file) : ENOSYS;
}

int KOVSetReadOnlyIn(KOVBeneathFolder* folder, const char* name, bool read_only) {
  auto* files = dynamic_cast<KOVBeneathFiles*>(folder);
  return files != nullptr ? files->SetReadOnly(name, read_only) : ENOSYS;
}

// On success `content` holds the file's bytes, NULs included, and is empty for an empty file. Once
// the arguments are accepted, any error return leaves it empty, so a partly read file is never
// handed out.
int KOVReadWholeFile(const char* path, std::string* content) {
  if (!path || !content) return EINVAL;
  content->clear();
  std::unique_ptr<KOVReadFile> file;
  int error = KOVFileSystem::Current()->OpenRead(path, &file);
  if (error) return error;
  // Through a buffer on the stack: growing the string to read into it would
  // zero-fill memory first, which costs more than the copy for small files.
  char buffer[32 * 1024];
  // Only a read of 0 bytes ends the file; a short read just goes round again. A file of 70000
  // bytes, read in full buffers, comes as 32768, 32768 and 4464 bytes, then 0.
  for (;;) {
    long long n = file->Read(buffer, sizeof buffer, &error);
    if (n < 0) {
      content->clear();
      // A failed read that gave no code becomes EIO, since returning 0 would pass for success.
      return error ? error : EIO;
    }
    if (n == 0) return 0;
    content->append(buffer, static_cast<std::size_t>(n));
  }
}
