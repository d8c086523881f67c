// The replay seam of a build without the test hooks: no run is replayed.
#include "JobsReplay.h"

namespace kovtxn {

bool JobsReplaySeed(unsigned long*) { return false; }

}  // namespace kovtxn
