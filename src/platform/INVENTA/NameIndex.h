// NameIndex: the hash index from a name to the record that bears it, for the
// loaded table. Open addressing with linear probing over a table sized once,
// before the load, from an upper bound of the records to come (the file's line
// count), so that no insertion ever allocates or rehashes.
//
// The names themselves live in the table's name storage (NUL-terminated); a
// slot keeps the name's offset and the record's reference. Nothing is ever
// deleted: the table marks removed records instead (lazy deletion), and names
// are never reused within one table.
#ifndef INVENTA_NAMEINDEX_H
#define INVENTA_NAMEINDEX_H

#include <cstdint>
#include <string_view>
#include <vector>

class NameIndex {
 public:
  static constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;

  // Empties the index and sizes it for up to `count` names stored in `names`.
  void Reset(const char* names, std::size_t count);
  // The hash of `name`, for Prefetch and Insert.
  static std::uint32_t Hash(std::string_view name);
  // Starts fetching the slot where `hash` begins, so that an Insert a little
  // later finds it in the cache: on large tables, a load's time is mostly
  // spent waiting for its slots.
  void Prefetch(std::uint32_t hash) const;
  // Adds `name` (stored at `offset`, with its `hash`) for `ref`. Returns
  // kNotFound when added, or the reference that already holds that name.
  std::uint32_t Insert(std::uint32_t hash, std::string_view name, std::uint32_t offset,
                       std::uint32_t ref);
  // The reference of `name`, or kNotFound.
  std::uint32_t Find(std::string_view name) const;

 private:
  struct Slot {
    std::uint32_t hash;
    std::uint32_t offset;
    std::uint32_t ref;  // kNotFound: empty
  };
  bool Holds(const Slot& slot, std::uint32_t hash, std::string_view name) const;
  // The slot where the probes for `hash` begin, and the one after slot `i`.
  std::size_t Home(std::uint32_t hash) const;
  std::size_t After(std::size_t i) const;

  const char* names_ = nullptr;
  std::vector<Slot> slots_;
};

#endif  // INVENTA_NAMEINDEX_H
