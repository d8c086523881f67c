// The set of the paths a manifest lists and of the folders above them, for
// the checks that need the whole list: a path listed twice, a file where
// another one needs a folder. Exact: it holds every folder and file name
// once, as a tree (a name is a step below its folder's node), in one
// open-addressed table of the nodes and one store of their names. The table
// hashes with a key drawn at random for each set, so that no list of names
// made in advance can make its searches long: a manifest of n paths costs
// O(n) searches whatever its names, and names that share a hash are told
// apart by their bytes.
//
// Memory: 4 bytes a table slot (at most three quarters used, and only one
// table at a time: a larger one is filled again from the store); a node
// whose folder is the last node's folder is stored as the bytes it does not
// share with that node's name and 3 more (the manifest lists a package's
// files in order, so a folder's files come together and look alike), any
// other node whole: a million files in a thousand folders take about 16 MB.
#ifndef QXINSTUTIL_PATHSET_H
#define QXINSTUTIL_PATHSET_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace payloadtext {

class PathSet {
 public:
  // The hash of the node `step` below the folder numbered `folder` under `key`.
  using Hash = std::uint64_t (*)(const std::uint64_t key[2], std::uint32_t folder,
                                 std::string_view step);

  // With `hash` null, SipHash-2-4 under a key of the system's random source;
  // a test may give a weak one.
  explicit PathSet(Hash hash = nullptr);
  PathSet(const PathSet&) = delete;
  PathSet& operator=(const PathSet&) = delete;

  enum Found {
    kAdded,         // the path is new, and so are the folders it needed
    kTwice,         // the path was added before
    kFileAsFolder,  // a file was added where the path needs a folder (`*at` its length)
    kIsFolder,      // the path is a folder of a path added before
    kFull,          // the set cannot hold more names (2 GiB of them)
  };
  // Adds the file `path` ('/'-separated steps, none empty, compared byte for
  // byte: the caller folds case first) and the folders above it. A path that
  // is not kAdded may leave some of its folders added.
  Found Add(std::string_view path, std::size_t* at);

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // A node as read from the store: its folder's number, its own when it is
  // a folder (else 0), its name (valid until the next Read), its bytes in
  // the store.
  struct Node {
    std::uint32_t parent;
    std::uint32_t folder;
    std::string_view step;
    std::size_t size;
  };
  Node Read(std::uint32_t place) const;
  // True when the node at `place` is `step` below the folder `parent`.
  bool Holds(std::uint32_t place, std::uint32_t parent, std::string_view step) const;
  // The node `step` below the folder `parent`: its place in the store, or
  // kNone when there is none (then `*slot` is the empty slot it would take).
  std::uint32_t Find(std::uint32_t parent, std::string_view step, std::size_t* slot) const;
  // Stores a new node (`folder` its own number, 0 for a file); kNone when the
  // store is full.
  std::uint32_t Store(std::uint32_t parent, std::uint32_t folder, std::string_view step);
  // Doubles the table, filled again from the store.
  void Grow();

  Hash hash_;
  std::uint64_t key_[2];
  std::vector<std::uint32_t> slots_;  // a node's place in the store plus 1; 0 for an empty slot
  std::size_t used_ = 0;
  std::uint32_t folders_ = 0;  // the folders so far; the base folder is 0
  // The nodes, in blocks of 1 MiB that never move, each node whole in one.
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  std::vector<std::uint32_t> blockUsed_;  // the bytes used of each
  // The last node stored, which the next one may build on.
  struct Last {
    std::uint32_t place = kNone;
    std::uint32_t parent = 0;
    bool folder = false;
    int chain = 0;  // the nodes built on one another back to a whole one
    std::string step;
  } last_;
  mutable std::string read_;  // the name Read put together
};

}  // namespace payloadtext

#endif  // QXINSTUTIL_PATHSET_H
