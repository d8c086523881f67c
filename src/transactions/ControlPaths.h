// The folders and paths of the installation control files: the service-pack
// list, the control lists with their .toc files, the listed files with their
// backups and displaced files, the level files and the SDK's service-pack log.
//
// Every path is composed with KOVComposePath into a buffer of KOV_MAX_PATH
// characters, with KOVPathSeparator between its parts. A path that does not fit
// is never cut: the composition fails and the buffer is left empty.
#ifndef KOV_TRANSACTIONS_CONTROLPATHS_H
#define KOV_TRANSACTIONS_CONTROLPATHS_H

#include <string>

#include "KOVSystem.h"

namespace kovtxn {

// The folders one transaction works in. Both point into the object's fields.
struct Folders {
  const char* install = nullptr;  // holds the control folder
  const char* base = nullptr;     // the listed files lie below it
};

// The folders of the installation selector: 10 selects the main installation
// (`install`, with its parent folder `parent` as base), every other value the
// SDK (`sdk` for both). False when the selected installation has no folder.
bool SelectFolders(int selector, const char* parent, const char* install, const char* sdk,
                   Folders* folders);

// The files of the table; `folder` is the installation folder, except for the
// three paths of a listed file (the base folder, `name` the relative path) and
// the SDK log (the SDK's installation folder).
enum class PathKind {
  kServicePackList,  // <folder>/control/SPK.list
  kControlList,      // <folder>/control/<name>
  kTocFile,          // <folder>/control/<name>.toc
  kControlFolder,    // <folder>/control
  kPresentTemp,      // <folder>/control/.PRESENT~, the next PRESENT while it is written
  kLockFile,         // <folder>/control/.kovlock, held while a transaction runs
  kRecord,           // <folder>/control/.kovtxn, what a transaction must finish
  kRecordTemp,       // <folder>/control/.kovtxn~, the record while it is written
  kListedFile,       // <folder>/<name>
  kBackup,           // <folder>/<name>.beforeSPK
  kDisplaced,        // <folder>/<name>.Temp
  kLevelFile,        // <folder>/LevelSPK.txt
  kLevelBackup,      // <folder>/LevelSPK.txt.beforeSPK
  kHotfixLevel,      // <folder>/LevelHFX.txt
  kSdkLog,           // <folder>/InstallZEB2_SPK.log
  kSdkLogBackup,     // <folder>/InstallZEB2_SPK.log.beforeSPK
};

// A composed path.
struct TreePath {
  char text[KOV_MAX_PATH] = {};
  const char* c_str() const { return text; }
};

// Composes the path of `kind` into `path`. False, and `path` empty, when it
// does not fit.
bool ComposePath(PathKind kind, TreePath* path, const char* folder, const char* name = nullptr);

// The same path as a text of any length, for messages about a path that did
// not fit.
std::string ShowPath(PathKind kind, const char* folder, const char* name = nullptr);

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_CONTROLPATHS_H
