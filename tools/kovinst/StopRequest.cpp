/*
 * A flag carries the interrupt from the handler to StopRequested. The constructor clears it before
 * installing the handler, so an earlier stop does not count for the next transaction.
 */
#include "StopRequest.h"

#include <csignal>

namespace kovinst {

namespace {

volatile std::sig_atomic_t stop_requested = 0;

extern "C" void OnInterrupt(int) {
  stop_requested = 1;
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace

StopOnInterrupt::StopOnInterrupt() {
  stop_requested = 0;
  previous_ = std::signal(SIGINT, OnInterrupt);
}

StopOnInterrupt::~StopOnInterrupt() {
  std::signal(SIGINT, previous_ == SIG_ERR ? SIG_DFL : previous_);
}

bool StopEvents::StopRequested() { return stop_requested != 0; }

}  // namespace kovinst
