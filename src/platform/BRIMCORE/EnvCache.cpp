#include "EnvCache.h"

#include <map>
#include <mutex>

namespace brimcore {

const char* KeepEnvValue(const char* name, const std::string& value) {
  // Leaked on purpose: a static destructor must not free texts that code
  // running during exit may still hold.
  static std::mutex* const mutex = new std::mutex;
  static std::map<std::string, std::string>* const values = new std::map<std::string, std::string>;
  std::lock_guard<std::mutex> hold(*mutex);
  std::string& kept = (*values)[name];
  // An unchanged value keeps its text, so an earlier answer stays valid too.
  if (kept != value) kept = value;
  return kept.c_str();
}

}  // namespace brimcore
