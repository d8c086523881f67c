// Fuzz target: the delta reader.
//
// The input's first two bytes give the length of the base that follows
// them (below 4096 bytes); the rest is the delta. Whatever the bytes, an
// apply must not crash, leak, read out of bounds or hold more than its
// limits allow; a delta it takes makes exactly the target size its header
// states, and a refusal always says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KOVDelta.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t base_length = (data[0] | (data[1] << 8)) % 4096;
  if (base_length > size - 2) base_length = size - 2;
  const std::string base(reinterpret_cast<const char*>(data + 2), base_length);
  const std::string delta(reinterpret_cast<const char*>(data + 2 + base_length),
                          size - 2 - base_length);
  kovdelta::Limits limits;
  limits.target_window = 8192;
  limits.base_window = 4096;
  std::string target, message;
  kovdelta::Result result = kovdelta::ApplyBytes(base, delta, limits, &target, &message);
  if (result != kovdelta::Result::kOk) {
    Check(!message.empty());
    return 0;
  }
  // The header's target size, little-endian at offset 24.
  std::uint64_t stated = 0;
  for (int i = 7; i >= 0; --i) stated = (stated << 8) | static_cast<unsigned char>(delta[24 + i]);
  Check(target.size() == stated);
  return 0;
}
