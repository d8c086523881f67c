// A window's streams compressed with zlib (deflate at its highest level,
// in the zlib format, whose checksum each stream carries).
#ifndef KOV_DELTA_DELTASTREAMS_H
#define KOV_DELTA_DELTASTREAMS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kovdelta {

// `raw` compressed into `packed` (emptied first). False only when zlib fails.
bool Deflate(const std::string& raw, std::string* packed);

// The most bytes `raw` bytes take compressed: a packed stream larger than
// this is no stream Deflate wrote.
std::uint64_t PackedBound(std::uint64_t raw);

// Inflates one packed stream that must give exactly `raw` bytes and end
// there, with no byte after it. Hands them out in pieces from a buffer of
// its own; `packed` must outlive it.
class Inflater {
 public:
  Inflater(const unsigned char* packed, std::size_t packed_size, std::uint64_t raw);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Up to `want` (at least 1) of the next bytes: their start in *data, the
  // count as the answer; 0 when the stream is broken or has no more bytes
  // than those taken already (then `ok()` tells which).
  std::size_t Next(std::size_t want, const unsigned char** data);
  bool ok() const { return ok_; }
  // Every raw byte taken, and the stream ended with its last packed byte.
  bool Finished();

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
  std::uint64_t left_;  // raw bytes not yet inflated
  bool ok_ = true;
};

}  // namespace kovdelta

#endif  // KOV_DELTA_DELTASTREAMS_H
