// ProgressMeter: counts the file entries that a transaction handles and tells
// the object's progress hook now and then, and once at the end.
#ifndef KOV_TRANSACTIONS_TXNPROGRESS_H
#define KOV_TRANSACTIONS_TXNPROGRESS_H

#include "KOVInsData.h"

namespace kovtxn {

class ProgressMeter {
 public:
  // Entries between two reports: rare enough to cost nothing per entry.
  enum { kEvery = 4096 };

  // Entries between two questions whether to stop.
  enum { kPoll = 64 };

  // `sink` and `events` may be null (no reports, never stopped); the meter
  // owns neither.
  ProgressMeter(KOVInsProgress* sink, const char* operation, KOVInsTxnEvents* events = nullptr)
      : sink_(sink), operation_(operation), events_(events) {}

  // The entries to handle, once known (from the record): told at once.
  void SetTotal(long long total) {
    total_ = total;
    if (sink_ && total_ > 0) sink_->OnProgress(operation_, done_, total_);
  }
  // One more entry handled. The total is 0 while it is not known.
  void Step() {
    ++done_;
    if (done_ % kEvery == 0 && sink_) sink_->OnProgress(operation_, done_, total_);
    if (done_ % kPoll == 0) Poll();
  }
  // Asks the caller whether to stop; true from then on once it said so.
  bool Poll() {
    if (!stopped_ && events_) stopped_ = events_->StopRequested();
    return stopped_;
  }
  bool stopped() const { return stopped_; }
  // All entries handled: done and total are the same.
  void Finish() {
    if (sink_) sink_->OnProgress(operation_, done_, done_);
  }

 private:
  KOVInsProgress* sink_;
  const char* operation_;
  KOVInsTxnEvents* events_;
  long long done_ = 0;
  long long total_ = 0;
  bool stopped_ = false;
};

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_TXNPROGRESS_H
