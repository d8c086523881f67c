// ExistenceProbe: whether files exist, for a pass that asks about many files
// of the same folders (the record of a transaction's entries), with one
// listing of a folder instead of a call per file.
//
// Its answer is KOVFileAccess(path, 0)'s: a name found in the folder's
// listing (no symbolic link) exists; a name that a complete listing lacks
// does not (KOVFolderListing::complete: no link in the folder, and a file
// system that matches names byte for byte). Every other file is asked for
// itself, so that a link, or a name that the file system matches without its
// case, gets the platform's own answer. The first files of a folder are asked
// for too, before it pays to list it; where the file system does not list, or
// folders come too interleaved or too large to be worth listing, every file
// is. The folder listed last answers until another one is listed, so that a
// few questions elsewhere (each list's own entry in the control folder, between
// the packages whose files share a folder) do not make it listed again.
// Memory is bounded by one folder's names, at most kMaxNames of them.
#ifndef KOV_TRANSACTIONS_EXISTENCEPROBE_H
#define KOV_TRANSACTIONS_EXISTENCEPROBE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KOVFileSystem.h"

namespace kovtxn {

class ExistenceProbe {
 public:
  enum {
    kMaxNames = 1 << 16,
    // A folder is listed at this question in a row about its files: one
    // asked about once or twice (a list's own entry in the control folder,
    // with its thousands of names) is cheaper to ask file by file.
    kQuestionsBeforeListing = 3,
  };

  // 0 when `path` exists, -1 when not.
  int Access(const char* path);

 private:
  // Counts a question about a file of `folder`, and lists the folder once
  // it has been asked about often enough in a row. True when the listing
  // answers for it.
  bool Look(std::string_view folder);
  void Forget();
  // Builds the index of the listing's names; Listed answers from it.
  void Index();
  bool Listed(const char* name) const;

  std::string folder_;  // the folder asked about last
  int questions_ = 0;   // questions in a row about it
  bool tried_ = false;  // it was listed, or could not be
  std::string listedFolder_;
  bool listed_ = false;  // listedFolder_'s names are in listing_ and slots_
  KOVFolderListing listing_;
  // Open addressing over the names: each slot holds 1 + the offset of a
  // name in listing_.names, 0 when free; a power of two at most half full.
  std::vector<std::uint32_t> slots_;
  long long asked_ = 0;
  long long namesRead_ = 0;
  bool givenUp_ = false;  // listings cost more than they save
};

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_EXISTENCEPROBE_H
