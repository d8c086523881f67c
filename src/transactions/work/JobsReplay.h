// The replay of a run with several jobs: a seam for the tests alone. In a
// build with the test hooks (the CMake option KOV_TEST_HOOKS, on wherever
// the tests are built), a number in the environment variable KOVInsJobsSeed
// makes the workers take turns in an order drawn from it, so that each run
// with the same number makes the same calls in the same order. A build
// without them (the package presets) reads no variable for it: the workers
// always run freely.
#ifndef KOV_TRANSACTIONS_JOBSREPLAY_H
#define KOV_TRANSACTIONS_JOBSREPLAY_H

namespace kovtxn {

// True, with the number in `seed`, when the run is to be replayed.
bool JobsReplaySeed(unsigned long* seed);

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_JOBSREPLAY_H
