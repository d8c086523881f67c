/*
 * Draws one status line that overwrites itself during long work. OnProgress stores the newest
 * counts on each call but may hold back the drawing; Finish draws a state held back, ends the line
 * and resets it for the next operation. The destructor calls Finish, so the stream must outlive
 * the object.
 */
#include "Progress.h"

#include "Texts.h"

#include <string>
#include <utility>

namespace kovinst {

namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// The library's operation names, in words where the name is not one.
std::string Shown(const char* operation) {
  if (operation == nullptr || *operation == '\0') return Say("Progress.Working", "working");
  if (std::string(operation) == "check") return Say("Progress.Checking", "checking");
  return operation;
}
}  // namespace

ProgressLine::ProgressLine(std::ostream& stream) : stream_(stream) {}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::OnProgress(const char* operation, long long done, long long total) {
  std::string shown = Shown(operation);
  // Each operation (the check pass, then the transaction) gets a line of its
  // own, with its own rate and time left.
  if (started_ && shown != operation_) Finish();
  const Clock::time_point now = Clock::now();
  operation_ = std::move(shown);
  done_ = done;
  total_ = total;
  behind_ = true;
  // The first call of an operation draws at once. Later ones wait for the interval, unless `done`
  // has reached a known total; a total of 0 counts as unknown.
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
  // Capped for display: 12 done of 10 shows 10 of 10 and 100 %, while the rate still uses 12.
  const long long shown = total_ > 0 && done_ > total_ ? total_ : done_;
  std::string line = total_ > 0 ? Say("Progress.OfTotalPercent", "{1}: {2} of {3} entries ({4} %)",
                                      {operation_, std::to_string(shown), std::to_string(total_),
                                       std::to_string(shown * 100 / total_)})
                     : done_ == 1 ? Say("Progress.One", "{1}: 1 entry", {operation_})
                                  : Say("Progress.Count", "{1}: {2} entries", {operation_, done});
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  // Keeps both divisions below away from zero.
  if (seconds >= 0.001 && done_ > 0) {
    const double rate = done_ / seconds;
    line += Say("Progress.Rate", ", {1} entries/s", {std::to_string(static_cast<long long>(rate))});
    // 40 of 100 done in 8 s is a rate of 5, and 60 / 5 + 0.5 cut to a whole number says 12 s left.
    if (total_ > shown) {
      line += Say("Progress.Left", ", {1} s left",
                  {std::to_string(static_cast<long long>((total_ - shown) / rate + 0.5))});
    }
  }
  const std::size_t width = line.size();
  // Blanks cover the tail of a longer line: 38 characters after 42 get 4 blanks.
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
