// A stop asked for during a transaction (Ctrl-C, SIGTERM, SIGHUP, or their
// Windows console events): the first one asks the library to stop at its
// next safe point (the run then ends as a crash would, and the same command
// finishes it); a second one ends the program at once.
#ifndef KOVINST_STOPREQUEST_H
#define KOVINST_STOPREQUEST_H

#include "KOVInsData.h"

namespace kovinst {

// Catches the stop requests while it lives (Terminal.h), with no stop asked
// for at its start; what was there before is put back when it goes.
class StopOnInterrupt {
 public:
  StopOnInterrupt();
  ~StopOnInterrupt();
  StopOnInterrupt(const StopOnInterrupt&) = delete;
  StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;
};

// The exit status of a run the library stopped on request: the shell's
// status of the signal that asked for it (130 for SIGINT, 143 for SIGTERM,
// 129 for SIGHUP); 130 when none was caught (a stop asked otherwise).
int StoppedExitStatus();

// Whether `status` is one that StoppedExitStatus answers.
bool IsStoppedStatus(int status);

// The library's events of a transaction: told nothing, asked whether a stop
// was asked for.
class StopEvents : public KOVInsTxnEvents {
 public:
  void OnTxnEvent(int, const char*, int) override {}
  bool StopRequested() override;
};

}  // namespace kovinst

#endif  // KOVINST_STOPREQUEST_H
