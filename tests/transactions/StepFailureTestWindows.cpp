// File steps that fail for real: a file held open by another handle that
// shares nothing, so that neither DeleteFileW nor MoveFileExW can touch it
// (a sharing violation, where even moving it aside fails). Each transaction
// answers -13, names the file and the system's reason, keeps what a rerun
// needs; once the handle is closed a rerun ends with the tree and result of
// one uninterrupted run.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TxnFixture.h"

namespace kovtest {
namespace {

using StepFailureTest = TxnTest;

// `path` as a UTF-16 string (the tests' paths are ASCII).
std::wstring Wide(const std::string& path) { return std::wstring(path.begin(), path.end()); }

int RemoveHotfix(KOVInsData& data) {
  char* name = nullptr;
  data.GetHFXLevel(name);
  return data.RemoveHFX();
}

TEST_F(StepFailureTest, AFileHeldOpenWithoutSharingIsAFailedStepAndARerunFinishes) {
  struct Case {
    const char* what;
    std::function<int(KOVInsData&)> run;
    std::string file;               // held open
    std::vector<std::string> kept;  // what the failed run must keep
  } cases[] = {
      {"Rollback(10)",
       [](KOVInsData& d) { return d.Rollback(10); },
       Main("code/bin/design.dll"),
       {Main("code/bin/design.dll.beforeSPK"), Main("control/DesignCore.SP3"),
        Main("control/SPK.list"), Main("LevelSPK.txt.beforeSPK")}},
      {"RemoveHFX",
       RemoveHotfix,
       Main("code/bin/hotfix.dll"),
       {Main("code/bin/hotfix.dll.beforeSPK"), Main("control/HF3_7"), Main("LevelHFX.txt")}},
      {"Commit(10)",
       [](KOVInsData& d) { return d.Commit(10); },
       Main("code/bin/design.dll.beforeSPK"),
       {Main("control/SPK.list"), Main("LevelSPK.txt.beforeSPK")}},
  };
  for (const Case& c : cases) {
    const Outcome plain = RunOnFreshTree(nullptr, c.run);
    TempTree fresh;
    InstallTreeBuilder build(fresh);
    build.Standard();
    const std::vector<std::string> start = fresh.Snapshot();
    const std::string content = fresh.Read(c.file);
    HANDLE held = CreateFileW(Wide(fresh.Path(c.file)).c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held) << c.what;
    KOVInsData data;
    ASSERT_EQ(0, build.Init(data)) << c.what;
    data.InitDataMsg();
    const int code = c.run(data);
    char* text = nullptr;
    data.GetDataMsg(text);
    const std::string messages = text ? text : "";
    delete[] text;
    CloseHandle(held);

    EXPECT_EQ(-13, code) << c.what;
    // A sharing violation is the system's EBUSY.
    const std::string file = fresh.Path(c.file);
    const std::string name = file.substr(file.rfind('\\') + 1);
    EXPECT_NE(std::string::npos,
              messages.find("\\" + name + " could not be changed: " + std::strerror(EBUSY)))
        << c.what << ": " << messages;
    EXPECT_EQ(content, fresh.Read(c.file)) << c.what;
    for (const std::string& kept : c.kept) {
      EXPECT_TRUE(fresh.Exists(kept)) << c.what << ": " << kept;
    }

    KOVInsData again;
    ASSERT_EQ(0, build.Init(again)) << c.what;
    again.InitDataMsg();
    EXPECT_EQ(plain.code, c.run(again)) << c.what;
    EXPECT_EQ(plain.changes, Changes(start, fresh.Snapshot())) << c.what;
  }
}

// A file that another program holds open sharing everything (a scanner, an
// indexer): its deletion is accepted but waits for that handle, and the name
// stays. That is a failed step with its reason, never a deletion done: the
// commit answers -13 and keeps the service-pack list and the record. Once
// the handle is closed the name goes, and the rerun finishes. (A rollback
// moves a file it cannot delete to its .Temp name, which a pending deletion
// does not stop under Wine: that is a step done.)
TEST_F(StepFailureTest, ADeletionLeftPendingByAnotherHolderIsAFailedStep) {
  struct Case {
    const char* what;
    std::function<int(KOVInsData&)> run;
    std::string file;               // held open, its deletion pending
    std::vector<std::string> kept;  // what the failed run must keep
  } cases[] = {
      {"a backup",
       [](KOVInsData& d) { return d.Commit(10); },
       Main("code/bin/design.dll.beforeSPK"),
       {Main("control/SPK.list"), Main("control/.kovtxn"), Main("LevelSPK.txt.beforeSPK")}},
      {"the service-pack list, deleted last",
       [](KOVInsData& d) { return d.Commit(10); },
       Main("control/SPK.list"),
       {Main("control/.kovtxn")}},
  };
  for (const Case& c : cases) {
    const Outcome plain = RunOnFreshTree(nullptr, c.run);
    TempTree fresh;
    InstallTreeBuilder build(fresh);
    build.Standard();
    const std::vector<std::string> start = fresh.Snapshot();
    HANDLE held = CreateFileW(Wide(fresh.Path(c.file)).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held) << c.what;
    KOVInsData data;
    ASSERT_EQ(0, build.Init(data)) << c.what;
    data.InitDataMsg();
    const int code = c.run(data);
    char* text = nullptr;
    data.GetDataMsg(text);
    const std::string messages = text ? text : "";
    delete[] text;
    // The name is still there while the other handle is open.
    const bool stillThere = fresh.Exists(c.file);
    CloseHandle(held);

    EXPECT_TRUE(stillThere) << c.what;
    EXPECT_EQ(-13, code) << c.what << ": " << messages;
    const std::string file = fresh.Path(c.file);
    const std::string name = file.substr(file.rfind('\\') + 1);
    EXPECT_NE(std::string::npos,
              messages.find("\\" + name +
                            " could not be changed: still present: another program holds it open"))
        << c.what << ": " << messages;
    for (const std::string& kept : c.kept) {
      EXPECT_TRUE(fresh.Exists(kept)) << c.what << ": " << kept;
    }

    KOVInsData again;
    ASSERT_EQ(0, build.Init(again)) << c.what;
    again.InitDataMsg();
    EXPECT_EQ(plain.code, c.run(again)) << c.what;
    EXPECT_EQ(plain.changes, Changes(start, fresh.Snapshot())) << c.what;
  }
}

}  // namespace
}  // namespace kovtest
