// Keeps the last value handed out for each environment variable, so that the
// text KOVGetEnv returns stays valid until the same variable is asked for
// again, whatever sets or unsets it in between.
#ifndef BRIMCORE_ENVCACHE_H
#define BRIMCORE_ENVCACHE_H

#include <string>

namespace brimcore {

// Stores a copy of `value` as the current answer for `name` and returns the
// copy, owned by the cache. Safe to call from several threads.
const char* KeepEnvValue(const char* name, const std::string& value);

}  // namespace brimcore

#endif  // BRIMCORE_ENVCACHE_H
