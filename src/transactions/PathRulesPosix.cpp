/*
 * On POSIX a leading '/' alone makes a path absolute.
 */
#include "PathRules.h"

namespace kovtxn {

bool IsAbsolutePath(const char* path) { return path[0] == '/'; }

bool IsReservedFileName(const char*) { return false; }

}  // namespace kovtxn
