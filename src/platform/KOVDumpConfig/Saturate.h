// Giving a 64-bit amount in a narrower unsigned type: an amount beyond the
// type's range becomes its maximum. Where unsigned long has 32 bits (Windows)
// a machine with 8 GiB must show the maximum, not a wrapped-around 0.
#ifndef KOVDUMPCONFIG_SATURATE_H
#define KOVDUMPCONFIG_SATURATE_H

#include <cstdint>
#include <limits>
#include <type_traits>

template <typename Narrow>
Narrow KOVSaturate(std::uint64_t amount) {
  static_assert(std::is_unsigned<Narrow>::value, "an unsigned target type");
  const std::uint64_t most = std::numeric_limits<Narrow>::max();
  return static_cast<Narrow>(amount > most ? most : amount);
}

#endif  // KOVDUMPCONFIG_SATURATE_H
