// A transaction's events that ask it to stop: the run ends as a crash would
// leave it, its record kept, and answers -14.
#ifndef KOV_TESTS_TRANSACTIONS_STOPAT_H
#define KOV_TESTS_TRANSACTIONS_STOPAT_H

#include "KOVInsData.h"

namespace kovtest {

// Answers true from its `at`-th question on.
class StopAt : public KOVInsTxnEvents {
 public:
  explicit StopAt(int at) : at_(at) {}
  void OnTxnEvent(int, const char*, int) override {}
  bool StopRequested() override { return ++asked_ >= at_; }
  int asked() const { return asked_; }

 private:
  int at_;
  int asked_ = 0;
};

}  // namespace kovtest

#endif  // KOV_TESTS_TRANSACTIONS_STOPAT_H
