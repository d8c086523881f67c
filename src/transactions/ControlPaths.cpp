/*
 * Turns a kind of control file into its path below a folder. ComposePath and ShowPath both go
 * through WithFormat, which picks the format for the kind and calls the sink it was given, so a
 * path and the text shown for it have the same form. SelectFolders stands apart: it picks the pair
 * of folders to work in.
 */
#include "ControlPaths.h"

#include "TxnMessages.h"

namespace kovtxn {
namespace {

// Hands `sink` the format of `kind` and its arguments: the one place where the
// table's formats are written down.
template <typename Sink>
bool WithFormat(PathKind kind, const char* folder, const char* name, Sink sink) {
  const char sep = KOVPathSeparator;
  switch (kind) {
    case PathKind::kServicePackList:
      // With folder /opt/p and separator / this gives /opt/p/control/SPK.list.
      return sink("%s%ccontrol%cSPK.list", folder, sep, sep);
    case PathKind::kControlList:
      // Only the cases that pass `name` on need it; its null default suits the others.
      return sink("%s%ccontrol%c%s", folder, sep, sep, name);
    case PathKind::kTocFile:
      return sink("%s%ccontrol%c%s.toc", folder, sep, sep, name);
    case PathKind::kControlFolder:
      return sink("%s%ccontrol", folder, sep);
    case PathKind::kPresentTemp:
      return sink("%s%ccontrol%c.PRESENT~", folder, sep, sep);
    case PathKind::kLockFile:
      return sink("%s%ccontrol%c.kovlock", folder, sep, sep);
    case PathKind::kRecord:
      return sink("%s%ccontrol%c.kovtxn", folder, sep, sep);
    case PathKind::kRecordTemp:
      return sink("%s%ccontrol%c.kovtxn~", folder, sep, sep);
    case PathKind::kListedFile:
      return sink("%s%c%s", folder, sep, name);
    case PathKind::kBackup:
      return sink("%s%c%s.beforeSPK", folder, sep, name);
    case PathKind::kDisplaced:
      return sink("%s%c%s.Temp", folder, sep, name);
    case PathKind::kLevelFile:
      return sink("%s%cLevelSPK.txt", folder, sep);
    case PathKind::kLevelBackup:
      return sink("%s%cLevelSPK.txt.beforeSPK", folder, sep);
    case PathKind::kHotfixLevel:
      return sink("%s%cLevelHFX.txt", folder, sep);
    case PathKind::kSdkLog:
      return sink("%s%cInstallZEB2_SPK.log", folder, sep);
    case PathKind::kSdkLogBackup:
      return sink("%s%cInstallZEB2_SPK.log.beforeSPK", folder, sep);
  }
  // Reached only by a value outside the enumeration: the sink has not run, so ShowPath returns an
  // empty text.
  return false;
}

}  // namespace

bool SelectFolders(int selector, const char* parent, const char* install, const char* sdk,
                   Folders* folders) {
  if (selector == 10) {
    folders->install = install;
    folders->base = parent;
  } else {
    folders->install = sdk;
    folders->base = sdk;
  }
  // Both members are already written when this is false, so the result must be tested before they
  // are used.
  return folders->install != nullptr && folders->base != nullptr;
}

bool ComposePath(PathKind kind, TreePath* path, const char* folder, const char* name) {
  // The lambda is generic because the number of arguments differs from case to case.
  return WithFormat(kind, folder, name, [path](const char* format, auto... args) {
    return KOVComposePath(path->text, sizeof path->text, format, args...) == 1;
  });
}

std::string ShowPath(PathKind kind, const char* folder, const char* name) {
  std::string shown;
  WithFormat(kind, folder, name, [&shown](const char* format, auto... args) {
    shown = KOVInsComposeText(format, args...);
    return true;
  });
  return shown;
}

}  // namespace kovtxn
