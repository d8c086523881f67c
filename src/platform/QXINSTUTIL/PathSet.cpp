/*
 * Stores names as 64-bit keys in a linearly probed table. Add and MayHold turn a name and role
 * into a key, and Find walks from the key's home slot to the key itself or the first empty slot.
 * That walk ends because Add grows the table before three quarters of it fill, and the mask in
 * Find needs the power-of-two slot counts that Reserve and Grow are given.
 */
#include "PathSet.h"

namespace payloadtext {

namespace {

// FNV-1a, its bits spread by the SplitMix64 finaliser.
std::uint64_t Hash(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  return h ^ (h >> 31);
}

}  // namespace

std::uint64_t PathSet::Key(std::string_view name, Role role) {
  // The shift drops the hash's top bit to make room for the role, so one name takes different keys
  // as a file and as a folder.
  const std::uint64_t key = (Hash(name) << 1) | static_cast<std::uint64_t>(role);
  return key != 0 ? key : 2;  // 0 marks an empty slot
}

void PathSet::Reserve(std::size_t names) {
  // At most three quarters of the slots may fill: 1024 slots take 768 names, so Reserve(1000) asks
  // for 2048.
  std::size_t slots = 1024;
  while (slots / 4 * 3 < names) slots *= 2;
  if (slots > slots_.size()) Grow(slots);
}

void PathSet::Grow(std::size_t slots) {
  std::vector<std::uint64_t> old;
  old.swap(slots_);
  slots_.assign(slots, 0);
  for (std::uint64_t key : old) {
    // Home slots depend on the mask, so each key must be placed again; used_ stays, as the keys
    // are the same.
    if (key != 0) slots_[Find(key)] = key;
  }
}

std::size_t PathSet::Find(std::uint64_t key) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = static_cast<std::size_t>(key >> 1) & mask;
  while (slots_[at] != 0 && slots_[at] != key) at = (at + 1) & mask;
  return at;
}

bool PathSet::Add(std::string_view name, Role role) {
  // Growth comes before Find, since a slot index found earlier would be stale after it.
  if (slots_.empty() || (used_ + 1) > slots_.size() / 4 * 3)
    Grow(slots_.empty() ? 1024 : slots_.size() * 2);
  const std::uint64_t key = Key(name, role);
  const std::size_t at = Find(key);
  if (slots_[at] == key) return false;
  slots_[at] = key;
  ++used_;
  return true;
}

bool PathSet::MayHold(std::string_view name, Role role) const {
  if (slots_.empty()) return false;
  const std::uint64_t key = Key(name, role);
  return slots_[Find(key)] == key;
}

}  // namespace payloadtext
