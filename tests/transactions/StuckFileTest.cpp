// A listed file that cannot be deleted: the main installation and the hot
// fix move it to its .Temp name and put the backup in its place, after
// deleting an older .Temp; the SDK leaves both as they are. A folder where a
// listed file belongs is never moved: its entry is left alone.
#include <cstdio>
#include <string>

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

class Recorder : public KOVInsProgress {
 public:
  void OnProgress(const char* operation, long long done, long long total) override {
    calls.push_back(std::string(operation) + " " + std::to_string(done) + "/" +
                    std::to_string(total));
  }
  std::vector<std::string> calls;
};

TEST_F(StuckFileTest, ProgressIsReportedNowAndThenAndAtTheEnd) {
  builder.Standard();
  std::string list;
  for (int i = 0; i < 9000; ++i) list += ".\\win\\gone\\f" + std::to_string(i) + " 1\n";
  builder.Write(Main("control/Drafting.SP3"), list);
  Start();
  Recorder recorder;
  data.SetProgress(&recorder);
  ASSERT_EQ(0, data.Commit(10));
  EXPECT_EQ((std::vector<std::string>{"commit 4096/0", "commit 8192/0", "commit 9004/9004"}),
            recorder.calls);
  data.SetProgress(nullptr);
}

}  // namespace
}  // namespace kovtest
