#include "data/KOVLineReader.h"

#include <cstring>

KOVLineReader::KOVLineReader(KOVReadFile* file, std::size_t maxLine)
    : file_(file), maxLine_(maxLine), chunk_(), pos_(0), end_(0), done_(false), error_(0) {}

bool KOVLineReader::Next(std::string* line, bool* overlong) {
  line->clear();
  // One character beyond the limit is kept, so that the CR of a CR LF line
  // end can be told from one character too many.
  const std::size_t keep = maxLine_ + 1;
  bool started = false;
  bool cut = false;  // more than `keep` characters came before the line end
  bool ended = false;
  while (!ended) {
    if (pos_ == end_) {
      if (done_) break;
      long long n = file_->Read(chunk_, sizeof chunk_, &error_);
      if (n <= 0) {
        done_ = true;
        if (n < 0) return false;
        break;
      }
      pos_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    started = true;
    const char* from = chunk_ + pos_;
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', end_ - pos_));
    const std::size_t length = lf != nullptr ? static_cast<std::size_t>(lf - from) : end_ - pos_;
    const std::size_t room = keep - line->size();
    line->append(from, length < room ? length : room);
    if (length > room) cut = true;
    pos_ += length;
    if (lf != nullptr) {
      ++pos_;
      ended = true;
    }
  }
  if (!started) return false;
  if (ended && !cut && !line->empty() && line->back() == '\r') line->pop_back();
  *overlong = cut || line->size() > maxLine_;
  return true;
}
