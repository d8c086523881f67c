// What an install asks of the file system before its first change: free
// bytes and free file slots (inodes) for every name it creates. The count is
// that of the names an install actually leaves, and the boundaries hold:
// exactly enough installs, one short is refused with nothing changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "InstallFixture.h"
#include "KOVFileSystem.h"
#include "MemoryTree.h"
#include "ScopedFileSystem.h"

namespace kovtest {
namespace {

// The free file slots an install keeps beside the ones it counts (the
// lock, the record, temporaries, other users of the file system).
constexpr std::uint64_t kMarginSlots = 1024;

// The files and folders below `folder` on disk.
std::uint64_t Names(const std::string& folder) {
  std::uint64_t names = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    (void)entry;
    ++names;
  }
  return names;
}

// The number after `before` in `text` ("... : 1234 bytes needed"), or 0.
std::uint64_t NumberBefore(const std::string& text, const std::string& before) {
  const std::size_t at = text.find(before);
  if (at == std::string::npos) return 0;
  const std::size_t start = text.rfind(' ', at - 1) + 1;
  return std::stoull(text.substr(start, at - start));
}

// The platform's file system with a count of free file slots of its own.
class FixedSlots : public KOVFileSystemWrapper, public KOVFileSlotCounter {
 public:
  explicit FixedSlots(std::uint64_t slots)
      : KOVFileSystemWrapper(KOVFileSystem::Default()), slots_(slots) {}
  int FreeFileSlots(const char*, std::uint64_t* slots) override {
    *slots = slots_;
    return 0;
  }

 private:
  std::uint64_t slots_;
};

// The slots asked for are the names the install leaves in the installation
// (the delivered files, the folders made, the control lists, .toc files,
// the records of the delivered files and their folder, SPK.list, the level
// file), plus the margin: with an SDK log too, and for a hot fix.
TEST_F(InstallTest, TheFileSlotsCountedAreTheNamesTheInstallCreates) {
  struct Case {
    const char* name;
    bool hotfix;
    bool sdkLog;
  } cases[] = {{"service pack", false, false},
               {"service pack, with an SDK log", false, true},
               {"hot fix", true, false}};
  for (const Case& c : cases) {
    Clear();
    Make(Seed() + 7, c.hotfix);
    if (c.sdkLog) {
      tree.Write("P/win/InstallZEB2_SPK.log", "GA\n");
      tree.Write("P/win/control/.kovhash/Old.SP1", "");  // the records' folder is there
    }
    const std::uint64_t before = Names(tree.Path("P"));
    std::uint64_t asked = 0;
    {
      FixedSlots none(0);
      ScopedFileSystem scoped(&none);
      ASSERT_EQ(c.hotfix ? -39 : -29, Install(1, c.hotfix)) << c.name << ": " << messages;
      asked = NumberBefore(messages, " files and folders needed");
    }
    ASSERT_GT(asked, kMarginSlots) << c.name << ": " << messages;
    ASSERT_EQ(1, Install(1, c.hotfix)) << c.name << ": " << messages;
    EXPECT_EQ(Names(tree.Path("P")) - before, asked - kMarginSlots) << c.name;
  }
}

// Free bytes and free slots at the boundary: exactly what is asked for
// installs; one short is refused, the tree as it was.
TEST_F(InstallTest, ExactlyEnoughSpaceInstallsAndOneShortIsRefused) {
  for (const bool hotfix : {false, true}) {
    Clear();
    Make(Seed() + 8, hotfix);
    const MemoryTree start = MemoryTree::FromDisk(tree.root());
    const std::vector<std::string> before = start.Snapshot(tree.root());
    const int refused = hotfix ? -39 : -29;
    std::uint64_t bytes = 0, slots = 0;
    {
      MemoryTree memory = start;
      memory.SetFreeSpace(0);
      ScopedFileSystem scoped(&memory);
      ASSERT_EQ(refused, Install(1, hotfix)) << messages;
      bytes = NumberBefore(messages, " bytes needed");
    }
    {
      MemoryTree memory = start;
      memory.SetFreeFileSlots(0);
      ScopedFileSystem scoped(&memory);
      ASSERT_EQ(refused, Install(1, hotfix)) << messages;
      slots = NumberBefore(messages, " files and folders needed");
    }
    ASSERT_GT(bytes, 0u);
    ASSERT_GT(slots, 0u);
    struct Case {
      const char* name;
      std::uint64_t bytes, slots;
      int code;
    } cases[] = {
        {"exactly enough bytes and slots", bytes, slots, 1},
        {"one byte short", bytes - 1, slots, refused},
        {"one slot short", bytes, slots - 1, refused},
    };
    for (const Case& c : cases) {
      const std::string label = std::string(hotfix ? "hot fix, " : "service pack, ") + c.name;
      MemoryTree memory = start;
      memory.SetFreeSpace(c.bytes);
      memory.SetFreeFileSlots(c.slots);
      {
        ScopedFileSystem scoped(&memory);
        EXPECT_EQ(c.code, Install(1, hotfix)) << label << ": " << messages;
      }
      if (c.code != 1) {
        EXPECT_EQ("", Diff(before, memory.Snapshot(tree.root()))) << label;
      }
    }
  }
}

}  // namespace
}  // namespace kovtest
