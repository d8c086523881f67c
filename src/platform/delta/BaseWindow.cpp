/*
 * Keeps one stretch of a forward-only file in memory and hashes the file's bytes as they arrive.
 * Hold moves the stretch on, drops what lies before the new offset and has ReadTo fetch the rest;
 * Finish reads on to the end and gives the size and hash, so it comes after the last Hold.
 */
#include "BaseWindow.h"

#include <cerrno>
#include <cstring>

namespace kovdelta {
namespace {

constexpr std::size_t kPiece = 256 * 1024;

}  // namespace

int BaseWindow::ReadTo(std::uint64_t end) {
  while (start_ + bytes_.size() < end) {
    std::size_t have = bytes_.size();
    std::size_t want = static_cast<std::size_t>(end - (start_ + have));
    bytes_.resize(have + want);
    int error = 0;
    long long n = file_.Read(reinterpret_cast<char*>(bytes_.data() + have), want, &error);
    if (n <= 0) {
      // start_ plus the buffer's size is taken as the read position, so bytes that never came must
      // not stay counted.
      bytes_.resize(have);
      return n < 0 ? error : EIO;
    }
    bytes_.resize(have + static_cast<std::size_t>(n));
    hash_.Update(bytes_.data() + have, static_cast<std::size_t>(n));
  }
  return 0;
}

int BaseWindow::Hold(std::uint64_t offset, std::uint64_t length) {
  if (offset < start_) return EINVAL;  // the file is read forward only
  std::uint64_t held_end = start_ + bytes_.size();
  if (offset > held_end) {
    // A gap: its bytes are read (and hashed) and let go.
    bytes_.clear();
    start_ = held_end;
    while (start_ < offset) {
      // Skipping in pieces keeps a long gap from being held in memory whole.
      std::uint64_t step = offset - start_ < kPiece ? offset - start_ : kPiece;
      int error = ReadTo(start_ + step);
      if (error != 0) return error;
      start_ += bytes_.size();
      bytes_.clear();
    }
  } else if (offset > start_) {
    // Ranges may overlap: with 50 bytes held from 100, Hold(120, 60) keeps 30 of them and reads 30
    // more.
    std::size_t drop = static_cast<std::size_t>(offset - start_);
    std::memmove(bytes_.data(), bytes_.data() + drop, bytes_.size() - drop);
    bytes_.resize(bytes_.size() - drop);
    start_ = offset;
  }
  offset_ = offset;
  length_ = length;
  return ReadTo(offset + length);
}

int BaseWindow::Finish(std::uint64_t limit, std::uint64_t* size, std::string* sha256) {
  std::uint64_t total = start_ + bytes_.size();
  std::vector<char> piece(kPiece);
  for (;;) {
    if (total > limit) return EFBIG;
    int error = 0;
    // With limit 10 and 10 bytes read, one more is asked for; if it comes, total is 11 and the
    // next turn gives EFBIG.
    std::size_t want = static_cast<std::size_t>(limit + 1 - total < piece.size() ? limit + 1 - total
                                                                                 : piece.size());
    long long n = file_.Read(piece.data(), want, &error);
    if (n < 0) return error;
    if (n == 0) break;
    hash_.Update(piece.data(), static_cast<std::size_t>(n));
    total += static_cast<std::uint64_t>(n);
  }
  unsigned char digest[KOV_SHA256_SIZE];
  int error = hash_.Final(digest);
  if (error != 0) return error;
  *size = total;
  *sha256 = KOVSha256Hex(digest);
  bytes_.clear();
  return 0;
}

}  // namespace kovdelta
