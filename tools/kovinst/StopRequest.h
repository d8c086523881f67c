// Ctrl-C during a transaction: the first one asks the library to stop at its
// next safe point (the run then ends as a crash would, and the same command
// finishes it); the second one ends the program at once.
#ifndef KOVINST_STOPREQUEST_H
#define KOVINST_STOPREQUEST_H

#include "KOVInsData.h"

namespace kovinst {

// Catches Ctrl-C while it lives, with no stop asked for at its start; the
// handler before it is put back when it goes.
class StopOnInterrupt {
 public:
  StopOnInterrupt();
  ~StopOnInterrupt();
  StopOnInterrupt(const StopOnInterrupt&) = delete;
  StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

 private:
  void (*previous_)(int);
};

// The library's events of a transaction: told nothing, asked whether a stop
// was asked for.
class StopEvents : public KOVInsTxnEvents {
 public:
  void OnTxnEvent(int, const char*, int) override {}
  bool StopRequested() override;
};

}  // namespace kovinst

#endif  // KOVINST_STOPREQUEST_H
