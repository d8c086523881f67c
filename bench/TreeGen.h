// The benchmark tree generator: writes the tree that TreeLayout describes
// through the real file system, and checks the end state a transaction left.
//
// Writing uses plain POSIX calls from a few threads, one folder of listed
// files at a time, so that a million files take seconds, not minutes. The
// tree is identical whatever the number of threads.
#ifndef KOV_BENCH_TREEGEN_H
#define KOV_BENCH_TREEGEN_H

#include <string>

#include "TreeLayout.h"

namespace kovbench {

// Writes the whole tree below `layout.shape().root`, which must exist and be
// empty. Returns "" on success, else what failed.
std::string GenerateTree(const TreeLayout& layout, int threads);

// The transaction whose end state CheckEndState checks.
enum class Operation { kCommit, kRollback, kRemoveHotFix };

// Checks the files of every list after `operation`: Commit leaves the listed
// files and takes every backup; Rollback and RemoveHFX put each backup in
// its file's place and delete the added files (RemoveHFX leaves the self
// entry's backup). Returns "" when all is as it should be, else the first
// difference. `stride` checks every stride-th file only (1 checks all).
std::string CheckEndState(const TreeLayout& layout, Operation operation, long stride);

}  // namespace kovbench

#endif  // KOV_BENCH_TREEGEN_H
