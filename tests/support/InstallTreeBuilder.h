// InstallTreeBuilder: a small installation tree on disk with a pending
// service pack, an installed hot fix and an SDK beside it, for the tests of
// the transactions. Every piece is written by one call, so that a test starts
// from the standard tree and changes only what it is about.
//
// Below the TempTree's root ('/'-separated, as TempTree takes them):
//   Tree/win              the main installation folder (KOVInstallPath)
//   Tree                  its parent folder: the base of the main lists' entries
//   Tree/ZEB2             the SDK's installation folder, base of its entries
//
// MainServicePack(): service pack SP3 pending on the main installation, two
// packages, "DesignCore.SP3" and "Drafting.SP3", in control/SPK.list (CR LF
// line ends). Their control lists name, with the lead ".\" and backslashes:
//   win/code/bin/design.dll   "design SP3", backup "design SP2"
//   win/code/bin/design.res   "res SP3" (read-only), backup "res SP2" (read-only)
//   win/code/bin/newtool.exe  "newtool SP3", no backup: added by the pack
//   win/control/DesignCore.SP3  the list itself, with a backup "list SP2"
//   win/code/bin/draft.dll    "draft SP3", backup "draft SP2"
//   win/code/data/draft.cfg   "cfg SP3", backup "cfg SP2"
// with numeric words between them; the .toc file of every item; LevelSPK.txt
// "SP3" and its backup "SP2"; PRESENT with the GA, SP2, SP3 and HF tables.
//
// HotFix(): hot fix "HF3_7" (level 7) in PRESENT, its control list naming
//   win/code/bin/hotfix.dll   "hotfix HF", backup "hotfix before"
//   win/code/bin/hfnew.dll    "hfnew HF", no backup
//   win/control/HF3_7         the list itself, with a backup "hf list before"
// its .toc file and LevelHFX.txt "7". MainServicePack() writes PRESENT with
// the hot fix in it; HotFix() writes its files.
//
// SdkServicePack(): the SDK with ZSP1 pending, package "SdkCore.ZSP1":
//   code/sdk.lib              "lib ZSP1", backup "lib ZGA"
//   code/sdknew.h             "new ZSP1", no backup
//   control/SdkCore.ZSP1      the list itself, with a backup "sdk list before"
// its .toc files, LevelSPK.txt "ZSP1" and its backup "ZGA",
// InstallZEB2_SPK.log "log ZSP1" and its backup "log ZGA".
#ifndef KOV_TESTS_INSTALLTREEBUILDER_H
#define KOV_TESTS_INSTALLTREEBUILDER_H

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TempTree.h"

class KOVInsData;
class KOVUnicodeString;

namespace kovtest {

class InstallTreeBuilder {
 public:
  static const char kMain[];  // "Tree/win"
  static const char kSdk[];   // "Tree/ZEB2"

  explicit InstallTreeBuilder(const TempTree& tree);
  ~InstallTreeBuilder();
  InstallTreeBuilder(const InstallTreeBuilder&) = delete;
  InstallTreeBuilder& operator=(const InstallTreeBuilder&) = delete;

  InstallTreeBuilder& MainServicePack();
  InstallTreeBuilder& HotFix();
  InstallTreeBuilder& SdkServicePack();
  // All three.
  InstallTreeBuilder& Standard();

  // Sets KOVInstallPath to the main installation folder for the builder's
  // lifetime and runs Init on `data`; returns its result.
  int Init(KOVInsData& data, KOVUnicodeString* message = nullptr);

  // A file below the root, its folders created; `readOnly` takes away the
  // write permission (the read-only attribute on Windows).
  void Write(const std::string& relative, const std::string& content, bool readOnly = false) const;
  // A control list's text from its entries: each given as a '/'-separated
  // path relative to the base folder, written as ".\" and the path with
  // backslashes, each followed by a numeric word.
  static std::string ControlList(const std::vector<std::string>& entries);

  const TempTree& tree() const { return tree_; }

 private:
  const TempTree& tree_;
  std::unique_ptr<ScopedEnv> installPath_;
};

// The lines of a text file as the library writes one in text mode (the
// table of contents): each followed by the platform's line end.
std::string Lines(std::initializer_list<const char*> lines);

// What changed between two snapshots (TempTree::Snapshot): each file that was
// added or changed with its new content, each file that went with kGone.
extern const char kGone[];
using TreeChanges = std::map<std::string, std::string>;
TreeChanges Changes(const std::vector<std::string>& before, const std::vector<std::string>& after);

}  // namespace kovtest

#endif  // KOV_TESTS_INSTALLTREEBUILDER_H
