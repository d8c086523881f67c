// The tests' name for the library's guard of the current file system
// (KOVScopedFileSystem in KOVFileSystem.h).
#ifndef KOV_TESTS_SCOPEDFILESYSTEM_H
#define KOV_TESTS_SCOPEDFILESYSTEM_H

#include "KOVFileSystem.h"

namespace kovtest {

using ScopedFileSystem = KOVScopedFileSystem;

}  // namespace kovtest

#endif  // KOV_TESTS_SCOPEDFILESYSTEM_H
