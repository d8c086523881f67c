// A listed file that cannot be deleted: the main installation and the hot
// fix move it to its .Temp name and put the backup in its place, after
// deleting an older .Temp; the SDK leaves both as they are. A folder where a
// listed file belongs is never moved: its entry is left alone.
#include <cstdio>
#include <string>

#include "ProgressRecorder.h"
#include "TxnFixture.h"

namespace kovtest {
namespace {

using StuckFileTest = TxnTest;

TEST_F(StuckFileTest, AListedFolderIsLeftAloneInTheMainInstallation) {
  struct Case {
    const char* what;
    int operation;  // 0 Rollback(10), 1 RemoveHFX
    const char* list;
  } cases[] = {{"rollback", 0, "control/Drafting.SP3"}, {"hot fix", 1, "control/HF3_7"}};
  for (const Case& c : cases) {
    Outcome run = RunOnFreshTree(
        [&c](const InstallTreeBuilder& b) {
          b.Write(Main(c.list), ".\\win\\code\\plugins 3\n");
          b.Write(Main("code/plugins/inner.txt"), "inner");
          b.Write(Main("code/plugins.beforeSPK"), "plugins before");
          b.Write(Main("code/plugins.Temp"), "older displaced");
        },
        [&c](KOVInsData& d) {
          char* name = nullptr;
          d.GetHFXLevel(name);
          return c.operation == 0 ? d.Rollback(10) : d.RemoveHFX();
        });
    EXPECT_EQ(0, run.code) << c.what;
    EXPECT_EQ(0u, run.changes.count(Main("code/plugins/inner.txt"))) << c.what;
    EXPECT_EQ(0u, run.changes.count(Main("code/plugins.beforeSPK"))) << c.what;
    EXPECT_EQ(0u, run.changes.count(Main("code/plugins.Temp"))) << c.what;
    EXPECT_NE(std::string::npos, run.text.find("it is a folder")) << c.what << run.text;
  }
}

TEST_F(StuckFileTest, TheSdkLeavesAListedFolderAndItsBackup) {
  builder.Standard();
  builder.Write(Sdk("control/SdkCore.ZSP1"), ".\\code\\plugins 3\n.\\code\\sdk.lib\n");
  builder.Write(Sdk("code/plugins/inner.txt"), "inner");
  builder.Write(Sdk("code/plugins.beforeSPK"), "plugins before");
  Start();
  EXPECT_EQ(0, data.Rollback(20));
  EXPECT_EQ("inner", tree.Read(Sdk("code/plugins/inner.txt")));
  EXPECT_EQ("plugins before", tree.Read(Sdk("code/plugins.beforeSPK")));
  EXPECT_FALSE(tree.Exists(Sdk("code/plugins.Temp")));
  // The rollback went on.
  EXPECT_EQ("lib ZGA", tree.Read(Sdk("code/sdk.lib")));
}

// A listed file that is missing gets its backup back, in the main
// installation and in the SDK alike, and an older displaced file of its name
// stays: nothing is moved aside to make room for.
TEST_F(StuckFileTest, AMissingFileGetsItsBackupBack) {
  builder.Standard();
  std::remove(P(Main("code/bin/draft.dll")).c_str());
  builder.Write(Main("code/bin/draft.dll.Temp"), "draft older");
  Start();
  EXPECT_EQ(0, data.Rollback(10));
  EXPECT_EQ("draft SP2", tree.Read(Main("code/bin/draft.dll")));
  EXPECT_FALSE(tree.Exists(Main("code/bin/draft.dll.beforeSPK")));
  EXPECT_EQ("draft older", tree.Read(Main("code/bin/draft.dll.Temp")));
}

TEST_F(StuckFileTest, AMissingSdkFileGetsItsBackupBack) {
  builder.Standard();
  builder.Write(Sdk("control/SdkCore.ZSP1"), ".\\code\\sdk.lib\n");
  builder.Write(Sdk("code/sdk.lib.beforeSPK"), "lib before");
  std::remove(P(Sdk("code/sdk.lib")).c_str());
  Start();
  EXPECT_EQ(0, data.Rollback(20));
  EXPECT_EQ("lib before", tree.Read(Sdk("code/sdk.lib")));
  EXPECT_FALSE(tree.Exists(Sdk("code/sdk.lib.beforeSPK")));
}

// Each list gets 9000 more entries, two numeric words after each, and an
// entry too long to be read whole, which the check pass and a commit handle
// (with a warning) and a rollback's record leaves out.
TEST_F(StuckFileTest, ProgressHasItsTotalFromTheStartAndTheCheckPassComesFirst) {
  struct Case {
    const char* operation;
    std::string list;
    const char* lead;      // of the added entries
    long long checkTotal;  // 0: no check pass
    long long total;
    int (*run)(KOVInsData&);
  } cases[] = {
      {"commit", Main("control/Drafting.SP3"), ".\\win\\gone\\f", 0, 4 + 2 + 9001,
       [](KOVInsData& d) { return d.Commit(10); }},
      {"rollback", Main("control/Drafting.SP3"), ".\\win\\gone\\f", 4 + 2 + 9001, 4 + 2 + 9000,
       [](KOVInsData& d) { return d.Rollback(10); }},
      {"rollback", Sdk("control/SdkCore.ZSP1"), ".\\code\\gone\\f", 3 + 9001, 3 + 9000,
       [](KOVInsData& d) { return d.Rollback(20); }},
      {"removehfx", Main("control/HF3_7"), ".\\win\\gone\\f", 3 + 9001, 3 + 9000,
       [](KOVInsData& d) {
         char* name = nullptr;
         d.GetHFXLevel(name);
         return d.RemoveHFX();
       }},
  };
  for (const Case& c : cases) {
    TempTree fresh;
    InstallTreeBuilder b(fresh);
    b.Standard();
    std::string list = fresh.Read(c.list);
    for (int i = 0; i < 9000; ++i) list += c.lead + std::to_string(i) + " 1 2\n";
    list += std::string(1500, 'x') + "\n";
    b.Write(c.list, list);
    KOVInsData d;
    ASSERT_EQ(0, b.Init(d));
    ProgressRecorder recorder;
    d.SetProgress(&recorder);
    const int code = c.run(d);
    d.SetProgress(nullptr);
    EXPECT_LE(0, code) << c.list;
    ExpectPasses(recorder.calls, c.operation, c.checkTotal, c.total, c.list);
  }
}

}  // namespace
}  // namespace kovtest
