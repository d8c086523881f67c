// Puts a file system in place for its lifetime, then restores the one that
// was current before. The caller keeps ownership of `fs`, which must outlive
// this object.
#ifndef KOV_TESTS_SCOPEDFILESYSTEM_H
#define KOV_TESTS_SCOPEDFILESYSTEM_H

#include "KOVFileSystem.h"

namespace kovtest {

class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(KOVFileSystem* fs) : previous_(KOVFileSystem::SetCurrent(fs)) {}
  ~ScopedFileSystem() { KOVFileSystem::SetCurrent(previous_); }
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  KOVFileSystem* previous_;
};

}  // namespace kovtest

#endif  // KOV_TESTS_SCOPEDFILESYSTEM_H
