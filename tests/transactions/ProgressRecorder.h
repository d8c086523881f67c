// A progress hook that records every report, and what the reports of one
// transaction must show.
#ifndef KOV_TESTS_TRANSACTIONS_PROGRESSRECORDER_H
#define KOV_TESTS_TRANSACTIONS_PROGRESSRECORDER_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOVInsData.h"

namespace kovtest {

struct ProgressCall {
  std::string operation;
  long long done;
  long long total;
};

class ProgressRecorder : public KOVInsProgress {
 public:
  void OnProgress(const char* operation, long long done, long long total) override {
    calls.push_back({operation, done, total});
  }
  std::vector<ProgressCall> calls;
};

// The passes of `calls` in order: each names its operation and the total
// its first report gives. `checkTotal` is the check pass's (0 when there is
// none), `total` the transaction's. Within a pass the total never changes,
// done never goes back nor above it, the reports between the first and the
// last come at multiples of 4096, and the last one is at the total.
inline void ExpectPasses(const std::vector<ProgressCall>& calls, const std::string& operation,
                         long long checkTotal, long long total, const std::string& what) {
  struct Pass {
    std::string operation;
    long long total;
  };
  std::vector<Pass> expected;
  if (checkTotal > 0) expected.push_back({"check", checkTotal});
  expected.push_back({operation, total});
  std::size_t at = 0;
  for (const Pass& pass : expected) {
    ASSERT_LT(at, calls.size()) << what << ": no " << pass.operation << " reports";
    const std::size_t first = at;
    long long before = 0;
    for (; at < calls.size() && calls[at].operation == pass.operation; ++at) {
      const ProgressCall& call = calls[at];
      EXPECT_EQ(pass.total, call.total) << what << " " << pass.operation << " " << call.done;
      EXPECT_LE(before, call.done) << what << " " << pass.operation;
      EXPECT_LE(call.done, call.total) << what << " " << pass.operation;
      before = call.done;
    }
    ASSERT_LT(first, at) << what << ": " << calls[first].operation << " before " << pass.operation;
    EXPECT_EQ(pass.total, calls[at - 1].done) << what << " " << pass.operation << " at the end";
    for (std::size_t i = first + 1; i + 1 < at; ++i) {
      EXPECT_EQ(0, calls[i].done % 4096) << what << " " << pass.operation << " " << calls[i].done;
    }
  }
  EXPECT_EQ(calls.size(), at) << what << ": reports after the " << operation << " ended";
}

}  // namespace kovtest

#endif  // KOV_TESTS_TRANSACTIONS_PROGRESSRECORDER_H
