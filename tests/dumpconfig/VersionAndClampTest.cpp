// Version comparison, the clamp of memory amounts, and the network-adapter rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AdapterJudge.h"
#include "KOVDumpConfig.h"
#include "Saturate.h"

namespace {

// Parts compare as numbers, so 1.10 is above 1.9, and missing parts count as 0, so 2 equals 2.0.0.
// Text from the first dash on does not count. The 23-digit parts exceed 64 bits and must still
// differ by their last digit. Null, empty and "abc" rank as 0.
TEST(CompareVersions, AsDottedNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"1.10", "1.9", 1},
      {"1.9", "1.10", -1},
      {"2", "2.0.0", 0},
      {"2.0.1", "2", 1},
      {"6.0.30", "6.0.28", 1},
      {"5.10", "5.10.0", 0},
      {"007.1", "7.01", 0},
      {"6.1.0-18-amd64", "6.1", 0},
      {"6.18.44-fc-v5701", "5.10", 1},
      {"4.19.0", "5.10", -1},
      {"10.0.19045", "10.0", 1},
      {"99999999999999999999999.1", "99999999999999999999998.9", 1},
      {"1.", "1.0", 0},
      {"", "0", 0},
      {"", "1", -1},
      {"abc", "0.0", 0},
      {nullptr, "1", -1},
  };
  for (const Case& c : cases) {
    const char* a = c.a ? c.a : "(null)";
    EXPECT_EQ(c.expected, KOVCompareVersions(c.a, c.b)) << a << " vs " << c.b;
    // Swapping the operands must negate the result, which covers each pair in both directions,
    // including null as the second operand.
    EXPECT_EQ(-c.expected, KOVCompareVersions(c.b, c.a)) << c.b << " vs " << a;
  }
}

TEST(Saturate, AnAmountBeyondTheRangeIsItsMaximumNeverWrapped) {
  struct Case {
    std::uint64_t amount;
    std::uint32_t expected;
  } cases[] = {
      {0, 0},
      {1073741824, 1073741824},
      {4294967295u, 4294967295u},
      {4294967296ull, 4294967295u},  // 4 GiB would wrap to 0
      {8ull << 30, 4294967295u},     // 8 GiB would wrap to 0 too
      {UINT64_MAX, 4294967295u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, KOVSaturate<std::uint32_t>(c.amount)) << c.amount;
    // At equal width there is nothing to clamp, so even UINT64_MAX comes back unchanged.
    EXPECT_EQ(c.amount, KOVSaturate<std::uint64_t>(c.amount)) << c.amount;
  }
}

// Each adapter gives its name, whether it is up and whether it has an address. Both must hold for
// the same adapter: in the -3 case eth0 is up without an address and wlan0 has one but is down,
// and only eth0 is named.
TEST(JudgeAdapters, StatusFromWhatWasFound) {
  struct Case {
    std::vector<KOVAdapterState> adapters;
    int status;
    const char* text;
  } cases[] = {
      {{}, -1, "no network adapter"},
      {{{"eth0", false, true}, {"wlan0", false, false}}, -2, "no network adapter up: eth0, wlan0"},
      {{{"eth0", true, false}, {"wlan0", false, true}},
       -3,
       "no address on the network adapters up: eth0"},
      {{{"eth0", true, false}, {"eth1", true, true}}, 1, "eth1"},
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(c.status, KOVJudgeAdapters(c.adapters, &text)) << c.text;
    EXPECT_EQ(c.text, text);
  }
  EXPECT_EQ(-1, KOVJudgeAdapters({}, nullptr));
}

}  // namespace
