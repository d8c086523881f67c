// A listed file that cannot be deleted (here a folder in its place): the main
// installation and the hot fix move it to its .Temp name and put the backup in
// its place, after deleting an older .Temp; the SDK leaves both as they are,
// and that is a step that failed.
#include <cstdio>
#include <string>

#include "TxnFixture.h"

namespace kovtest {
namespace {

using StuckFileTest = TxnTest;

TEST_F(StuckFileTest, AListedFolderIsDisplacedInTheMainInstallation) {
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
    EXPECT_EQ("plugins before", run.changes[Main("code/plugins")]) << c.what;
    EXPECT_EQ(kGone, run.changes[Main("code/plugins/inner.txt")]) << c.what;
    EXPECT_EQ("inner", run.changes[Main("code/plugins.Temp/inner.txt")]) << c.what;
    EXPECT_EQ(kGone, run.changes[Main("code/plugins.Temp")]) << c.what;
    EXPECT_EQ(kGone, run.changes[Main("code/plugins.beforeSPK")]) << c.what;
  }
}

TEST_F(StuckFileTest, TheSdkLeavesAListedFolderAndItsBackup) {
  builder.Standard();
  builder.Write(Sdk("control/SdkCore.ZSP1"), ".\\code\\plugins 3\n.\\code\\sdk.lib\n");
  builder.Write(Sdk("code/plugins/inner.txt"), "inner");
  builder.Write(Sdk("code/plugins.beforeSPK"), "plugins before");
  Start();
  EXPECT_EQ(-13, data.Rollback(20));
  EXPECT_EQ("inner", tree.Read(Sdk("code/plugins/inner.txt")));
  EXPECT_EQ("plugins before", tree.Read(Sdk("code/plugins.beforeSPK")));
  EXPECT_FALSE(tree.Exists(Sdk("code/plugins.Temp")));
  // The rollback went on with the other entries, and keeps what a rerun
  // needs.
  EXPECT_EQ("lib ZGA", tree.Read(Sdk("code/sdk.lib")));
  EXPECT_TRUE(tree.Exists(Sdk("control/SdkCore.ZSP1")));
  EXPECT_TRUE(tree.Exists(Sdk("control/SPK.list")));
  const std::string plugins = P(Sdk("code/plugins"));
  // The reason is the platform's for a folder that cannot be deleted.
  const std::string text = Messages();
  const std::string warning = "Warning Rollback - File " + plugins + " could not be changed: ";
  const std::string error =
      "\n\nError Rollback - 1 file steps failed: remove their cause and run the same "
      "operation again\n\n";
  EXPECT_EQ(0u, text.find(warning)) << text;
  EXPECT_GT(text.size(), warning.size() + error.size()) << text;
  EXPECT_EQ(text.size() - error.size(), text.rfind(error)) << text;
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
