// The replay seam of a build with the test hooks: the seed is read from the
// environment.
#include <cstdlib>

#include "JobsReplay.h"
#include "KOVSystem.h"

namespace kovtxn {

bool JobsReplaySeed(unsigned long* seed) {
  const char* text = KOVGetEnv("KOVInsJobsSeed");
  if (!text || !*text) return false;
  char* end = nullptr;
  *seed = std::strtoul(text, &end, 10);
  return *end == '\0';
}

}  // namespace kovtxn
