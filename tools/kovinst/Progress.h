// The progress line of a transaction on standard error: entries done, of how
// many, and the rate, redrawn in place at most ten times a second. Each
// operation reported (the check pass, then the transaction) ends the line of
// the one before and starts its own.
#ifndef KOVINST_PROGRESS_H
#define KOVINST_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

#include "KOVInsData.h"

namespace kovinst {

class ProgressLine : public KOVInsProgress {
 public:
  // Draws on `stream` (standard error), which must be a terminal.
  explicit ProgressLine(std::ostream& stream);
  // Ends the line if one was drawn.
  ~ProgressLine() override;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void OnProgress(const char* operation, long long done, long long total) override;
  // Draws the last state and ends the line; later calls draw a new line.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  void Draw();

  std::ostream& stream_;
  Clock::time_point start_;
  Clock::time_point last_draw_;
  bool started_ = false;
  bool drawn_ = false;
  bool behind_ = false;  // the last call was not drawn
  std::string operation_;
  long long done_ = 0;
  long long total_ = 0;
  std::size_t width_ = 0;  // of the line drawn last, to blank its rest
};

}  // namespace kovinst

#endif  // KOVINST_PROGRESS_H
