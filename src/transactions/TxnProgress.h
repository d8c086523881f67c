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

  // `sink` may be null (no reports); the meter does not own it.
  ProgressMeter(KOVInsProgress* sink, const char* operation) : sink_(sink), operation_(operation) {}

  // One more entry handled. The total is not known while the lists are read.
  void Step() {
    if (++done_ % kEvery == 0 && sink_) sink_->OnProgress(operation_, done_, 0);
  }
  // All entries handled: done and total are the same.
  void Finish() {
    if (sink_) sink_->OnProgress(operation_, done_, done_);
  }

 private:
  KOVInsProgress* sink_;
  const char* operation_;
  long long done_ = 0;
};

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_TXNPROGRESS_H
