// A run that must end: done on a thread of its own and waited for a while.
// One that does not end fails its test at once, by name, rather than hold
// the whole test program until CTest's time limit.
#ifndef KOV_TESTS_TRANSACTIONS_ENDSWITHIN_H
#define KOV_TESTS_TRANSACTIONS_ENDSWITHIN_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace kovtest {

// Runs `work` and waits up to `limit` for it. True when it ended in time.
// Otherwise the test fails with `label` ("... did not end"), `release` is
// called to free what the run may wait on (a FIFO opened for writing), and
// the run is waited for a few seconds more; a run that still does not end
// cannot be taken back, so the test program ends there, failed, with the
// test's and the case's names.
inline bool EndsWithin(std::chrono::seconds limit, const std::string& label,
                       const std::function<void()>& work, const std::function<void()>& release) {
  std::promise<void> ended;
  std::future<void> done = ended.get_future();
  std::thread runner([&] {
    work();
    ended.set_value();
  });
  if (done.wait_for(limit) == std::future_status::ready) {
    runner.join();
    return true;
  }
  ADD_FAILURE() << label << ": did not end";
  if (release) release();
  if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(stderr, "[  FAILED  ] %s.%s: %s did not end, even once released\n",
                 test ? test->test_suite_name() : "?", test ? test->name() : "?", label.c_str());
    std::fflush(nullptr);
    std::_Exit(1);
  }
  runner.join();
  return false;
}

}  // namespace kovtest

#endif  // KOV_TESTS_TRANSACTIONS_ENDSWITHIN_H
