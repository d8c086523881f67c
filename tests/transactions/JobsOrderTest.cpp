// The order that several jobs must keep across packages, and a stop while
// the workers end a list. The workers take whole folders, a folder known by
// its identity over every list of the run: a path named in two packages'
// lists, or one package's backup named in the next package's list, is
// stepped in the packages' order whatever the workers' turns
// (KOVInsJobsSeed draws them, over many seeds). A stop asked for while the
// workers end a list lets each end the entry it is at.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "KOVFileSystem.h"
#include "KOVInsData.h"
#include "ScopedFileSystem.h"
#include "StopAt.h"
#include "TxnFixture.h"

namespace kovtest {
namespace {

// The standard tree whose second package also names a file of the first
// (design.dll) and the first's backup of another (design.res.beforeSPK),
// in the same folder as the first's files, with files of both in a second
// folder.
void BuildSharedPaths(const InstallTreeBuilder& b) {
  std::vector<std::string> design = {"win/code/bin/design.dll", "win/code/bin/design.res",
                                     "win/code/bin/newtool.exe", "win/control/DesignCore.SP3"};
  std::vector<std::string> drafting = {"win/code/bin/draft.dll", "win/code/data/draft.cfg"};
  for (int i = 0; i < 6; ++i) {
    const std::string name = "code/data/d" + std::to_string(i);
    b.Write(Main(name), "d" + std::to_string(i) + " SP3");
    b.Write(Main(name + ".beforeSPK"), "d" + std::to_string(i) + " SP2");
    (i % 2 == 0 ? design : drafting).push_back("win/" + name);
  }
  drafting.push_back("win/code/bin/design.dll");
  drafting.push_back("win/code/bin/design.res.beforeSPK");
  b.Write(Main("control/DesignCore.SP3"), InstallTreeBuilder::ControlList(design));
  b.Write(Main("control/Drafting.SP3"), InstallTreeBuilder::ControlList(drafting));
}

TEST(JobsOrderTest, PathsSharedByTwoPackagesAreSteppedInTheirOrderWhateverTheTurns) {
  struct Case {
    const char* name;
    int (*run)(KOVInsData&);
  } cases[] = {
      {"Rollback(10)", [](KOVInsData& d) { return d.Rollback(10); }},
      {"Commit(10)", [](KOVInsData& d) { return d.Commit(10); }},
  };
  for (const Case& c : cases) {
    const Outcome one = RunOnFreshTree(BuildSharedPaths, c.run);
    ASSERT_FALSE(one.changes.empty()) << c.name;
    for (const int jobs : {4, 8}) {
      for (unsigned seed = 1; seed <= 16; ++seed) {
        const std::string label = std::string(c.name) + ", " + std::to_string(jobs) +
                                  " jobs, KOVInsJobsSeed " + std::to_string(seed);
        ScopedEnv seeded("KOVInsJobsSeed", std::to_string(seed).c_str());
        const Outcome run = RunOnFreshTree(BuildSharedPaths, [&](KOVInsData& d) {
          EXPECT_EQ(jobs, d.SetJobs(jobs));
          return c.run(d);
        });
        EXPECT_EQ(one.code, run.code) << label << run.text;
        ASSERT_EQ(one.changes, run.changes) << label;
      }
    }
  }
}

// The platform's file system whose renames take a while, as on a slow
// disk: the workers, not the calling thread that asks whether to stop, are
// what holds the run up.
class SlowRenames : public KOVFileSystemWrapper {
 public:
  SlowRenames() : KOVFileSystemWrapper(KOVFileSystem::Default()) {}
  int Rename(const char* from, const char* to) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return KOVFileSystemWrapper::Rename(from, to);
  }
  int RenameOver(const char* from, const char* to) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return KOVFileSystemWrapper::RenameOver(from, to);
  }
};

// A rollback of one list of 2,400 files in eight folders with eight jobs,
// stopped once an eighth of it is told: the workers end the entries they
// are at, so the run answers -14 with far fewer than all files restored,
// and the next run finishes as one uninterrupted rollback.
TEST(JobsOrderTest, AStopWhileTheWorkersEndAListIsHonouredSoon) {
  const int files = 2400;
  const auto build = [files](const InstallTreeBuilder& b) {
    std::vector<std::string> entries = {"win/control/DesignCore.SP3"};
    for (int i = 0; i < files; ++i) {
      const std::string name = "code/w" + std::to_string(i % 8) + "/f" + std::to_string(i);
      b.Write(Main(name), "SP3");
      b.Write(Main(name + ".beforeSPK"), "SP2");
      entries.push_back("win/" + name);
    }
    b.Write(Main("control/DesignCore.SP3"), InstallTreeBuilder::ControlList(entries));
  };
  const Outcome plain = RunOnFreshTree(build, [](KOVInsData& d) { return d.Rollback(10); });
  TempTree tree;
  InstallTreeBuilder builder(tree);
  builder.Standard();
  build(builder);
  // Asked every 64 entries told: the stop comes about 300 entries in.
  const int at = files / 8 / 64 + 1;
  int code = 0;
  {
    KOVInsData data;
    ASSERT_EQ(0, builder.Init(data));
    ASSERT_EQ(8, data.SetJobs(8));
    StopAt stop(at);
    data.SetTxnEvents(&stop);
    SlowRenames slow;
    ScopedFileSystem scoped(&slow);
    code = data.Rollback(10);
    data.SetTxnEvents(nullptr);
  }
  EXPECT_EQ(-14, code);
  int restored = 0;
  for (int i = 0; i < files; ++i) {
    const std::string name = "code/w" + std::to_string(i % 8) + "/f" + std::to_string(i);
    restored += tree.Exists(Main(name + ".beforeSPK")) ? 0 : 1;
  }
  // What was told, and what each worker had in hand: well short of all.
  EXPECT_LT(restored, files / 2) << restored << " of " << files << " restored after the stop";
  EXPECT_GT(restored, 0);
  KOVInsData again;
  ASSERT_EQ(0, builder.Init(again));
  ASSERT_EQ(8, again.SetJobs(8));
  EXPECT_EQ(plain.code, again.Rollback(10));
  int left = 0;
  for (int i = 0; i < files; ++i) {
    const std::string name = "code/w" + std::to_string(i % 8) + "/f" + std::to_string(i);
    left += tree.Read(Main(name)) == "SP2" ? 0 : 1;
  }
  EXPECT_EQ(0, left);
}

}  // namespace
}  // namespace kovtest
