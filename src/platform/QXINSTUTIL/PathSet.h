// A compact set of the paths a manifest lists and of the folders above them,
// for the checks that need the whole list (a path listed twice, a file where
// another one needs a folder): 8 bytes a name, its 63-bit hash and whether it
// is a file or a folder, in one open-addressed table. A hash found says only
// that the name may be there; the reader then makes sure from the manifest's
// earlier lines, which it reads again, so that a collision never refuses a
// sound manifest.
#ifndef QXINSTUTIL_PATHSET_H
#define QXINSTUTIL_PATHSET_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace payloadtext {

class PathSet {
 public:
  enum Role { kFile = 0, kFolder = 1 };

  // Room for about `names` names before the table grows.
  void Reserve(std::size_t names);
  // Adds `name` in `role`; false when its hash was there already (the name
  // may have been added before).
  bool Add(std::string_view name, Role role);
  // True when the hash of `name` in `role` is there.
  bool MayHold(std::string_view name, Role role) const;

 private:
  static std::uint64_t Key(std::string_view name, Role role);
  void Grow(std::size_t slots);
  std::size_t Find(std::uint64_t key) const;  // its slot, or the empty one it would take

  std::vector<std::uint64_t> slots_;  // 0 for an empty slot
  std::size_t used_ = 0;
};

}  // namespace payloadtext

#endif  // QXINSTUTIL_PATHSET_H
