/*
 * Builds a benchmark tree on disk from a TreeLayout, and later checks what a transaction made of
 * it. GenerateTree writes the folders and control files on the calling thread first, then lets a
 * pool of threads take folders of listed files from a shared counter. A shared Failure holds the
 * first error and makes the other threads stop early. CheckEndState reads no file data: it
 * compares presence and the owner's write bit with what the layout predicts for the operation.
 */
#include "TreeGen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace kovbench {
namespace {

// Collects the first failure of any thread.
class Failure {
 public:
  // The first message wins, since later errors often only follow from it. An empty string means no
  // failure, so a message must never be empty.
  void Set(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (what_.empty()) what_ = what;
  }
  // The lock is needed for reading too, because another thread may be assigning the string at the
  // same moment.
  bool Any() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !what_.empty();
  }
  std::string What() {
    std::lock_guard<std::mutex> lock(mutex_);
    return what_;
  }

 private:
  std::mutex mutex_;
  std::string what_;
};

// The owner's write permission tells a listed file from its backup, which
// is read-only: a check needs no data in the files, and files of no data
// keep a tree of a million files small in a tmpfs.
const mode_t kCurrentMode = 0644;
const mode_t kBackupMode = 0444;

bool WriteFile(const std::string& path, const char* data, std::size_t size, mode_t mode,
               Failure* failure) {
  // The mode counts only when the call creates the file, which is why the tree must start empty.
  // The new descriptor stays writable even with mode 0444, so a read-only backup can still be
  // filled through it.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    failure->Set("cannot create " + path + ": " + std::strerror(errno));
    return false;
  }
  // An empty file needs no write call. A short write counts as a failure and is not continued.
  bool ok = size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size);
  if (!ok) failure->Set("cannot write " + path + ": " + std::strerror(errno));
  ::close(fd);
  return ok;
}

bool WriteText(const std::string& path, const std::string& text, Failure* failure,
               mode_t mode = kCurrentMode) {
  return WriteFile(path, text.data(), text.size(), mode, failure);
}

// Makes one level only, so callers must create parents first. A folder that already exists counts
// as success.
bool MakeFolder(const std::string& path, Failure* failure) {
  if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  failure->Set("cannot create the folder " + path + ": " + std::strerror(errno));
  return false;
}

// A folder of listed files: list `p`, files [first, end).
struct FolderJob {
  int p;
  long first;
  long end;
};

// The package folder above must exist already; WriteControlFiles makes it before the threads
// start.
void WriteFolder(const TreeLayout& layout, const FolderJob& job, const std::string& content,
                 Failure* failure) {
  if (!MakeFolder(layout.Path(layout.FolderRelative(job.p, job.first)), failure)) return;
  // Asking before each file lets an error in another thread end this job within a file, not after
  // the whole folder.
  for (long i = job.first; i < job.end && !failure->Any(); ++i) {
    const std::string file = layout.Path(layout.FileRelative(job.p, i));
    WriteText(file, content, failure);
    // The backup has the same content as its file, so only the mode tells CheckEndState which of
    // the two it finds under a name.
    if (TreeLayout::HasBackup(i)) WriteText(file + ".beforeSPK", content, failure, kBackupMode);
  }
}

// The fixed files of the installation and of the SDK beside it.
void WriteControlFiles(const TreeLayout& layout, Failure* failure) {
  const TreeShape& shape = layout.shape();
  for (const std::string& folder :
       {layout.Install(), layout.Install() + "/control", layout.Install() + "/code", layout.Sdk(),
        layout.Sdk() + "/control"}) {
    if (!MakeFolder(folder, failure)) return;
  }
  // PRESENT is written as it stands before the transaction, with the lists still to be undone.
  WriteText(layout.Control("PRESENT"), layout.PresentText(false), failure);
  WriteText(layout.Install() + "/NLS.txt", "French\nGerman\n", failure);
  WriteText(layout.Sdk() + "/control/PRESENT",
            "KOVINS-PRESENT 1\ntoc GA Z2026\nitem product SdkCore\n", failure);
  WriteText(layout.Sdk() + "/control/SdkCore.toc", "", failure);
  layout.ForEachTocName(
      [&](const std::string& name) { WriteText(layout.Control(name + ".toc"), "", failure); });
  // This kind has no control lists and no listed files, so the tree is complete here.
  if (shape.kind == TreeKind::kPresent) return;

  std::string lists;
  for (int p = 0; p < layout.lists(); ++p) {
    const std::string name = layout.ListName(p);
    lists += name + "\r\n";
    WriteText(layout.Control(name), layout.ControlListText(p), failure);
    // This backup keeps the writable mode, unlike those of listed files: the check asks only
    // whether it exists.
    WriteText(layout.Control(name) + ".beforeSPK", "list before", failure);
    if (!MakeFolder(layout.Path(layout.PackageFolderRelative(p)), failure)) return;
  }
  if (shape.kind == TreeKind::kServicePack) {
    WriteText(layout.Control("SPK.list"), lists, failure);
    WriteText(layout.Install() + "/LevelSPK.txt", "SP2", failure);
    WriteText(layout.Install() + "/LevelSPK.txt.beforeSPK", "SP1", failure);
  } else {
    WriteText(layout.Install() + "/LevelSPK.txt", "SP1", failure);
    WriteText(layout.Install() + "/LevelHFX.txt", "7", failure);
  }
}

// Cuts each list into runs of at most kFilesPerFolder files, counted from the list's own first
// file. With 3000 files in 2 lists the jobs are [0, 1000), [1000, 1500), [1500, 2500) and [2500,
// 3000). No two jobs share a folder, so threads never write into the same one.
std::vector<FolderJob> FolderJobs(const TreeLayout& layout) {
  std::vector<FolderJob> jobs;
  for (int p = 0; p < layout.lists(); ++p) {
    for (long first = layout.FirstFile(p); first < layout.EndFile(p); first += kFilesPerFolder) {
      jobs.push_back(
          FolderJob{p, first, std::min<long>(first + kFilesPerFolder, layout.EndFile(p))});
    }
  }
  return jobs;
}

// What a path holds now.
enum class Found { kNothing, kCurrent, kBackup };

// Any lstat error counts as nothing there, and a symbolic link is judged itself, not its target.
Found Look(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Found::kNothing;
  return (st.st_mode & S_IWUSR) ? Found::kCurrent : Found::kBackup;
}

const char* Name(Found found) {
  switch (found) {
    case Found::kNothing:
      return "nothing";
    case Found::kCurrent:
      return "the current file";
    case Found::kBackup:
      return "the backup";
  }
  return "?";
}

}  // namespace

std::string GenerateTree(const TreeLayout& layout, int threads) {
  Failure failure;
  WriteControlFiles(layout, &failure);
  // Without the control files and package folders the threads could not do their work, so none is
  // started.
  if (failure.Any()) return failure.What();

  const std::string content(static_cast<std::size_t>(layout.shape().contentSize), 'x');
  const std::vector<FolderJob> jobs = FolderJobs(layout);
  // The atomic increment hands each job index to exactly one thread, and a slow folder does not
  // hold up the others.
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t j; (j = next++) < jobs.size() && !failure.Any();) {
      WriteFolder(layout, jobs[j], content, &failure);
    }
  };
  std::vector<std::thread> pool;
  // The calling thread works as well, so `threads` counts it: 4 starts three more, and 1 or less
  // starts none.
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  // The threads use locals of this function by reference, so all must end before it returns.
  for (std::thread& thread : pool) thread.join();
  return failure.What();
}

std::string CheckEndState(const TreeLayout& layout, Operation operation, long stride) {
  const bool restores = operation != Operation::kCommit;
  for (int p = 0; p < layout.lists(); ++p) {
    const std::string list = layout.Control(layout.ListName(p));
    const bool listKept = operation == Operation::kCommit;
    if ((Look(list) != Found::kNothing) != listKept) {
      return list + (listKept ? " is gone" : " is still there");
    }
    // Only RemoveHFX leaves the list's own backup; the other two operations must have taken it.
    const bool selfBackupKept = operation == Operation::kRemoveHotFix;
    if ((Look(list + ".beforeSPK") != Found::kNothing) != selfBackupKept) {
      return list + ".beforeSPK" + (selfBackupKept ? " is gone" : " is still there");
    }
    // The stride must be at least 1, or the loop would not advance. Counting starts anew at each
    // list's first file.
    for (long i = layout.FirstFile(p); i < layout.EndFile(p); i += stride) {
      const std::string file = layout.Path(layout.FileRelative(p, i));
      if (Look(file + ".beforeSPK") != Found::kNothing) return file + ".beforeSPK is still there";
      // A backup renamed into place stays read-only, so after an undo file 8 must look like a
      // backup, while file 9, which was added, must be gone. After Commit both must be the
      // writable current file.
      const Found expected = !restores                  ? Found::kCurrent
                             : TreeLayout::HasBackup(i) ? Found::kBackup
                                                        : Found::kNothing;
      const Found found = Look(file);
      if (found != expected) {
        return file + " holds " + Name(found) + ", not " + Name(expected);
      }
    }
  }
  return std::string();
}

}  // namespace kovbench
