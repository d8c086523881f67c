// The changes of a dry run as an administrator reads them: the transaction's
// own working files (its record, its lock, the next table of contents while it
// is written) left out, each shown by the change it stands for.
#ifndef KOVINST_DRYRUNCHANGES_H
#define KOVINST_DRYRUNCHANGES_H

#include <string>
#include <vector>

#include "KOVOverlayFileSystem.h"

namespace kovinst {

using Change = KOVOverlayFileSystem::Change;

// `changes` without attribute resets and, unless `all`, without the working
// files: a working file written and then renamed onto a file of the tree
// shows as a write of that file.
std::vector<Change> ShownChanges(const std::vector<Change>& changes, bool all);

// "delete <path>", "rename <from> -> <to>", "write <path> (<n> bytes)",
// "create folder <path>".
std::string ChangeLine(const Change& change);

}  // namespace kovinst

#endif  // KOVINST_DRYRUNCHANGES_H
