// TreeLayout: the names and paths of a benchmark installation tree, computed
// from its size alone, so that the generator, the baselines and the checker
// of the end state agree on every file without reading anything.
//
// Below the root (`shape.root`):
//   win/                        the installation folder (KOVInstallPath)
//   win/control/PRESENT         the table of contents
//   win/control/SPK.list        the pending service pack's list names (kServicePack)
//   win/control/<list>          a control list, one per package (or the hot fix's)
//   win/control/<name>.toc      a .toc file per item, package and hot fix
//   win/LevelSPK.txt(.beforeSPK), win/LevelHFX.txt, win/NLS.txt
//   win/code/p<package>/d<k>/f<i>.dat   the listed files, at most kFilesPerFolder a folder
//   ZEB2/                       the SDK beside it, with its own small table
// The root itself is the base folder of the main installation: the entries of
// the control lists are ".\win\code\..." relative to it.
//
// Files: N listed files spread evenly over P packages; file i has a backup
// (<file>.beforeSPK, read-only) unless i % 10 == 9, the one file in ten that
// the pack added. Every control list names itself (its self entry, with a backup) and
// puts numeric words after each entry.
#ifndef KOV_BENCH_TREELAYOUT_H
#define KOV_BENCH_TREELAYOUT_H

#include <functional>
#include <string>

namespace kovbench {

enum class TreeKind {
  kServicePack,  // a pending service pack of P packages (Commit, Rollback)
  kHotFix,       // an installed hot fix of one list (RemoveHFX)
  kPresent,      // a table of contents of T items and nothing to undo (Init)
};

struct TreeShape {
  std::string root;  // an existing, empty folder; no trailing '/'
  TreeKind kind = TreeKind::kServicePack;
  long files = 0;       // N, for kServicePack and kHotFix
  int packages = 1;     // P, for kServicePack; a hot fix is one list
  long items = 0;       // T, for kPresent
  int contentSize = 0;  // bytes of each listed file and backup
};

enum { kFilesPerFolder = 1000 };

// What a listed file is to the transactions.
enum class EntryKind {
  kReplaced,  // it has a backup
  kAdded,     // the pack added it: no backup
  kSelf,      // the control list itself, with a backup
};

struct Entry {
  EntryKind kind;
  std::string relative;  // below the root, '/'-separated
};

class TreeLayout {
 public:
  explicit TreeLayout(const TreeShape& shape);

  const TreeShape& shape() const { return shape_; }
  int lists() const;  // control lists: P, or 1 for the hot fix
  // The name of list `p` (a package of the service pack, or the hot fix).
  std::string ListName(int p) const;
  // The first listed file of list `p` and one past its last.
  long FirstFile(int p) const;
  long EndFile(int p) const;
  // The listed file `i` of list `p`, below the root.
  std::string FileRelative(int p, long i) const;
  static bool HasBackup(long i) { return i % 10 != 9; }
  // The folder of the files of list `p`, below the root.
  std::string PackageFolderRelative(int p) const;
  // The folder of file `i` of list `p`, below the root; a new folder starts
  // every kFilesPerFolder files of a list.
  std::string FolderRelative(int p, long i) const;

  // Calls `visit` for every entry of list `p`, the self entry first, in the
  // order of the control list.
  void ForEachEntry(int p, const std::function<void(const Entry&)>& visit) const;

  // Paths below the root.
  std::string Install() const { return shape_.root + "/win"; }
  std::string Sdk() const { return shape_.root + "/ZEB2"; }
  std::string Control(const std::string& name) const { return Install() + "/control/" + name; }
  std::string Path(const std::string& relative) const { return shape_.root + "/" + relative; }

  // The text of the control list `p`, with backslashes and the ".\" lead.
  std::string ControlListText(int p) const;
  // PRESENT before and after the transaction undoes its lists.
  std::string PresentText(bool undone) const;
  // The names that need a .toc file in control (GA and SP items, SP packages,
  // the hot fix) before the transaction.
  void ForEachTocName(const std::function<void(const std::string&)>& visit) const;

 private:
  TreeShape shape_;
};

}  // namespace kovbench

#endif  // KOV_BENCH_TREELAYOUT_H
