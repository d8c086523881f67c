// The platform's free file slots on Windows: NTFS keeps no fixed count of
// files, so none is given.
#include <gtest/gtest.h>

#include <cstdint>

#include "KOVFileSystem.h"
#include "TempTree.h"

namespace kovtest {
namespace {

TEST(FreeFileSlotsTest, TheVolumeHasNoLimit) {
  TempTree tree;
  std::uint64_t slots = 0;
  EXPECT_EQ(0, KOVFreeFileSlots(tree.root().c_str(), &slots));
  EXPECT_EQ(KOVNoSlotLimit, slots);
}

}  // namespace
}  // namespace kovtest
