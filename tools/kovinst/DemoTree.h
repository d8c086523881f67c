// The demo tree: a realistic installation to try kovinst on, written through
// the file-system seam.
//
// Below the folder DIR it writes the installation DIR/Product/win (a GA table
// of contents with two products and a configuration, a committed service pack
// 2, a pending service pack 3 with its list, control lists, .toc files,
// backups and a file it added, the level files, a hot fix, NLS.txt) and the
// SDK DIR/Product/ZEB2, one service pack behind with its service pack 2
// pending.
#ifndef KOVINST_DEMOTREE_H
#define KOVINST_DEMOTREE_H

#include <string>

namespace kovinst {

struct DemoTree {
  std::string install_path;  // DIR/Product/win: the KOVInstallPath to use
  std::string sdk_path;      // DIR/Product/ZEB2
  int files = 0;             // files written
};

// Writes the tree below `dir` (created with its missing parents). 0 on
// success; an errno value, with `*error` naming what failed and where, when a
// folder or file cannot be written or a path does not fit the platform's
// limit. What was written before a failure stays.
int WriteDemoTree(const std::string& dir, DemoTree* tree, std::string* error);

}  // namespace kovinst

#endif  // KOVINST_DEMOTREE_H
