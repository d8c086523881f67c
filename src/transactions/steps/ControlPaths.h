// The folders one transaction works in, and the tree's paths (TreeLayout.h)
// as the transactions compose and show them.
#ifndef KOV_TRANSACTIONS_CONTROLPATHS_H
#define KOV_TRANSACTIONS_CONTROLPATHS_H

#include <string>

#include "KOVSystem.h"
#include "TreeLayout.h"

namespace kovtxn {

// The folders one transaction works in. Both point into the object's fields.
struct Folders {
  const char* install = nullptr;  // holds the control folder
  const char* base = nullptr;     // the listed files lie below it
  // The other installation's folder (null for none): the files of its
  // control folder are no listed files either.
  const char* other = nullptr;
};

// The tree's paths (TreeLayout.h), under the names the transactions use.
using kovlayout::ComposePath;
using kovlayout::PathKind;
using kovlayout::TreePath;

// The same path as a text of any length, for messages about a path that did
// not fit.
std::string ShowPath(PathKind kind, const char* folder, const char* name = nullptr);

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_CONTROLPATHS_H
