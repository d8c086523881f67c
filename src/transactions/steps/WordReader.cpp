/*
 * Splits a file into words while holding one block at a time. Next skips whitespace, copies a word
 * and calls Fill whenever the block is used up, so a word may span two blocks. Open must come
 * first, and can be repeated to move to another file.
 */
#include "WordReader.h"

#include <cerrno>

namespace kovtxn {
namespace {

const std::size_t kBlockSize = 64 * 1024;

// The whitespace of the C locale, which ends a word.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

WordReader::WordReader() { word_[0] = '\0'; }

WordReader::~WordReader() = default;

int WordReader::Open(const char* path) {
  Close();
  error_ = 0;
  ended_ = false;
  int error = KOVFileSystem::Current()->OpenRead(path, &file_);
  // An open that reports success but yields no file still counts as a failure.
  if (error != 0 || !file_) {
    file_.reset();
    return error != 0 ? error : EIO;
  }
  return 0;
}

void WordReader::Close() {
  file_.reset();
  pos_ = length_ = 0;
  ended_ = true;
}

bool WordReader::Fill() {
  if (ended_ || !file_) return false;
  if (!block_) block_.reset(new char[kBlockSize]);
  int error = 0;
  long long got = file_->Read(block_.get(), kBlockSize, &error);
  if (got <= 0) {
    ended_ = true;
    if (got < 0) error_ = error != 0 ? error : EIO;
    return false;
  }
  pos_ = 0;
  length_ = static_cast<std::size_t>(got);
  return true;
}

char* WordReader::Next() {
  for (;;) {
    if (pos_ == length_ && !Fill()) return nullptr;
    if (!IsSpace(block_[pos_])) break;
    ++pos_;
  }
  std::size_t n = 0;
  while (n < kWordSize - 1) {
    if (pos_ == length_ && !Fill()) {
      // A read error drops the part already copied, since the rest is unknown.
      if (error_ != 0) return nullptr;
      break;  // the end of the file ends the last word
    }
    char c = block_[pos_];
    if (IsSpace(c)) break;
    word_[n++] = c;
    ++pos_;
  }
  word_[n] = '\0';
  tooLong_ = false;
  // The rest of a longer run belongs to this word.
  for (;;) {
    // For a run of 1030 characters, 1023 were copied above and the other 7 are skipped here,
    // setting tooLong_.
    if (pos_ == length_ && !Fill()) {
      if (error_ != 0) return nullptr;
      break;
    }
    if (IsSpace(block_[pos_])) break;
    tooLong_ = true;
    ++pos_;
  }
  return word_;
}

}  // namespace kovtxn
