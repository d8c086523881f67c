/*
 * Gives the POSIX answers, under which an empty path counts as relative.
 */
#include "PlatformRules.h"

namespace kovtxn {

const bool kRenameReplacesFile = true;

const char kTextLineEnd[] = "\n";

bool IsAbsolutePath(const char* path) { return path[0] == '/'; }

bool IsReservedFileName(const char*) { return false; }

}  // namespace kovtxn
