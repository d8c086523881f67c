#include "Progress.h"

#include "Texts.h"

#include <string>

namespace kovinst {

namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
}

ProgressLine::ProgressLine(std::ostream& stream) : stream_(stream) {}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::OnProgress(const char* operation, long long done, long long total) {
  const Clock::time_point now = Clock::now();
  operation_ =
      operation != nullptr && *operation != '\0' ? operation : Say("Progress.Working", "working");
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
  const std::string done = std::to_string(done_);
  std::string line = total_ > 0   ? Say("Progress.OfTotal", "{1}: {2} of {3} entries",
                                        {operation_, done, std::to_string(total_)})
                     : done_ == 1 ? Say("Progress.One", "{1}: 1 entry", {operation_})
                                  : Say("Progress.Count", "{1}: {2} entries", {operation_, done});
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  if (seconds >= 0.001) {
    line += Say("Progress.Rate", ", {1} entries/s",
                {std::to_string(static_cast<long long>(done_ / seconds))});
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
