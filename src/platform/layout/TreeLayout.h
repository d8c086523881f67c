// The layout of an installed product tree: every name and suffix of its
// files, and every path composed from them. The one place they are written
// down; the library, the tool, the demo writer and the benchmarks take them
// from here.
//
// Every path is composed with KOVPathSeparator between its parts, into a
// TreePath of at most the platform's limit (KOVPathLimit) or into a caller's
// buffer of a given size. A path that does not fit is never cut: the
// composition fails and the path or buffer is left empty.
#ifndef KOV_LAYOUT_TREELAYOUT_H
#define KOV_LAYOUT_TREELAYOUT_H

#include <cstddef>
#include <string>

#include "KOVSystem.h"

namespace kovlayout {

// The names of the tree.
inline constexpr char kControlFolder[] = "control";       // below an installation folder
inline constexpr char kPresent[] = "PRESENT";             // the table, in the control folder
inline constexpr char kPresentTemp[] = ".PRESENT~";       // the next table while it is written
inline constexpr char kServicePackList[] = "SPK.list";    // the pending service pack's packages
inline constexpr char kLockFile[] = ".kovlock";           // held while a transaction runs
inline constexpr char kRecord[] = ".kovtxn";              // what a transaction must finish
inline constexpr char kRecordTemp[] = ".kovtxn~";         // the record while it is written
inline constexpr char kFileRecords[] = ".kovhash";        // the installed files' records, a folder
inline constexpr char kFileRecordTemp[] = ".record~";     // in it, a record while it is written
inline constexpr char kInstallTemp[] = ".kovnew~";        // an install's small file while written
inline constexpr char kInstallTocTemp[] = ".kovtoc~";     // a package's .toc file while written
inline constexpr char kTocSuffix[] = ".toc";              // a package's table file
inline constexpr char kBackupSuffix[] = ".beforeSPK";     // a listed file's backup
inline constexpr char kDisplacedSuffix[] = ".Temp";       // a listed file moved aside
inline constexpr char kLevelFile[] = "LevelSPK.txt";      // the service-pack level
inline constexpr char kHotfixLevel[] = "LevelHFX.txt";    // the hot-fix level
inline constexpr char kSdkLog[] = "InstallZEB2_SPK.log";  // the SDK's service-pack log
inline constexpr char kLanguageFile[] = "NLS.txt";        // the installed languages
inline constexpr char kSdkFolder[] = "ZEB2";              // the SDK, beside the main installation

// The files an installation folder holds for the library itself, beside its
// control folder: the level files, the SDK's log and their backups. No
// payload delivers one, and a comparison of two trees passes them over.
struct OwnFile {
  const char* name;
  const char* suffix;  // "" or kBackupSuffix
};
inline constexpr OwnFile kOwnFiles[] = {
    {kLevelFile, ""}, {kLevelFile, kBackupSuffix}, {kHotfixLevel, ""},
    {kSdkLog, ""},    {kSdkLog, kBackupSuffix},
};

// The composed paths. `folder` is an installation folder, except for the
// three paths of a listed file (the base folder, `name` the relative path)
// and the SDK log (the SDK's installation folder).
enum class PathKind {
  kServicePackList,  // <folder>/control/SPK.list
  kControlList,      // <folder>/control/<name>
  kTocFile,          // <folder>/control/<name>.toc
  kControlFolder,    // <folder>/control
  kPresent,          // <folder>/control/PRESENT
  kPresentTemp,      // <folder>/control/.PRESENT~
  kLockFile,         // <folder>/control/.kovlock
  kRecord,           // <folder>/control/.kovtxn
  kRecordTemp,       // <folder>/control/.kovtxn~
  kFileRecords,      // <folder>/control/.kovhash
  kFileRecord,       // <folder>/control/.kovhash/<name>: the files of control list <name>
  kFileRecordTemp,   // <folder>/control/.kovhash/.record~
  kListedFile,       // <folder>/<name>
  kBackup,           // <folder>/<name>.beforeSPK
  kDisplaced,        // <folder>/<name>.Temp
  kLevelFile,        // <folder>/LevelSPK.txt
  kLevelBackup,      // <folder>/LevelSPK.txt.beforeSPK
  kHotfixLevel,      // <folder>/LevelHFX.txt
  kSdkLog,           // <folder>/InstallZEB2_SPK.log
  kSdkLogBackup,     // <folder>/InstallZEB2_SPK.log.beforeSPK
  kLanguageFile,     // <folder>/NLS.txt
  kSdkFolder,        // <folder>/ZEB2
};

// Hands `sink` a printf format of `kind` and its arguments, and returns what
// `sink` returns: composers of a bounded buffer and of a text of any length
// share the one description. Each format is its arguments one after the
// other (only %s and %c, nothing between them), so that a composer may
// append the arguments without reading the format.
template <typename Sink>
bool WithFormat(PathKind kind, const char* folder, const char* name, Sink sink) {
  const char sep = KOVPathSeparator;
  const char* control = kControlFolder;
  switch (kind) {
    case PathKind::kServicePackList:
      return sink("%s%c%s%c%s", folder, sep, control, sep, kServicePackList);
    case PathKind::kControlList:
      return sink("%s%c%s%c%s", folder, sep, control, sep, name);
    case PathKind::kTocFile:
      return sink("%s%c%s%c%s%s", folder, sep, control, sep, name, kTocSuffix);
    case PathKind::kControlFolder:
      return sink("%s%c%s", folder, sep, control);
    case PathKind::kPresent:
      return sink("%s%c%s%c%s", folder, sep, control, sep, kPresent);
    case PathKind::kPresentTemp:
      return sink("%s%c%s%c%s", folder, sep, control, sep, kPresentTemp);
    case PathKind::kLockFile:
      return sink("%s%c%s%c%s", folder, sep, control, sep, kLockFile);
    case PathKind::kRecord:
      return sink("%s%c%s%c%s", folder, sep, control, sep, kRecord);
    case PathKind::kRecordTemp:
      return sink("%s%c%s%c%s", folder, sep, control, sep, kRecordTemp);
    case PathKind::kFileRecords:
      return sink("%s%c%s%c%s", folder, sep, control, sep, kFileRecords);
    case PathKind::kFileRecord:
      return sink("%s%c%s%c%s%c%s", folder, sep, control, sep, kFileRecords, sep, name);
    case PathKind::kFileRecordTemp:
      return sink("%s%c%s%c%s%c%s", folder, sep, control, sep, kFileRecords, sep, kFileRecordTemp);
    case PathKind::kListedFile:
      return sink("%s%c%s", folder, sep, name);
    case PathKind::kBackup:
      return sink("%s%c%s%s", folder, sep, name, kBackupSuffix);
    case PathKind::kDisplaced:
      return sink("%s%c%s%s", folder, sep, name, kDisplacedSuffix);
    case PathKind::kLevelFile:
      return sink("%s%c%s", folder, sep, kLevelFile);
    case PathKind::kLevelBackup:
      return sink("%s%c%s%s", folder, sep, kLevelFile, kBackupSuffix);
    case PathKind::kHotfixLevel:
      return sink("%s%c%s", folder, sep, kHotfixLevel);
    case PathKind::kSdkLog:
      return sink("%s%c%s", folder, sep, kSdkLog);
    case PathKind::kSdkLogBackup:
      return sink("%s%c%s%s", folder, sep, kSdkLog, kBackupSuffix);
    case PathKind::kLanguageFile:
      return sink("%s%c%s", folder, sep, kLanguageFile);
    case PathKind::kSdkFolder:
      return sink("%s%c%s", folder, sep, kSdkFolder);
  }
  return false;
}

// A composed path: shorter than KOVPathLimit. Reused, it keeps its storage.
struct TreePath {
  std::string text;
  const char* c_str() const { return text.c_str(); }
};

// True when a path of `length` characters (its NUL not counted) is one the
// platform's file functions take.
inline bool FitsPlatform(std::size_t length) { return length < KOVPathLimit; }

// Composes the path of `kind` into `path`. False, and `path` empty, when it
// is longer than the platform takes (or `folder`, or a `name` the kind
// needs, is null).
bool ComposePath(PathKind kind, TreePath* path, const char* folder, const char* name = nullptr);

// `head`, then `separator` unless it is NUL, then `tail`, into `path`: the
// same bound, for the paths of a listed file, without a format to interpret
// for each of a million entries. False, and `path` empty, when it does not
// fit.
bool JoinPath(const char* head, char separator, const char* tail, TreePath* path);

// Composes the path of `kind` into `buffer` of `size` characters: the same,
// for a buffer of another size.
bool ComposePath(PathKind kind, char* buffer, std::size_t size, const char* folder,
                 const char* name = nullptr);

// The length of the path of `kind`, its NUL not counted.
std::size_t PathLength(PathKind kind, const char* folder, const char* name = nullptr);

}  // namespace kovlayout

#endif  // KOV_LAYOUT_TREELAYOUT_H
