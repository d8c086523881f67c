/*
 * Keeps paths as a tree of names and tells, as one is added, whether it clashes with an earlier
 * one. Add walks the path step by step: Find hashes the parent folder's number with the name and
 * probes the table, and a step not found goes to Store, which appends it to the byte blocks. The
 * table holds only places in those blocks, so Holds and Read decode nodes from their bytes to
 * compare names, and Grow decodes them again to fill a larger table. As a node may be coded
 * against the one before it, stored bytes must never move or change.
 */
#include "PathSet.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace payloadtext {

namespace {

constexpr std::size_t kBlockBits = 20;  // blocks of 1 MiB
constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;
// 2048 blocks keep a place below 2^31, so that a place plus 1 fits a slot and no place equals
// kNone.
constexpr std::size_t kMaxBlocks = std::size_t{1} << (31 - kBlockBits);
// The most nodes built on one another: what a Read may have to walk back.
constexpr int kMaxChain = 16;

// Little-endian base-128 numbers.
unsigned char* PutNumber(unsigned char* at, std::uint32_t value) {
  // The low seven bits go first, the top bit saying that more follow: 300 becomes AC 02.
  for (; value >= 0x80; value >>= 7) *at++ = static_cast<unsigned char>(value | 0x80);
  *at++ = static_cast<unsigned char>(value);
  return at;
}

const unsigned char* GetNumber(const unsigned char* at, std::uint32_t* value) {
  std::uint32_t v = 0;
  // There is no bound but the clear top bit that ends a number, so `at` must stand where PutNumber
  // began one.
  for (int shift = 0;; shift += 7) {
    v |= static_cast<std::uint32_t>(*at & 0x7F) << shift;
    if ((*at++ & 0x80) == 0) break;
  }
  *value = v;
  return at;
}

std::uint64_t Rotate(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-2-4 of the folder's number (4 bytes, little-endian) and the step.
std::uint64_t SipHash(const std::uint64_t key[2], std::uint32_t folder, std::string_view step) {
  std::uint64_t v0 = key[0] ^ 0x736f6d6570736575ull, v1 = key[1] ^ 0x646f72616e646f6dull;
  std::uint64_t v2 = key[0] ^ 0x6c7967656e657261ull, v3 = key[1] ^ 0x7465646279746573ull;
  auto round = [&] {
    v0 += v1, v1 = Rotate(v1, 13), v1 ^= v0, v0 = Rotate(v0, 32);
    v2 += v3, v3 = Rotate(v3, 16), v3 ^= v2;
    v0 += v3, v3 = Rotate(v3, 21), v3 ^= v0;
    v2 += v1, v1 = Rotate(v1, 17), v1 ^= v2, v2 = Rotate(v2, 32);
  };
  const std::size_t length = 4 + step.size();
  // Reads the folder's four bytes and the name as one message, without copying them together.
  auto byte = [&](std::size_t i) -> std::uint64_t {
    return i < 4 ? (folder >> (8 * i)) & 0xFF : static_cast<unsigned char>(step[i - 4]);
  };
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t m = 0;
    for (std::size_t k = 0; k < 8; ++k) m |= byte(i + k) << (8 * k);
    v3 ^= m;
    round(), round();
    v0 ^= m;
  }
  // The last word holds the 0 to 7 bytes left over and the length in its top byte: folder 1 with
  // "abc" is 7 bytes, so the loop above never runs and this word carries them all.
  std::uint64_t m = static_cast<std::uint64_t>(length & 0xFF) << 56;
  for (std::size_t k = 0; i + k < length; ++k) m |= byte(i + k) << (8 * k);
  v3 ^= m;
  round(), round();
  v0 ^= m;
  v2 ^= 0xFF;
  round(), round(), round(), round();
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace

PathSet::PathSet(Hash hash) : hash_(hash ? hash : SipHash) {
  std::random_device random;
  for (std::uint64_t& half : key_) {
    half = (static_cast<std::uint64_t>(random()) << 32) ^ random();
  }
  // The size must stay a power of two, since Find and Grow use size - 1 as a mask; Grow keeps it
  // so by doubling.
  slots_.assign(1024, 0);
}

// A node in the store is whole or built on the node before it:
//   whole:     0, the name's length (a byte, or 255 and two more), its
//              folder's number doubled (plus 1 for a folder, whose own
//              number follows), the name
//   built on:  its distance back to that node (1 to 255), the bytes of that
//              node's name it begins with, the length of the rest, the rest
// (numbers base-128). A node built on is a file of the same folder.
PathSet::Node PathSet::Read(std::uint32_t place) const {
  const unsigned char* const block = blocks_[place >> kBlockBits].get();
  std::uint32_t offset = place & (kBlockSize - 1);
  // Walk back to the whole node, then put the name together forwards.
  std::uint32_t chain[kMaxChain];
  int built = 0;
  // Store starts each block with a whole node and links at most 15 nodes after one, so this stays
  // within the block and within `chain`.
  while (block[offset] != 0) {
    chain[built++] = offset;
    offset -= block[offset];
  }
  const unsigned char* at = block + offset + 1;
  std::size_t length = *at++;
  if (length == 0xFF) {
    length = at[0] | static_cast<std::size_t>(at[1]) << 8;
    at += 2;
  }
  Node node{0, 0, {}, 0};
  at = GetNumber(at, &node.parent);
  if (node.parent & 1) at = GetNumber(at, &node.folder);
  node.parent >>= 1;
  if (built == 0) {
    node.step = std::string_view(reinterpret_cast<const char*>(at), length);
    node.size = static_cast<std::size_t>(at - (block + offset)) + length;
    return node;
  }
  read_.assign(reinterpret_cast<const char*>(at), length);
  // From the node nearest the whole one forwards, each keeps its shared start and adds its rest:
  // "readme.txt" followed by (6, "2.txt") gives "readme2.txt". The last turn is for the node asked
  // for, so its size is the one that stays.
  for (int i = built - 1; i >= 0; --i) {
    const unsigned char* own = block + chain[i];
    read_.resize(own[1]);
    read_.append(reinterpret_cast<const char*>(own + 3), own[2]);
    node.size = 3 + std::size_t{own[2]};
  }
  node.step = read_;
  return node;
}

// Read's answer, but what tells most nodes apart first: the end of the name
// and the folder, without putting the name together.
bool PathSet::Holds(std::uint32_t place, std::uint32_t parent, std::string_view step) const {
  const unsigned char* const block = blocks_[place >> kBlockBits].get();
  const unsigned char* own = block + (place & (kBlockSize - 1));
  if (own[0] != 0) {
    // The lengths are compared first, which also keeps memcmp inside `step`.
    if (std::size_t{own[1]} + own[2] != step.size() ||
        std::memcmp(own + 3, step.data() + own[1], own[2]) != 0) {
      return false;
    }
    const unsigned char* whole = own;
    while (whole[0] != 0) whole -= whole[0];
    std::uint32_t folder = 0;
    // The folder's number follows the marker and the length, which take 2 bytes, or 4 for a name
    // of 255 bytes or more.
    GetNumber(whole + (whole[1] == 0xFF ? 4 : 2), &folder);
    if (folder >> 1 != parent) return false;
  }
  const Node node = Read(place);
  return node.parent == parent && node.step == step;
}

std::uint32_t PathSet::Find(std::uint32_t parent, std::string_view step, std::size_t* slot) const {
  const std::size_t mask = slots_.size() - 1;
  // Linear probing ends at an empty slot, and Add grows the table before it can fill up.
  for (std::size_t at = static_cast<std::size_t>(hash_(key_, parent, step)) & mask;;
       at = (at + 1) & mask) {
    if (slots_[at] == 0) {
      *slot = at;
      return kNone;
    }
    if (Holds(slots_[at] - 1, parent, step)) {
      *slot = at;
      return slots_[at] - 1;
    }
  }
}

std::uint32_t PathSet::Store(std::uint32_t parent, std::uint32_t folder, std::string_view step) {
  // A longer name does not fit the two length bytes; Add reports it as kFull.
  if (step.size() > 0xFFFF) return kNone;
  if (blocks_.empty() || blockUsed_.back() + 3 + 5 + 5 + step.size() > kBlockSize) {
    if (blocks_.size() == kMaxBlocks) return kNone;
    blocks_.emplace_back(new unsigned char[kBlockSize]);
    blockUsed_.push_back(0);
    last_.place = kNone;  // nodes build on nodes of their block only
  }
  const std::uint32_t offset = blockUsed_.back();
  const std::uint32_t place =
      static_cast<std::uint32_t>((blocks_.size() - 1) << kBlockBits | offset);
  unsigned char* const start = blocks_.back().get() + offset;
  unsigned char* at = start;
  std::size_t shared = 0;
  const std::size_t most = std::min<std::size_t>({step.size(), last_.step.size(), 255});
  while (shared < most && step[shared] == last_.step[shared]) ++shared;
  const std::uint32_t back = last_.place == kNone ? 0 : place - last_.place;
  // Distance, shared start and rest must each fit one byte, and both nodes must be files of one
  // folder, since a built-on node stores no folder numbers of its own. Otherwise the node is
  // stored whole and starts a new chain.
  if (folder == 0 && !last_.folder && last_.place != kNone && last_.parent == parent &&
      last_.chain + 1 < kMaxChain && back <= 255 && step.size() - shared <= 255) {
    *at++ = static_cast<unsigned char>(back);
    *at++ = static_cast<unsigned char>(shared);
    *at++ = static_cast<unsigned char>(step.size() - shared);
    std::memcpy(at, step.data() + shared, step.size() - shared);
    at += step.size() - shared;
    ++last_.chain;
  } else {
    *at++ = 0;
    if (step.size() < 0xFF) {
      *at++ = static_cast<unsigned char>(step.size());
    } else {
      *at++ = 0xFF;
      *at++ = static_cast<unsigned char>(step.size() & 0xFF);
      *at++ = static_cast<unsigned char>(step.size() >> 8);
    }
    at = PutNumber(at, parent << 1 | (folder != 0 ? 1 : 0));
    if (folder != 0) at = PutNumber(at, folder);
    std::memcpy(at, step.data(), step.size());
    at += step.size();
    last_.chain = 0;
  }
  blockUsed_.back() += static_cast<std::uint32_t>(at - start);
  last_.place = place;
  last_.parent = parent;
  last_.folder = folder != 0;
  // A copy, because `step` is only a view into the path given to Add.
  last_.step.assign(step.data(), step.size());
  return place;
}

void PathSet::Grow() {
  const std::size_t slots = slots_.size() * 2;
  // Frees the old table before the larger one is allocated; the store alone is enough to rebuild
  // it.
  std::vector<std::uint32_t>().swap(slots_);
  slots_.assign(slots, 0);
  const std::size_t mask = slots - 1;
  for (std::size_t block = 0; block < blocks_.size(); ++block) {
    // Nodes lie end to end, so each one's size leads to the next. The names are already distinct,
    // so the first empty slot will do without comparing.
    for (std::uint32_t at = 0; at < blockUsed_[block];) {
      const std::uint32_t place = static_cast<std::uint32_t>(block << kBlockBits | at);
      const Node node = Read(place);
      std::size_t slot = static_cast<std::size_t>(hash_(key_, node.parent, node.step)) & mask;
      while (slots_[slot] != 0) slot = (slot + 1) & mask;
      slots_[slot] = place + 1;
      at += static_cast<std::uint32_t>(node.size);
    }
  }
}

// In an empty set "a/b.txt" makes "a" folder 1 and stores "b.txt" below it. After that "a" is
// kIsFolder, "a/b.txt" is kTwice, and "a/b.txt/c" is kFileAsFolder with `*at` 7.
PathSet::Found PathSet::Add(std::string_view path, std::size_t* at) {
  std::uint32_t parent = 0;
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view step = path.substr(start, last ? std::string_view::npos : slash - start);
    std::size_t slot = 0;
    const std::uint32_t place = Find(parent, step, &slot);
    if (place != kNone) {
      const std::uint32_t folder = Read(place).folder;
      if (last) return folder != 0 ? kIsFolder : kTwice;
      if (folder == 0) {
        *at = slash;
        return kFileAsFolder;
      }
      parent = folder;
    } else {
      // Folders are numbered from 1 up to 2^31 - 1, so that doubled they fit.
      if (!last && folders_ == 0x7FFFFFFFu) return kFull;
      const std::uint32_t folder = last ? 0 : folders_ + 1;
      const std::uint32_t stored = Store(parent, folder, step);
      if (stored == kNone) return kFull;
      // Counted only once the node is stored, so a failed Store uses up no number.
      if (!last) folders_ = folder;
      slots_[slot] = stored + 1;
      // Must come after the slot is filled, as Grow moves the slots and `slot` is then stale. With
      // 1024 slots the 769th node triggers it.
      if (++used_ > slots_.size() / 4 * 3) Grow();
      if (last) return kAdded;
      parent = folder;
    }
    start = slash + 1;
  }
}

}  // namespace payloadtext
