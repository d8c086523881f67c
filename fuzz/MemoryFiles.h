// A read-only file system in memory for the fuzz targets: a few files with
// their contents; every folder above a file exists. Changing calls fail with
// EROFS, so that a target can never touch the real disk.
#ifndef KOV_FUZZ_MEMORYFILES_H
#define KOV_FUZZ_MEMORYFILES_H

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "KOVFileSystem.h"

namespace kovfuzz {

class MemoryFiles : public KOVFileSystem {
 public:
  // Adds the file `path` and its folders (cut at `separator`).
  void Add(const std::string& path, const std::string& content, char separator) {
    files_[path] = content;
    for (std::size_t cut = path.rfind(separator); cut != std::string::npos && cut > 0;
         cut = path.rfind(separator, cut - 1)) {
      folders_.insert(path.substr(0, cut));
    }
  }

  int Access(const char* path, int) override {
    return files_.count(path) || folders_.count(path) ? 0 : -1;
  }
  int Stat(const char* path, KOVFileInfo* info) override {
    *info = KOVFileInfo();
    auto file = files_.find(path);
    if (file != files_.end()) {
      info->exists = true;
      info->size = file->second.size();
    } else if (folders_.count(path)) {
      info->exists = true;
      info->is_directory = true;
    }
    return 0;
  }
  int OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) override {
    auto found = files_.find(path);
    if (found == files_.end()) return folders_.count(path) ? EISDIR : ENOENT;
    file->reset(new Reader(found->second));
    return 0;
  }
  int OpenWrite(const char*, std::unique_ptr<KOVWriteFile>*) override { return EROFS; }
  int Remove(const char*) override { return EROFS; }
  int Rename(const char*, const char*) override { return EROFS; }
  int RenameOver(const char*, const char*) override { return EROFS; }
  int ResetAttributes(const char*) override { return 0; }
  int CreateFolder(const char*) override { return EROFS; }
  int SyncFolder(const char*) override { return EROFS; }
  int Lock(const char*, std::unique_ptr<KOVFileLock>*) override { return EROFS; }

 private:
  class Reader : public KOVReadFile {
   public:
    explicit Reader(const std::string& text) : text_(text) {}
    long long Read(char* buffer, std::size_t n, int*) override {
      const std::size_t left = text_.size() - pos_;
      if (n > left) n = left;
      std::memcpy(buffer, text_.data() + pos_, n);
      pos_ += n;
      return static_cast<long long>(n);
    }

   private:
    const std::string& text_;
    std::size_t pos_ = 0;
  };

  std::map<std::string, std::string> files_;
  std::set<std::string> folders_;
};

// Puts a file system in place for its lifetime.
class UseFiles {
 public:
  explicit UseFiles(KOVFileSystem* fs) : previous_(KOVFileSystem::SetCurrent(fs)) {}
  ~UseFiles() { KOVFileSystem::SetCurrent(previous_); }
  UseFiles(const UseFiles&) = delete;
  UseFiles& operator=(const UseFiles&) = delete;

 private:
  KOVFileSystem* previous_;
};

}  // namespace kovfuzz

#endif  // KOV_FUZZ_MEMORYFILES_H
