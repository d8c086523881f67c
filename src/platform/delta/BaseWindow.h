// One range of a file read front to back, the bytes before it let go: the
// base range of the window at hand. Every byte read is hashed, so that the
// file's size and SHA-256 are known once it has been read to its end.
#ifndef KOV_DELTA_BASEWINDOW_H
#define KOV_DELTA_BASEWINDOW_H

#include <cstdint>
#include <string>
#include <vector>

#include "KOVFileSystem.h"
#include "KOVSha256.h"

namespace kovdelta {

class BaseWindow {
 public:
  explicit BaseWindow(KOVReadFile& file) : file_(file) {}

  // Holds [offset, offset + length): neither may be below the range held
  // before. 0, or an errno value (EIO where the file ends before the
  // range does).
  int Hold(std::uint64_t offset, std::uint64_t length);
  const unsigned char* data() const { return bytes_.data() + (offset_ - start_); }
  std::uint64_t length() const { return length_; }

  // Reads on to the file's end, `limit` bytes at most in all (the end must
  // come before a byte past it: EFBIG otherwise), and gives the size and
  // hash of everything read. 0 or an errno value.
  int Finish(std::uint64_t limit, std::uint64_t* size, std::string* sha256);

 private:
  int ReadTo(std::uint64_t end);  // bytes_ through file offset `end`

  KOVReadFile& file_;
  KOVSha256 hash_;
  std::vector<unsigned char> bytes_;  // the file's bytes from start_
  std::uint64_t start_ = 0;
  std::uint64_t offset_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace kovdelta

#endif  // KOV_DELTA_BASEWINDOW_H
