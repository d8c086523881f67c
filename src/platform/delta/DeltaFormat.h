// The delta's bytes (docs/payload.md, Deltas): its header, each window's
// header, the varints of the control stream, and where each window's base
// range lies. Little-endian throughout.
#ifndef KOV_DELTA_DELTAFORMAT_H
#define KOV_DELTA_DELTAFORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kovdelta {

inline constexpr char kMagic[8] = {'K', 'O', 'V', 'D', 'E', 'L', 'T', 'A'};
inline constexpr std::uint32_t kFormat = 1;
inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kWindowHeaderSize = 40;

// The most bytes one control operation takes: three varints of at most 5
// bytes each (lengths below 2^32, a seek below 2^33 zigzagged).
inline constexpr std::uint64_t kMaxOperationBytes = 15;

struct Header {
  std::uint32_t windows = 0;
  std::uint64_t base_size = 0;
  std::uint64_t target_size = 0;
};

// The three streams of a window, in this order in the delta.
enum Stream { kControl, kDiff, kExtra, kStreams };

struct WindowHeader {
  std::uint64_t base_offset = 0;  // where its base range starts
  std::uint32_t base_length = 0;
  std::uint32_t target_length = 0;
  std::uint32_t raw[kStreams] = {};     // each stream's bytes once inflated
  std::uint32_t packed[kStreams] = {};  // and as they lie in the delta (0 when raw is 0)
};

void PutHeader(const Header& header, std::string* out);
void PutWindowHeader(const WindowHeader& window, std::string* out);
// `bytes` holds kHeaderSize (kWindowHeaderSize) bytes. False for another magic or format.
bool GetHeader(const unsigned char* bytes, Header* header);
void GetWindowHeader(const unsigned char* bytes, WindowHeader* window);

// The base range of the target window [start, start + length): the range
// of at most `base_window` bytes centred where the window's centre falls in
// the base, in proportion to the two sizes, moved inside the base. Both its
// start and its end grow with `start`.
void BaseRange(std::uint64_t base_size, std::uint64_t target_size, std::uint64_t start,
               std::uint64_t length, std::uint64_t base_window, std::uint64_t* base_offset,
               std::uint64_t* base_length);

void PutVarint(std::uint64_t value, std::string* out);
inline std::uint64_t Zigzag(std::int64_t value) {
  return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
inline std::int64_t Unzigzag(std::uint64_t value) {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

}  // namespace kovdelta

#endif  // KOV_DELTA_DELTAFORMAT_H
