#include "NameIndex.h"

#include <cstring>

void NameIndex::Reset(const char* names, std::size_t count) {
  names_ = names;
  // At most half full, so that probes stay short.
  std::size_t size = 16;
  while (size < 2 * count) size *= 2;
  slots_.assign(size, Slot{0, 0, kNotFound});
  mask_ = size - 1;
}

std::uint32_t NameIndex::Hash(std::string_view name) {
  // Eight characters a step, each step a multiply and a shift: names are most
  // of a file's bytes, and a byte-at-a-time hash was a tenth of a load.
  constexpr std::uint64_t kMultiplier = 0x9FB21C651E98DF25ull;
  std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ name.size();
  const char* p = name.data();
  std::size_t left = name.size();
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  }
  if (left > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, left);
    hash = (hash ^ word) * kMultiplier;
  }
  hash ^= hash >> 32;
  return static_cast<std::uint32_t>(hash);
}

bool NameIndex::Holds(const Slot& slot, std::uint32_t hash, std::string_view name) const {
  if (slot.hash != hash) return false;
  const char* stored = names_ + slot.offset;
  // strncmp stops at the stored name's end, so a shorter one is never overrun.
  return std::strncmp(stored, name.data(), name.size()) == 0 && stored[name.size()] == '\0';
}

void NameIndex::Prefetch(std::uint32_t hash) const {
#if defined(__GNUC__)
  __builtin_prefetch(&slots_[hash & mask_], 1);
#else
  (void)hash;
#endif
}

std::uint32_t NameIndex::Insert(std::uint32_t hash, std::string_view name, std::uint32_t offset,
                                std::uint32_t ref) {
  for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
    Slot& slot = slots_[i];
    if (slot.ref == kNotFound) {
      slot = Slot{hash, offset, ref};
      return kNotFound;
    }
    if (Holds(slot, hash, name)) return slot.ref;
  }
}

std::uint32_t NameIndex::Find(std::string_view name) const {
  if (slots_.empty()) return kNotFound;
  const std::uint32_t hash = Hash(name);
  for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
    const Slot& slot = slots_[i];
    if (slot.ref == kNotFound) return kNotFound;
    if (Holds(slot, hash, name)) return slot.ref;
  }
}
