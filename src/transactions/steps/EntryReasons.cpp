/*
 * Gives each reason one named array, so that a reason travels as a pointer and LeftForTheTree can
 * sort it: kLeavesTree gives true, kIsFolder and null give false. A new reason of the tree's state
 * must join that comparison.
 */
#include "EntryReasons.h"

namespace kovtxn {

const char kNamesControlFile[] = "it names a file of the control folder";
const char kIsFolder[] = "it is a folder";
const char kTooLongWord[] = "it is too long to be read whole";
const char kLeavesTree[] = "its folder lies out of the installation through a link";
const char kNotRegular[] = "it is not a regular file";
const char kBackupIsFolder[] = "a folder stands at its backup's name";
const char kPathTooLong[] = "its path is too long";
const char kNotHeld[] = "the file system in use cannot hold its folder beneath the installation";

bool LeftForTheTree(const char* reason) {
  // The texts are told by their address: each reason is one of these.
  return reason == kLeavesTree || reason == kNotRegular || reason == kBackupIsFolder ||
         reason == kPathTooLong || reason == kNotHeld;
}

}  // namespace kovtxn
