#include "DeltaStreams.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace kovdelta {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

}  // namespace

bool Deflate(const std::string& raw, std::string* packed) {
  packed->clear();
  if (raw.empty()) return true;
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  packed->resize(deflateBound(&z, static_cast<uLong>(raw.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(&(*packed)[0]);
  z.avail_out = static_cast<uInt>(packed->size());
  int status = deflate(&z, Z_FINISH);
  packed->resize(z.total_out);
  deflateEnd(&z);
  return status == Z_STREAM_END;
}

std::uint64_t PackedBound(std::uint64_t raw) {
  // Stored blocks of 16 KiB at worst (5 bytes each, as zlib's own bound
  // reckons), the zlib header and checksum, and room for deflate's choices.
  return raw + (raw >> 12) + (raw >> 14) + (raw >> 25) + 64;
}

struct Inflater::Stream {
  z_stream z{};
  bool open = false;
  std::vector<unsigned char> buffer;
  std::size_t taken = 0;  // of the buffer's bytes
  std::size_t filled = 0;
  bool ended = false;  // zlib saw the stream's end
};

Inflater::Inflater(const unsigned char* packed, std::size_t packed_size, std::uint64_t raw)
    : stream_(new Stream), left_(raw) {
  if (raw == 0) {
    ok_ = packed_size == 0;
    stream_->ended = true;
    return;
  }
  stream_->buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(raw, kPiece)));
  stream_->z.next_in = const_cast<Bytef*>(packed);
  stream_->z.avail_in = static_cast<uInt>(packed_size);
  stream_->open = inflateInit(&stream_->z) == Z_OK;
  ok_ = stream_->open;
}

Inflater::~Inflater() {
  if (stream_->open) inflateEnd(&stream_->z);
}

std::size_t Inflater::Next(std::size_t want, const unsigned char** data) {
  Stream& s = *stream_;
  if (!ok_) return 0;
  if (s.taken == s.filled) {
    if (left_ == 0) return 0;
    std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(left_, s.buffer.size()));
    s.z.next_out = s.buffer.data();
    s.z.avail_out = static_cast<uInt>(room);
    while (s.z.avail_out > 0) {
      int status = inflate(&s.z, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        s.ended = true;
        break;
      }
      if (status != Z_OK) {  // a broken stream, or its packed bytes ended early
        ok_ = false;
        return 0;
      }
    }
    s.filled = room - s.z.avail_out;
    s.taken = 0;
    left_ -= s.filled;
    // The stream may not end before its raw bytes did.
    if (s.ended && left_ > 0) {
      ok_ = false;
      return 0;
    }
  }
  std::size_t n = std::min(want, s.filled - s.taken);
  *data = s.buffer.data() + s.taken;
  s.taken += n;
  return n;
}

bool Inflater::Finished() {
  Stream& s = *stream_;
  if (!ok_ || left_ > 0 || s.taken != s.filled) return false;
  if (!s.ended) {
    // The raw bytes are out: the stream must end here, nothing more in it.
    unsigned char spare;
    s.z.next_out = &spare;
    s.z.avail_out = 1;
    int status = inflate(&s.z, Z_FINISH);
    if (status != Z_STREAM_END || s.z.avail_out != 1) return false;
    s.ended = true;
  }
  return s.z.avail_in == 0 || !s.open;
}

}  // namespace kovdelta
