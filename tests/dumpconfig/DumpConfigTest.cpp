// The real checker on this machine, with requirements files.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "FakeMachineProbe.h"
#include "KOVDumpConfig.h"
#include "KOVMachineProbe.h"
#include "KOVSystem.h"
#include "TempTree.h"

namespace {

// A library every machine of the platform has.
const char* SystemLibrary() { return KOVPathSeparator == '\\' ? "kernel32.dll" : "libc.so.6"; }

class DumpConfigTest : public ::testing::Test {
 protected:
  DumpConfigTest() : env_("KOVPrereqFile", tree_.Path("prereq.txt").c_str()) {}

  // Makes `records` the requirements of the next checker constructed.
  void Require(const std::string& records) {
    // Replaces the whole file, header line included, so no record of an earlier call remains.
    tree_.Write("prereq.txt", "KOVINS-PREREQ 1\n" + records);
  }

  // Runs CheckDLL on fresh records, as a caller does: n records and a null.
  std::vector<std::unique_ptr<CheckDLLStatus>> CheckAll(KOVDumpConfig& checker) {
    // The records are owned one by one on the heap, so the plain pointers in `array` stay valid
    // while this vector grows and after it is returned.
    std::vector<std::unique_ptr<CheckDLLStatus>> records;
    std::vector<CheckDLLStatus*> array;
    for (int i = 0; i < checker.GetNbDLL(); ++i) {
      records.emplace_back(new CheckDLLStatus());
      // -99 is none of the statuses expected in these tests, so a record that CheckDLL passed over
      // stands out.
      records.back()->status = -99;
      array.push_back(records.back().get());
    }
    array.push_back(nullptr);
    checker.CheckDLL(array.data());
    return records;
  }

  // The tree is declared before the variable because env_ is built from a path inside tree_, and
  // members are initialised in this order.
  kovtest::TempTree tree_;
  kovtest::ScopedEnv env_;
};

TEST_F(DumpConfigTest, MemoryOfOneBytePassesAHugeAmountFails) {
  Require("memory 1\n");
  {
    KOVDumpConfig checker;
    unsigned long available = 0, required = 0;
    // 0 means that the memory suffices, 1 that it does not. Both output arguments may be null, as
    // the last call of this block shows.
    EXPECT_EQ(0, checker.IsMemoryOK(&available, &required));
    EXPECT_GT(available, 0ul);
    EXPECT_EQ(1ul, required);
    EXPECT_EQ(0, checker.IsMemoryOK(nullptr, nullptr));
  }
  // This is 2 to the power of 64 minus 1, the largest value 64 bits can hold.
  Require("memory 18446744073709551615\n");
  KOVDumpConfig checker;
  unsigned long available = 0, required = 0;
  EXPECT_EQ(1, checker.IsMemoryOK(&available, &required));
  EXPECT_EQ(ULONG_MAX, required);  // given at its maximum where unsigned long is narrower
}

TEST_F(DumpConfigTest, MemoryIsComparedOnSixtyFourBits) {
  // 5 GiB available against 4 GiB + 1 required: wrapped to 32 bits the
  // answer would turn around.
  kovtest::FakeMachineProbe machine;
  machine.memory = 5ull << 30;
  kovtest::ScopedMachineProbe scoped(&machine);
  Require("memory 4294967297\n");
  KOVDumpConfig checker;
  unsigned long available = 0, required = 0;
  EXPECT_EQ(0, checker.IsMemoryOK(&available, &required));
  // Where unsigned long has 32 bits, both numbers are reported as the same maximum, so they could
  // not explain the answer; the comparison has to use the full values.
  if (sizeof(unsigned long) == 4) {
    EXPECT_EQ(ULONG_MAX, available);
    EXPECT_EQ(ULONG_MAX, required);
  } else {
    EXPECT_EQ(5ull << 30, available);
    EXPECT_EQ(4294967297ull, required);
  }
  // Exactly 4 GiB, one byte less than required. The same checker now answers 1, so the available
  // memory is asked for on every call and not kept from the first.
  machine.memory = 4294967296ull;
  EXPECT_EQ(1, checker.IsMemoryOK(&available, &required));
}

TEST_F(DumpConfigTest, LibraryRecordsInFileOrder) {
  const std::string system = SystemLibrary();
  // One library is listed twice with different versions, and each record gets its own result.
  // Status 2 means not found, 0 good enough and 1 too old; the version found is filled in even
  // when it is too old.
  Require("library kov-no-such-library-42.so.1 1\nlibrary " + system + " 1\nlibrary " + system +
          " 99999\n");
  KOVDumpConfig checker;
  ASSERT_EQ(3, checker.GetNbDLL());
  auto records = CheckAll(checker);

  EXPECT_EQ(2, records[0]->status);
  EXPECT_STREQ("kov-no-such-library-42.so.1", records[0]->name.ConvertToChar());
  EXPECT_STREQ("1", records[0]->requiredVersion.ConvertToChar());
  EXPECT_STREQ("", records[0]->foundVersion.ConvertToChar());

  EXPECT_EQ(0, records[1]->status) << records[1]->detail.ConvertToChar();
  EXPECT_EQ(system, records[1]->name.ConvertToChar());
  EXPECT_NE(std::string(""), records[1]->foundVersion.ConvertToChar());
  EXPECT_NE(std::string::npos, std::string(records[1]->location.ConvertToChar()).find(system))
      << records[1]->location.ConvertToChar();

  EXPECT_EQ(1, records[2]->status);
  EXPECT_STREQ(records[1]->foundVersion.ConvertToChar(), records[2]->foundVersion.ConvertToChar());
  EXPECT_STREQ("99999", records[2]->requiredVersion.ConvertToChar());
}

TEST_F(DumpConfigTest, CheckDLLStopsAtTheNullPointer) {
  Require("library a.so 1\nlibrary b.so 1\n");
  KOVDumpConfig checker;
  CheckDLLStatus first;
  // GetNbDLL would give 2 here. The loop has to end at the null instead of trusting that count, or
  // it would write past the one record.
  CheckDLLStatus* array[] = {&first, nullptr};  // one record short
  checker.CheckDLL(array);
  EXPECT_STREQ("a.so", first.name.ConvertToChar());
  checker.CheckDLL(nullptr);
}

TEST_F(DumpConfigTest, VersionsFoundAgainstVersionsRequired) {
  kovtest::FakeMachineProbe machine;
  machine.libraries = {{"a.so", "6.0.30"}, {"b.so", "1.9"}, {"c.so", ""}};
  kovtest::ScopedMachineProbe scoped(&machine);
  Require(
      "library a.so 6.0.28\nlibrary a.so 6.0.30\nlibrary b.so 1.10\nlibrary c.so 1\n"
      "library c.so 0\n");
  KOVDumpConfig checker;
  auto records = CheckAll(checker);
  // Versions are compared part by part as numbers: 1.9 is below 1.10 because 9 is less than 10,
  // though as text it would sort after it. An equal version passes. A library found without a
  // version fails against 1 but meets a requirement of 0.
  int expected[] = {0, 0, 1, 1, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(expected[i], records[i]->status) << i << " " << records[i]->name.ConvertToChar()
                                               << " " << records[i]->detail.ConvertToChar();
  }
}

TEST_F(DumpConfigTest, NetworkStatusAndText) {
  kovtest::FakeMachineProbe machine;
  kovtest::ScopedMachineProbe scoped(&machine);
  Require("");
  KOVDumpConfig checker;
  // Positive and negative statuses, and the adapter text, must come through the checker exactly as
  // the probe gave them.
  for (int status : {1, -1, -2, -3, 12}) {
    machine.network = status;
    int got = 0;
    KOVUnicodeString text;
    checker.CheckNetworkAdapter(got, text);
    EXPECT_EQ(status, got);
    EXPECT_STREQ("fake adapter", text.ConvertToChar());
  }
}

TEST_F(DumpConfigTest, TheRealProbeAnswers) {
  KOVMachineProbe* probe = KOVMachineProbe::Default();
  EXPECT_GT(probe->AvailableMemory(), 0u);
  EXPECT_NE(0, KOVCompareVersions(probe->OsVersion().c_str(), "0"));
  EXPECT_FALSE(probe->Architecture().empty());
  std::string text;
  int status = probe->NetworkAdapterStatus(&text);
  EXPECT_TRUE(status == 1 || status == -1 || status == -2 || status == -3 || status > 0) << status;
  EXPECT_FALSE(text.empty());
  // A folder or a path is never searched for.
  std::string version, location;
  EXPECT_FALSE(probe->FindLibrary("..", &version, &location));
  // The bare name of this library is found in LibraryRecordsInFileOrder, so here it is the folder
  // in front that makes the probe refuse.
  EXPECT_FALSE(probe->FindLibrary(std::string("sub") + KOVPathSeparator + SystemLibrary(), &version,
                                  &location));
}

}  // namespace
