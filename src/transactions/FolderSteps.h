// FolderSteps: the renames and deletions of the passes over the entries of
// control lists, each taken in the folder of its files.
//
// A list's entries come folder by folder (a thousand files to a folder), so
// at the second step in a row in one folder the folder is opened (KOVFolder)
// and the next steps in it do not walk the folder's path again: on POSIX a
// rename relative to the open folder costs a third of one given two whole
// paths. A step in another folder lets it go; where a folder cannot be
// opened, its steps are the path calls themselves. Each call answers as the framework's
// function of the same name (KOVDeleteFile, KOVRenameFile,
// KOVResetFileAttributes) would on the same paths.
//
// The steps' renames and deletions are durable only once their folders are
// flushed: Flush, before the transaction's record goes, flushes each folder
// a step was taken in (or renamed into) once, so that a power cut after the
// record is gone cannot bring back what the passes changed. One flush per
// folder, not per file.
#ifndef KOV_TRANSACTIONS_FOLDERSTEPS_H
#define KOV_TRANSACTIONS_FOLDERSTEPS_H

#include <memory>
#include <string>
#include <vector>

#include "KOVFileSystem.h"

namespace kovtxn {

class FolderSteps {
 public:
  enum { kStepsBeforeOpening = 2 };

  int Remove(const char* path);
  // A rename within one folder goes through it; any other is the path call.
  int Rename(const char* from, const char* to);
  int ResetAttributes(const char* path);
  // Resets the file's attributes to normal, then deletes it (ResetAndDelete).
  int ResetAndDelete(const char* path);
  // Makes the entries of every folder a step was taken in durable, each
  // folder once. 0, or the errno value of the first failure (every folder is
  // still flushed).
  int Flush();

 private:
  // The name of `path` in its folder, which is then the one held; null when
  // the step must be the path call.
  const char* Enter(const char* path);

  std::string folder_;                // the folder of the last step
  int steps_ = 0;                     // steps in a row in it
  std::unique_ptr<KOVFolder> held_;   // open, or null
  std::vector<std::string> entered_;  // the folders steps were taken in, in order
};

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_FOLDERSTEPS_H
