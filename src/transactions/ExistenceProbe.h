// ExistenceProbe: whether files exist, for a pass that asks about many files
// of the same folders (the record of a transaction's entries), with one
// listing of a folder instead of a call per file.
//
// Its answer is KOVFileAccess(path, 0)'s: a name found in the folder's
// listing (no symbolic link) exists; every other file is asked for itself,
// so that a missing file, a link, or a name that the file system matches
// without its case gets the platform's own answer. Where the file system does
// not list, or folders come too interleaved or too large to be worth
// listing, every file is asked for. Memory is bounded by one folder's names,
// at most kMaxNames of them.
#ifndef KOV_TRANSACTIONS_EXISTENCEPROBE_H
#define KOV_TRANSACTIONS_EXISTENCEPROBE_H

#include <cstddef>
#include <string>
#include <unordered_set>

namespace kovtxn {

class ExistenceProbe {
 public:
  enum { kMaxNames = 1 << 16 };

  // 0 when `path` exists, -1 when not.
  int Access(const char* path);

 private:
  // Lists `folder` when it is not the one listed last.
  void Look(const std::string& folder);

  std::string folder_;   // the folder listed last
  bool listed_ = false;  // and its names are in names_
  std::unordered_set<std::string> names_;
  long long asked_ = 0;
  long long namesRead_ = 0;
  bool givenUp_ = false;  // listings cost more than they save
};

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_EXISTENCEPROBE_H
