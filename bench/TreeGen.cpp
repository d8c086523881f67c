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
  void Set(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (what_.empty()) what_ = what;
  }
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

bool WriteFile(const std::string& path, const char* data, std::size_t size, Failure* failure) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    failure->Set("cannot create " + path + ": " + std::strerror(errno));
    return false;
  }
  bool ok = size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size);
  if (!ok) failure->Set("cannot write " + path + ": " + std::strerror(errno));
  ::close(fd);
  return ok;
}

bool WriteText(const std::string& path, const std::string& text, Failure* failure) {
  return WriteFile(path, text.data(), text.size(), failure);
}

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

void WriteFolder(const TreeLayout& layout, const FolderJob& job, const std::string& current,
                 const std::string& before, Failure* failure) {
  if (!MakeFolder(layout.Path(layout.FolderRelative(job.p, job.first)), failure)) return;
  for (long i = job.first; i < job.end && !failure->Any(); ++i) {
    const std::string file = layout.Path(layout.FileRelative(job.p, i));
    WriteText(file, current, failure);
    if (TreeLayout::HasBackup(i)) WriteText(file + ".beforeSPK", before, failure);
  }
}

// The fixed files of the installation and of the SDK beside it.
void WriteControlFiles(const TreeLayout& layout, Failure* failure) {
  const TreeSpec& spec = layout.spec();
  for (const std::string& folder :
       {layout.Install(), layout.Install() + "/control", layout.Install() + "/code", layout.Sdk(),
        layout.Sdk() + "/control"}) {
    if (!MakeFolder(folder, failure)) return;
  }
  WriteText(layout.Control("PRESENT"), layout.PresentText(false), failure);
  WriteText(layout.Install() + "/NLS.txt", "French\nGerman\n", failure);
  WriteText(layout.Sdk() + "/control/PRESENT",
            "KOVINS-PRESENT 1\ntoc GA Z2026\nitem product SdkCore\n", failure);
  WriteText(layout.Sdk() + "/control/SdkCore.toc", "", failure);
  layout.ForEachTocName(
      [&](const std::string& name) { WriteText(layout.Control(name + ".toc"), "", failure); });
  if (spec.kind == TreeKind::kPresent) return;

  std::string lists;
  for (int p = 0; p < layout.lists(); ++p) {
    const std::string name = layout.ListName(p);
    lists += name + "\r\n";
    WriteText(layout.Control(name), layout.ControlListText(p), failure);
    WriteText(layout.Control(name) + ".beforeSPK", "list before", failure);
    if (!MakeFolder(layout.Path(layout.PackageFolderRelative(p)), failure)) return;
  }
  if (spec.kind == TreeKind::kServicePack) {
    WriteText(layout.Control("SPK.list"), lists, failure);
    WriteText(layout.Install() + "/LevelSPK.txt", "SP2", failure);
    WriteText(layout.Install() + "/LevelSPK.txt.beforeSPK", "SP1", failure);
  } else {
    WriteText(layout.Install() + "/LevelSPK.txt", "SP1", failure);
    WriteText(layout.Install() + "/LevelHFX.txt", "7", failure);
  }
}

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

long FileSize(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

}  // namespace

std::string GenerateTree(const TreeLayout& layout, int threads) {
  Failure failure;
  WriteControlFiles(layout, &failure);
  if (failure.Any()) return failure.What();

  const int size = layout.spec().contentSize;
  const std::string current(static_cast<std::size_t>(size), 'N');
  const std::string before(static_cast<std::size_t>(size) + 1, 'B');
  const std::vector<FolderJob> jobs = FolderJobs(layout);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t j; (j = next++) < jobs.size() && !failure.Any();) {
      WriteFolder(layout, jobs[j], current, before, &failure);
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  return failure.What();
}

std::string CheckEndState(const TreeLayout& layout, Operation operation, long stride) {
  const long size = layout.spec().contentSize;
  const bool restores = operation != Operation::kCommit;
  for (int p = 0; p < layout.lists(); ++p) {
    const std::string list = layout.Control(layout.ListName(p));
    const bool listKept = operation == Operation::kCommit;
    if ((FileSize(list) >= 0) != listKept)
      return list + (listKept ? " is gone" : " is still there");
    const bool selfBackupKept = operation == Operation::kRemoveHotFix;
    if ((FileSize(list + ".beforeSPK") >= 0) != selfBackupKept) {
      return list + ".beforeSPK" + (selfBackupKept ? " is gone" : " is still there");
    }
    for (long i = layout.FirstFile(p); i < layout.EndFile(p); i += stride) {
      const std::string file = layout.Path(layout.FileRelative(p, i));
      if (FileSize(file + ".beforeSPK") >= 0) return file + ".beforeSPK is still there";
      const long expected = !restores ? size : TreeLayout::HasBackup(i) ? size + 1 : -1;
      const long found = FileSize(file);
      if (found != expected) {
        return file + " has " + std::to_string(found) + " bytes, not " + std::to_string(expected);
      }
    }
  }
  return std::string();
}

}  // namespace kovbench
