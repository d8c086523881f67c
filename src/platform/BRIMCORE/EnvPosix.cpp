/*
 * Reads and changes the process environment under one mutex, and hands out values from
 * KeepEnvValue's store instead of getenv's own pointer.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "EnvCache.h"
#include "KOVSystem.h"

namespace {

// getenv and setenv share the C library's environment without a lock.
std::mutex g_environment;

}  // namespace

const char* KOVGetEnv(const char* name) {
  if (!name || !*name) return nullptr;
  std::string value;
  {
    std::lock_guard<std::mutex> hold(g_environment);
    const char* found = std::getenv(name);
    if (!found) return nullptr;
    // Copied while the lock is held, because a later setenv or unsetenv may invalidate the text
    // `found` points to.
    value = found;
  }
  return brimcore::KeepEnvValue(name, value);
}

int KOVSetEnv(const char* name, const char* value) {
  if (!name || !*name || std::strchr(name, '=')) return EINVAL;
  std::lock_guard<std::mutex> hold(g_environment);
  // A null value removes the variable, while "" sets it to an empty text.
  int result = value ? ::setenv(name, value, 1) : ::unsetenv(name);
  return result == 0 ? 0 : errno;
}
