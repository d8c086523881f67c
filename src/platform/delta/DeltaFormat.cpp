/*
 * Turns the delta's headers and varints into bytes and headers back into numbers, and works out
 * which part of the base a target window is matched against. The Put and Get functions mirror each
 * other field by field, so a change to one side's order or widths needs the same change on the
 * other and in the header size constants.
 */
#include "DeltaFormat.h"

#include <algorithm>
#include <cstring>

namespace kovdelta {
namespace {

// Lowest byte first: 0x1234 in 4 bytes is 34 12 00 00. Bits above the given width are dropped.
void Put(std::uint64_t value, int bytes, std::string* out) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t Get(const unsigned char* bytes, int n) {
  std::uint64_t value = 0;
  // Starts at the last byte, the highest, so that each shift makes room for the next lower one.
  for (int i = n - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

void PutHeader(const Header& header, std::string* out) {
  out->append(kMagic, sizeof kMagic);
  Put(kFormat, 4, out);
  Put(header.windows, 4, out);
  Put(header.base_size, 8, out);
  Put(header.target_size, 8, out);
}

void PutWindowHeader(const WindowHeader& window, std::string* out) {
  Put(window.base_offset, 8, out);
  Put(window.base_length, 4, out);
  Put(window.target_length, 4, out);
  // The pairs start at byte 16 and take 8 bytes each, so three of them end at 40,
  // kWindowHeaderSize.
  for (int i = 0; i < kStreams; ++i) {
    Put(window.raw[i], 4, out);
    Put(window.packed[i], 4, out);
  }
}

bool GetHeader(const unsigned char* bytes, Header* header) {
  // Returns before anything is stored, so a refused header leaves the caller's values as they
  // were.
  if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0 || Get(bytes + 8, 4) != kFormat) return false;
  header->windows = static_cast<std::uint32_t>(Get(bytes + 12, 4));
  header->base_size = Get(bytes + 16, 8);
  header->target_size = Get(bytes + 24, 8);
  return true;
}

void GetWindowHeader(const unsigned char* bytes, WindowHeader* window) {
  window->base_offset = Get(bytes, 8);
  window->base_length = static_cast<std::uint32_t>(Get(bytes + 8, 4));
  window->target_length = static_cast<std::uint32_t>(Get(bytes + 12, 4));
  for (int i = 0; i < kStreams; ++i) {
    window->raw[i] = static_cast<std::uint32_t>(Get(bytes + 16 + 8 * i, 4));
    window->packed[i] = static_cast<std::uint32_t>(Get(bytes + 20 + 8 * i, 4));
  }
}

// With base 1000, target 2000 and base_window 200, the window at 400 of length 100 has its centre
// at 450, which falls at 225 in the base: the range is 125 to 325. At start 1900 the offset 875 is
// moved back to 800. target_size must not be 0 once the base is larger than base_window.
void BaseRange(std::uint64_t base_size, std::uint64_t target_size, std::uint64_t start,
               std::uint64_t length, std::uint64_t base_window, std::uint64_t* base_offset,
               std::uint64_t* base_length) {
  if (base_size <= base_window) {
    *base_offset = 0;
    *base_length = base_size;
    return;
  }
  // In long double: the sizes' product may pass 2^64.
  long double centre = (static_cast<long double>(start) + static_cast<long double>(length) / 2) *
                       static_cast<long double>(base_size) / static_cast<long double>(target_size);
  long double from = centre - static_cast<long double>(base_window / 2);
  std::uint64_t last = base_size - base_window;
  // Near the target's start `from` can be negative, and converting that to an unsigned type is
  // undefined, so it is tested first.
  std::uint64_t offset = from <= 0 ? 0 : static_cast<std::uint64_t>(from);
  *base_offset = std::min(offset, last);
  *base_length = base_window;
}

// 300 becomes AC 02: the low seven bits with the high bit set, then the rest. 0 still takes one
// byte.
void PutVarint(std::uint64_t value, std::string* out) {
  while (value >= 0x80) {
    out->push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}

}  // namespace kovdelta
