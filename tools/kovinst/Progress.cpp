#include "Progress.h"

#include <string>

namespace kovinst {

namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
}

ProgressLine::ProgressLine(std::ostream& stream) : stream_(stream) {}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::OnProgress(const char* operation, long long done, long long total) {
  const Clock::time_point now = Clock::now();
  operation_ = operation != nullptr && *operation != '\0' ? operation : "working";
  done_ = done;
  total_ = total;
  behind_ = true;
  if (!started_) {
    started_ = true;
    start_ = now;
  } else if (now - last_draw_ < kRedrawInterval && (total == 0 || done < total)) {
    return;
  }
  last_draw_ = now;
  Draw();
}

void ProgressLine::Draw() {
  behind_ = false;
  std::string line = operation_ + ": " + std::to_string(done_);
  if (total_ > 0) line += " of " + std::to_string(total_);
  line += done_ == 1 && total_ <= 1 ? " entry" : " entries";
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  if (seconds >= 0.001) {
    line += ", " + std::to_string(static_cast<long long>(done_ / seconds)) + " entries/s";
  }
  const std::size_t width = line.size();
  if (width < width_) line.append(width_ - width, ' ');
  width_ = width;
  stream_ << '\r' << line << std::flush;
  drawn_ = true;
}

void ProgressLine::Finish() {
  if (behind_) Draw();
  if (drawn_) stream_ << '\n' << std::flush;
  drawn_ = false;
  started_ = false;
  width_ = 0;
}

}  // namespace kovinst
