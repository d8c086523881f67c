// Who answers for the free file slots: the file system that counts them,
// through the wrappers and the dry run's overlay above it; nobody for a file
// system in memory alone.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include "FaultFileSystem.h"
#include "KOVFileSystem.h"
#include "KOVOverlayFileSystem.h"
#include "MemoryTree.h"
#include "ScopedFileSystem.h"

namespace kovtest {
namespace {

TEST(FreeFileSlotsTest, TheCountingFileSystemAnswersThroughWhatLiesAboveIt) {
  MemoryTree memory;
  memory.SetFreeFileSlots(7);
  FaultFileSystem wrapper(&memory);
  KOVOverlayFileSystem overlay(&memory);
  KOVOverlayFileSystem overWrapper(&wrapper);
  KOVOverlayFileSystem alone(nullptr);
  struct Case {
    const char* name;
    KOVFileSystem* current;
    int error;
    std::uint64_t slots;
  } cases[] = {
      {"the counting file system", &memory, 0, 7},
      {"a wrapper over it", &wrapper, 0, 7},
      {"a dry run's overlay over it", &overlay, 0, 7},
      {"an overlay over a wrapper over it", &overWrapper, 0, 7},
      {"an overlay over nothing", &alone, ENOSYS, 99},
  };
  for (const Case& c : cases) {
    ScopedFileSystem scoped(c.current);
    std::uint64_t slots = 99;
    EXPECT_EQ(c.error, KOVFreeFileSlots("/any", &slots)) << c.name;
    EXPECT_EQ(c.slots, slots) << c.name;
  }
}

}  // namespace
}  // namespace kovtest
