/*
 * Ties the catching of stop requests to an object's lifetime and turns the one noted exit status
 * into the library's stop answer and the run's exit status.
 */
#include "StopRequest.h"

#include "Output.h"
#include "Terminal.h"

namespace kovinst {

StopOnInterrupt::StopOnInterrupt() { CatchStopRequests(); }

StopOnInterrupt::~StopOnInterrupt() { ReleaseStopRequests(); }

int StoppedExitStatus() {
  const int status = StopRequestStatus();
  return status != 0 ? status : kExitInterrupted;
}

bool IsStoppedStatus(int status) {
  return status == kExitInterrupted || status == kExitTerminated || status == kExitHangUp;
}

bool StopEvents::StopRequested() { return StopRequestStatus() != 0; }

}  // namespace kovinst
