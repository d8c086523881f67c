#include "NameIndex.h"

#include <cstring>

void NameIndex::Reset(const char* names, std::size_t count) {
  names_ = names;
  // At most two thirds full, so that probes stay short, and no larger: on a
  // large table the slots are pages the load must touch.
  const std::size_t size = count + count / 2 + 16;
  slots_.assign(size, Slot{0, 0, kNotFound});
}

std::size_t NameIndex::Home(std::uint32_t hash) const {
  // The hash scaled to the table, which need not be a power of two.
  return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * slots_.size()) >> 32);
}

std::size_t NameIndex::After(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }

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
  __builtin_prefetch(&slots_[Home(hash)], 1);
#else
  (void)hash;
#endif
}

std::uint32_t NameIndex::Insert(std::uint32_t hash, std::string_view name, std::uint32_t offset,
                                std::uint32_t ref) {
  for (std::size_t i = Home(hash);; i = After(i)) {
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
  for (std::size_t i = Home(hash);; i = After(i)) {
    const Slot& slot = slots_[i];
    if (slot.ref == kNotFound) return kNotFound;
    if (Holds(slot, hash, name)) return slot.ref;
  }
}
