// What the users of a MemoryStore (the overlay in BRIMCORE, the tests' memory
// tree) compile in their own module: this platform's rules and the open
// files over a store's bytes. Inline here rather than in MemoryStore.cpp,
// which calls nothing exported by BRIMCORE so that it can be built into
// BRIMCORE and into a program that links BRIMCORE alike.
#ifndef BRIMCORE_MEMORY_MEMORYPLATFORM_H
#define BRIMCORE_MEMORY_MEMORYPLATFORM_H

#include <cerrno>
#include <cstddef>
#include <memory>
#include <utility>

#include "KOVFileSystem.h"
#include "KOVSystem.h"
#include "MemoryStore.h"

namespace brimcore {

// This platform's rules. Windows is the one platform whose separator is the
// backslash: there a plain rename does not replace, and a read-only file is
// protected until its attributes are reset.
inline MemoryRules PlatformMemoryRules() {
  MemoryRules rules;
  rules.separator = KOVPathSeparator;
  rules.rename_replaces = KOVPathSeparator != '\\';
  rules.read_only_protects = KOVPathSeparator == '\\';
  return rules;
}

// Reads a file's bytes from the start; sees what is appended while it reads.
// A file replaced meanwhile keeps its old bytes for it.
class MemoryReadFile : public KOVReadFile {
 public:
  explicit MemoryReadFile(std::shared_ptr<const MemoryData> data) : data_(std::move(data)) {}
  long long Read(char* buffer, std::size_t n, int* /*error*/) override {
    const std::size_t count = data_->Read(offset_, buffer, n);
    offset_ += count;
    return static_cast<long long>(count);
  }

 private:
  std::shared_ptr<const MemoryData> data_;
  std::size_t offset_ = 0;
};

// Appends to a file's bytes; may outlive the store. Sync marks what it
// appended so far as flushed.
class MemoryWriteFile : public KOVWriteFile {
 public:
  explicit MemoryWriteFile(std::shared_ptr<MemoryData> data) : data_(std::move(data)) {}
  int Append(const char* data, std::size_t n) override {
    if (closed_) return EBADF;
    data_->Append(data, n);
    return 0;
  }
  int Sync() override {
    if (closed_) return EBADF;
    data_->MarkFlushed();
    return 0;
  }
  int Close() override {
    if (closed_) return EBADF;
    closed_ = true;
    return 0;
  }

 private:
  std::shared_ptr<MemoryData> data_;
  bool closed_ = false;
};

// A lock in memory: nobody else can hold one, so it is taken at once.
class MemoryLock : public KOVFileLock {};

}  // namespace brimcore

#endif  // BRIMCORE_MEMORY_MEMORYPLATFORM_H
