// Why a transaction leaves a file entry of a control list alone, and which
// of these reasons keep its package pending.
//
// An entry refused for its word alone (absolute, a ".." step, a control
// file's name, a folder's name, a word too long to be read) names no file
// that a rerun could handle: it is a skipped entry, warned about, and the
// transaction goes on as if it were not listed. An entry left alone because
// of the tree's state (its folder lies out through a link, its path is too
// long, one of its files is no regular file, a folder stands at its backup's
// name) names files that one uninterrupted run would have handled: it
// counts as a failed step, so that its package keeps its list, its .toc
// file, its record and its entry in the table, and the rerun finishes once
// the cause is gone.
#ifndef KOV_TRANSACTIONS_ENTRYREASONS_H
#define KOV_TRANSACTIONS_ENTRYREASONS_H

namespace kovtxn {

// For the word.
extern const char kNamesControlFile[];  // "it names a file of the control folder"
extern const char kIsFolder[];          // "it is a folder": the word names a folder
extern const char kTooLongWord[];       // "it is too long to be read whole"
// For the tree's state.
extern const char kLeavesTree[];      // "its folder lies out of the installation through a link"
extern const char kNotRegular[];      // "it is not a regular file"
extern const char kBackupIsFolder[];  // "a folder stands at its backup's name"
extern const char kPathTooLong[];     // "its path is too long"
// The file system in use (a caller's, that tells nothing of its links)
// cannot hold the entry's folder beneath the installation.
extern const char kNotHeld[];

// Whether `reason` (one of the texts above, or another word's reason) is
// the tree's state: the entry then counts as a failed step.
bool LeftForTheTree(const char* reason);

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_ENTRYREASONS_H
