// Faults around the records of installed files: a failed call while they are
// written, a record that a rollback cannot delete, a file the check cannot
// read. None passes as success, none loses a record that a rerun needs.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "FaultFileSystem.h"
#include "KOVInsData.h"
#include "PayloadInstaller.h"
#include "RecordStore.h"
#include "ScopedFileSystem.h"
#include "TempTree.h"

namespace kovtest {
namespace {

// Each test here makes file system calls fail through a FaultFileSystem that a ScopedFileSystem
// puts in place for one block. The first two tests do a counting run to learn which calls are
// made, then fail chosen calls on an identical new tree, and run again without faults to show that
// the work can be finished. The last one denies reading a single file and looks for it in the
// messages. The counting only carries over because both runs start from the same state.
KOVInsPayload TwoPackages() {
  KOVInsPayload payload;
  payload.install_folder = "win";
  payload.level = 4;
  payload.name = "SP4";
  const std::string hash(64, 'b');
  payload.packages = {{"A.SP4", "A", {}, {{"win/a", 1, hash, false}}},
                      {"B.SP4", "B", {}, {{"win/b", 2, hash, true}}}};
  return payload;
}

// A clean run gives the number of changing calls and the expected tree. Then every k from 1 to
// that number gets its own tree in which call k fails with EIO, so no step of the writing is left
// out.
TEST(RecordFaults, AFailedCallWhileWritingIsReportedAndARerunWritesTheSameRecords) {
  TempTree clean;
  clean.MakeFolder("win/control");
  FaultFileSystem counting;
  {
    ScopedFileSystem use(&counting);
    ASSERT_EQ(kovverify::WriteFileRecords(clean.Path("win").c_str(), TwoPackages()), 0);
  }
  const int calls = counting.changes();
  // With a count of 0 the loop below would not run at all and the test would pass without testing
  // anything.
  ASSERT_GT(calls, 5);
  const std::vector<std::string> written = clean.Snapshot();
  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(calls));
    TempTree tree;
    tree.MakeFolder("win/control");
    FaultFileSystem faults;
    faults.FailNth(k, EIO);
    {
      ScopedFileSystem use(&faults);
      EXPECT_NE(kovverify::WriteFileRecords(tree.Path("win").c_str(), TwoPackages()), 0);
    }
    // The fault file system went out of use with the block above, so this rerun meets only what
    // the failed run left behind.
    EXPECT_EQ(kovverify::WriteFileRecords(tree.Path("win").c_str(), TwoPackages()), 0);
    EXPECT_EQ(tree.Snapshot(), written);  // no temporary file left, the records whole
  }
}

// A pending service pack over a committed one, as the file check's tests
// install it.
void Install(PayloadInstaller& installer) {
  installer.Ga({"DesignCore"});
  installer.ServicePack(1, "SP1", {{"DesignCore.SP1", "DesignCore", {{"win/bin/a.dll", "a 1"}}}},
                        false);
  installer.ServicePack(2, "SP2", {{"DesignCore.SP2", "DesignCore", {{"win/bin/a.dll", "a 2"}}}},
                        true);
}

int Rollback(const PayloadInstaller& installer) {
  // Every call makes its own KOVInsData, so a rerun starts from what is on disk and not from the
  // memory of the failed attempt. Init is checked with EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  ScopedEnv path("KOVInstallPath", installer.installPath().c_str());
  KOVInsData data;
  EXPECT_EQ(data.Init(nullptr), 0);
  return data.Rollback(10);
}

TEST(RecordFaults, ARecordARollbackCannotDeleteIsAFailedStepAndARerunFinishes) {
  // Which changing call deletes the record, in a clean rollback.
  int index = 0;
  {
    TempTree tree;
    PayloadInstaller installer(tree);
    Install(installer);
    FaultFileSystem counting;
    {
      ScopedFileSystem use(&counting);
      ASSERT_EQ(Rollback(installer), 0);
    }
    const std::vector<std::string> log = counting.Log();
    // Stops at the first match. Log positions start at 0 and call numbers at 1, so entry 0 becomes
    // call 1, and an index of 0 is free to mean that no such call was found.
    for (std::size_t i = 0; i < log.size() && index == 0; ++i) {
      if (log[i].rfind("remove ", 0) == 0 && log[i].find(".kovhash") != std::string::npos) {
        index = static_cast<int>(i) + 1;
      }
    }
    ASSERT_NE(index, 0);
  }
  TempTree tree;
  PayloadInstaller installer(tree);
  Install(installer);
  const std::string record = installer.install() + "/control/.kovhash/DesignCore.SP2";
  FaultFileSystem faults;
  // The index was measured on another tree. It points at the same call here because both trees
  // come from Install and the rollback takes the same steps.
  faults.FailPersistently(index, EACCES);
  {
    ScopedFileSystem use(&faults);
    EXPECT_EQ(Rollback(installer), -13);
  }
  // The record must outlive the failed deletion. The rerun then removes it and leaves the record
  // of SP1, the level rolled back to.
  EXPECT_TRUE(tree.Exists(record));
  EXPECT_EQ(Rollback(installer), 0);
  EXPECT_FALSE(tree.Exists(record));
  EXPECT_TRUE(tree.Exists(installer.install() + "/control/.kovhash/DesignCore.SP1"));
}

TEST(RecordFaults, AFileThatCannotBeReadIsAFinding) {
  TempTree tree;
  PayloadInstaller installer(tree);
  Install(installer);
  FaultFileSystem faults;
  faults.DenyRead(tree.Path(installer.Below("win/bin/a.dll")));
  ScopedFileSystem use(&faults);
  ScopedEnv path("KOVInstallPath", installer.installPath().c_str());
  KOVInsData data;
  ASSERT_EQ(data.Init(nullptr), 0);
  // Message collection starts before the check, so that GetDataMsg has the finding to hand out.
  data.InitDataMsg();
  EXPECT_EQ(data.CheckFiles(10), 2);
  char* text = nullptr;
  data.GetDataMsg(text);
  // The array belongs to the caller. It is owned before the ASSERT below, which would otherwise
  // return without freeing it.
  std::unique_ptr<char[]> owned(text);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::string(text).find("File win/bin/a.dll cannot be read: "), std::string::npos)
      << text;
}

}  // namespace
}  // namespace kovtest
