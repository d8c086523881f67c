// Crashes and single faults at every changing call of each transaction, in
// the manner of I/O-error loops: the operation runs once uninterrupted to
// count its changing calls, then once for every call k.
//
// A crash: every changing call from the k-th on fails, as when the process
// dies there; then a fresh object runs the same operation on a healthy file
// system. It must end with the tree, the result and the messages of the one
// uninterrupted run.
//
// A single fault: only the k-th call fails. The operation may end otherwise,
// but no file content that the uninterrupted run leaves is lost: it is still
// in the tree under its own name, its backup's or its displaced name.
//
// A persistent fault: the k-th call fails, and so does every later call on
// a path it named (a file that cannot be changed). The operation must not
// answer success unless the tree is the uninterrupted run's; unless it ended
// as that run did, a fresh object's run once the fault is gone must end with
// the tree, the result and the messages of the uninterrupted run.
//
// The tree is the standard one with a few hundred entries more; it lives in
// memory, copied afresh for every run. Each loop runs with one job and with
// four: the uninterrupted run it is compared with has one. With four, the
// workers take turns in an order drawn from a seed (FolderWork, the
// variable KOVInsJobsSeed), the call number of the fault, so that each run
// makes the same calls in the same order and a failure repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FaultFileSystem.h"
#include "MemoryTree.h"
#include "ScopedFileSystem.h"
#include "TxnFixture.h"

namespace kovtest {
namespace {

// The standard tree, with in the first package 200 more files (three in four
// with a backup), a listed file that is missing but has a backup and an
// older displaced file, and a folder where a listed file should be (it
// cannot be deleted); 40 more files in the hot fix and in the SDK's package.
// Each of the three groups of more files lies in one folder, or spread over
// `folders` folders.
void BuildLargeTree(InstallTreeBuilder& build, TempTree& tree, int folders) {
  const auto in = [folders](const std::string& folder, int i) {
    return folders == 1 ? folder : folder + "/d" + std::to_string(i % folders);
  };
  build.Standard();
  std::vector<std::string> design = {"win/code/bin/design.dll", "win/code/bin/design.res",
                                     "win/code/bin/newtool.exe", "win/control/DesignCore.SP3"};
  for (int i = 0; i < 200; ++i) {
    const std::string name = in("code/many", i) + "/f" + std::to_string(i) + ".dat";
    build.Write(Main(name), "f" + std::to_string(i) + " SP3");
    if (i % 4 != 0) build.Write(Main(name + ".beforeSPK"), "f" + std::to_string(i) + " SP2");
    design.push_back("win/" + name);
  }
  design.push_back("win/code/bin/gone.dll");
  build.Write(Main("code/bin/gone.dll.beforeSPK"), "gone SP2");
  build.Write(Main("code/bin/gone.dll.Temp"), "gone older");
  design.push_back("win/code/bin/stuck");
  tree.MakeFolder(Main("code/bin/stuck"));
  build.Write(Main("code/bin/stuck/inner"), "inner");
  build.Write(Main("code/bin/stuck.beforeSPK"), "stuck SP2");
  build.Write(Main("control/DesignCore.SP3"), InstallTreeBuilder::ControlList(design));

  std::vector<std::string> hotfix = {"win/code/bin/hotfix.dll", "win/code/bin/hfnew.dll",
                                     "win/control/HF3_7"};
  std::vector<std::string> sdk = {"code/sdk.lib", "code/sdknew.h", "control/SdkCore.ZSP1"};
  for (int i = 0; i < 40; ++i) {
    const std::string h = in("code/hf", i) + "/h" + std::to_string(i) + ".dll";
    build.Write(Main(h), "h" + std::to_string(i) + " HF");
    if (i % 2 == 0) build.Write(Main(h + ".beforeSPK"), "h" + std::to_string(i) + " before");
    hotfix.push_back("win/" + h);
    const std::string z = in("code", i) + "/z" + std::to_string(i) + ".lib";
    build.Write(Sdk(z), "z" + std::to_string(i) + " ZSP1");
    if (i % 3 != 0) build.Write(Sdk(z + ".beforeSPK"), "z" + std::to_string(i) + " ZGA");
    sdk.push_back(z);
  }
  build.Write(Main("control/HF3_7"), InstallTreeBuilder::ControlList(hotfix));
  build.Write(Sdk("control/SdkCore.ZSP1"), InstallTreeBuilder::ControlList(sdk));
}

struct Operation {
  const char* name;
  std::function<int(KOVInsData&)> run;
};

const Operation kOperations[] = {
    {"Commit(10)", [](KOVInsData& data) { return data.Commit(10); }},
    {"Rollback(10)", [](KOVInsData& data) { return data.Rollback(10); }},
    {"Rollback(20)", [](KOVInsData& data) { return data.Rollback(20); }},
    {"RemoveHFX",
     [](KOVInsData& data) {
       char* name = nullptr;
       data.GetHFXLevel(name);
       return data.RemoveHFX();
     }},
};

struct Result {
  int code = 0;
  std::string messages;
};

// How many workers a run has, and the seed of their turns (with several).
struct Jobs {
  int jobs = 1;
  unsigned seed = 0;
};

// For a failure message: the jobs and the seed that repeat the run.
std::string Shown(const Jobs& jobs) {
  return jobs.jobs == 1 ? std::string(", 1 job")
                        : ", " + std::to_string(jobs.jobs) + " jobs, KOVInsJobsSeed " +
                              std::to_string(jobs.seed);
}

// A fresh object on the tree behind `seam`: Init, the message stream, the
// operation, with `jobs`.
Result RunOnce(FaultFileSystem& seam, InstallTreeBuilder& build, const Operation& op,
               const Jobs& jobs = Jobs()) {
  ScopedFileSystem scoped(&seam);
  ScopedEnv seed("KOVInsJobsSeed", jobs.jobs > 1 ? std::to_string(jobs.seed).c_str() : "");
  KOVInsData data;
  EXPECT_EQ(0, build.Init(data)) << op.name;
  EXPECT_EQ(jobs.jobs, data.SetJobs(jobs.jobs)) << op.name;
  data.InitDataMsg();
  Result result;
  result.code = op.run(data);
  char* text = nullptr;
  data.GetDataMsg(text);
  if (text) result.messages = text;
  delete[] text;
  return result;
}

// The first difference between two snapshots, for a short failure message.
std::string FirstDifference(const std::vector<std::string>& expected,
                            const std::vector<std::string>& actual) {
  TreeChanges changes = Changes(expected, actual);
  if (changes.empty()) return "";
  return changes.begin()->first + " -> " + changes.begin()->second + " (" +
         std::to_string(changes.size()) + " differences)";
}

// A snapshot line with the suffixes of backups and displaced files taken out
// of its path.
std::string Plain(const std::string& line) {
  const std::size_t eq = line.find('=');
  std::string path = line.substr(0, eq);
  for (const std::string suffix : {".beforeSPK", ".Temp"}) {
    for (std::size_t at; (at = path.find(suffix)) != std::string::npos;)
      path.erase(at, suffix.size());
  }
  return path + line.substr(eq);
}

class ReliabilityTest : public ::testing::Test {
 protected:
  explicit ReliabilityTest(int folders = 1)
      : build(disk), noCatalogs("KOVMsgCatalogPath", disk.Path("no-catalogs").c_str()) {
    BuildLargeTree(build, disk, folders);
    start = MemoryTree::FromDisk(disk.root());
  }

  TempTree disk;
  InstallTreeBuilder build;
  ScopedEnv noCatalogs;
  MemoryTree start;
};

TEST_F(ReliabilityTest, ACrashAtAnyCallIsFinishedByTheNextRun) {
  for (const Operation& op : kOperations) {
    MemoryTree expected = start;
    FaultFileSystem recorder(&expected);
    const Result reference = RunOnce(recorder, build, op);
    const int calls = recorder.changes();
    ASSERT_GT(calls, 40) << op.name;
    RecordProperty(std::string("crash_points ") + op.name, calls);
    const std::vector<std::string> final = expected.Snapshot(disk.root());
    for (const int workers : {1, 4}) {
      for (int k = 1; k <= calls; ++k) {
        const Jobs jobs{workers, static_cast<unsigned>(k)};
        const std::string at = std::string(op.name) + ", crash at call " + std::to_string(k) +
                               " of " + std::to_string(calls) + Shown(jobs);
        MemoryTree tree = start;
        FaultFileSystem crashing(&tree);
        crashing.FailFrom(k, EIO);
        RunOnce(crashing, build, op, jobs);
        FaultFileSystem healthy(&tree);
        const Result resumed = RunOnce(healthy, build, op, jobs);
        const std::string difference = FirstDifference(final, tree.Snapshot(disk.root()));
        EXPECT_EQ("", difference) << at;
        EXPECT_EQ(reference.code, resumed.code) << at;
        EXPECT_EQ(reference.messages, resumed.messages) << at;
        if (!difference.empty() || reference.code != resumed.code) break;
      }
    }
  }
}

TEST_F(ReliabilityTest, OneFailedCallLosesNoFile) {
  // The contents that a run moves about: those of the tree at the start.
  std::set<std::string> original;
  for (const std::string& line : start.Snapshot(disk.root())) {
    original.insert(line.substr(line.find('=') + 1));
  }
  for (const Operation& op : kOperations) {
    MemoryTree expected = start;
    FaultFileSystem recorder(&expected);
    RunOnce(recorder, build, op);
    const int calls = recorder.changes();
    const std::vector<std::string> final = expected.Snapshot(disk.root());
    for (int k = 1; k <= 2 * calls; ++k) {
      // The calls with one job, then with four.
      const Jobs jobs{k <= calls ? 1 : 4, static_cast<unsigned>(k)};
      MemoryTree tree = start;
      FaultFileSystem failing(&tree);
      failing.FailNth(k <= calls ? k : k - calls, EIO);
      RunOnce(failing, build, op, jobs);
      // Where each content is now, by its name without the backup's and the
      // displaced file's suffixes (a displaced folder takes its files along).
      std::set<std::string> kept;
      for (const std::string& line : tree.Snapshot(disk.root())) kept.insert(Plain(line));
      int lost = 0;
      for (const std::string& line : final) {
        if (!original.count(line.substr(line.find('=') + 1))) continue;  // written by the run
        if (!kept.count(Plain(line))) {
          ++lost;
          ADD_FAILURE() << op.name << ", call " << (k <= calls ? k : k - calls) << " failed"
                        << Shown(jobs) << ": " << line << " is lost";
        }
      }
      if (lost > 0) break;
    }
  }
}

TEST_F(ReliabilityTest, APersistentFaultIsNoSuccessAndTheNextRunFinishes) {
  for (const Operation& op : kOperations) {
    MemoryTree expected = start;
    FaultFileSystem recorder(&expected);
    const Result reference = RunOnce(recorder, build, op);
    const int calls = recorder.changes();
    RecordProperty(std::string("persistent_fault_points ") + op.name, calls);
    const std::vector<std::string> final = expected.Snapshot(disk.root());
    int incomplete = 0;  // the runs with one job that answered that steps failed
    for (const int workers : {1, 4}) {
      for (int k = 1; k <= calls; ++k) {
        const Jobs jobs{workers, static_cast<unsigned>(k)};
        MemoryTree tree = start;
        FaultFileSystem failing(&tree);
        failing.FailPersistently(k, EIO);
        const Result faulty = RunOnce(failing, build, op, jobs);
        if (faulty.code == -13 && workers == 1) ++incomplete;
        const std::vector<std::string> log = failing.Log();
        const std::string at = std::string(op.name) + ", fault at call " + std::to_string(k) +
                               " of " + std::to_string(calls) + " (" +
                               (k <= static_cast<int>(log.size()) ? log[k - 1] : "") +
                               "), answered " + std::to_string(faulty.code) + Shown(jobs);
        const std::string left = FirstDifference(final, tree.Snapshot(disk.root()));
        // A tree other than the uninterrupted run's is never reported as done.
        if (!left.empty()) {
          EXPECT_LT(faulty.code, 0) << at << ": " << left;
        }
        // A fault that changed nothing of the end (a folder's entries that
        // could not be made durable) leaves nothing to run again.
        if (left.empty() && faulty.code == reference.code) continue;
        FaultFileSystem healthy(&tree);
        const Result rerun = RunOnce(healthy, build, op, jobs);
        const std::string difference = FirstDifference(final, tree.Snapshot(disk.root()));
        EXPECT_EQ("", difference) << at;
        EXPECT_EQ(reference.code, rerun.code) << at;
        EXPECT_EQ(reference.messages, rerun.messages) << at;
        if (!difference.empty() || reference.code != rerun.code) break;
      }
    }
    // Most file steps of every operation are restores and deletions.
    EXPECT_GT(incomplete, calls / 2) << op.name;
  }
}

// Power cuts at every changing call of each transaction, and right after it
// returned: the tree keeps what the disk held (MemoryTree::AfterPowerCut,
// drawn from each of a few seeds), then a fresh object runs the operation
// again. It must end with the tree of the one uninterrupted run, having lost
// no file, and answer as that run did or, where the cut spared all of its
// work, that nothing is pending. A cut before the record was durable leaves
// the tree as it was, but for the record's own files. The seeds are fixed so
// that a run repeats; KOV_POWER_CUT_SEEDS ("4 5 6") tries others.
std::vector<unsigned> PowerCutSeeds() {
  std::vector<unsigned> seeds;
  const char* text = std::getenv("KOV_POWER_CUT_SEEDS");
  std::istringstream words(text ? text : "1 2 3");
  for (unsigned seed; words >> seed;) seeds.push_back(seed);
  return seeds;
}

// A snapshot without the lines of the resume record's files.
std::vector<std::string> WithoutRecord(std::vector<std::string> lines) {
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [](const std::string& line) {
                               return line.find("/control/.kovtxn") != std::string::npos;
                             }),
              lines.end());
  return lines;
}

// The number of the changing call that makes the record durable: the flush
// of the control folder after the record's rename into place.
int RecordDurableAt(const std::vector<std::string>& log) {
  for (std::size_t i = 0; i + 1 < log.size(); ++i) {
    if (log[i].rfind("renameover ", 0) == 0 && log[i].find(".kovtxn~") != std::string::npos &&
        log[i + 1].rfind("syncfolder ", 0) == 0) {
      return static_cast<int>(i) + 2;
    }
  }
  return 0;
}

class PowerCutTest : public ReliabilityTest {
 protected:
  explicit PowerCutTest(int folders = 1) : ReliabilityTest(folders) {}

  // `nothingPending`: the operation's answer when no work is left. `whole`:
  // whether the run flushes the file system as a whole (many folders
  // changed) rather than each folder.
  // `workers`: the jobs of the cut and the resumed runs (the uninterrupted
  // one has one).
  void CutEverywhere(const Operation& op, int nothingPending, bool whole = false, int workers = 1) {
    MemoryTree expected = start;
    FaultFileSystem recorder(&expected);
    const Result reference = RunOnce(recorder, build, op);
    const int calls = recorder.changes();
    const std::vector<std::string> log = recorder.Log();
    const bool flushedWhole = std::any_of(log.begin(), log.end(), [](const std::string& line) {
      return line.rfind("syncfs ", 0) == 0;
    });
    ASSERT_EQ(whole, flushedWhole) << op.name;
    const int durableAt = RecordDurableAt(recorder.Log());
    ASSERT_GT(durableAt, 0) << op.name;
    const std::vector<std::string> final = expected.Snapshot(disk.root());
    const std::vector<std::string> before = start.Snapshot(disk.root());
    // With several jobs, the first seed only: the cuts fall at other points
    // of the run, the loop is what is new.
    std::vector<unsigned> seeds = PowerCutSeeds();
    if (workers > 1 && seeds.size() > 1) seeds.resize(1);
    std::ostringstream shown;
    for (unsigned seed : seeds) shown << " " << seed;
    std::cout << op.name << ": power cuts at " << calls + 1 << " points, seeds" << shown.str()
              << std::endl;
    RecordProperty(std::string("power_cut_points ") + op.name, calls + 1);
    RecordProperty("power_cut_seeds", shown.str());
    for (int k = 1; k <= calls + 1; ++k) {
      for (unsigned seed : seeds) {
        const Jobs jobs{workers, static_cast<unsigned>(k)};
        const std::string where = std::string(op.name) + ", power cut at call " +
                                  std::to_string(k) + " of " + std::to_string(calls) + ", seed " +
                                  std::to_string(seed) + Shown(jobs);
        MemoryTree tree = start;
        tree.TrackPowerCuts();
        FaultFileSystem cut(&tree);
        cut.FailFrom(k, EIO);
        RunOnce(cut, build, op, jobs);
        MemoryTree survived = tree.AfterPowerCut(seed);
        if (k <= durableAt) {
          ASSERT_EQ("", FirstDifference(before, WithoutRecord(survived.Snapshot(disk.root()))))
              << where << ": changed before the record was durable";
        }
        FaultFileSystem healthy(&survived);
        const Result resumed = RunOnce(healthy, build, op, jobs);
        const std::vector<std::string> after = survived.Snapshot(disk.root());
        const std::set<std::string> kept(after.begin(), after.end());
        int lost = 0;
        for (const std::string& line : final) lost += kept.count(line) == 0 ? 1 : 0;
        EXPECT_EQ(0, lost) << where << ": files lost or not as one run leaves them";
        ASSERT_EQ("", FirstDifference(final, after)) << where;
        if (resumed.code != nothingPending) {
          ASSERT_EQ(reference.code, resumed.code) << where;
          ASSERT_EQ(reference.messages, resumed.messages) << where;
        }
      }
    }
  }
};

TEST_F(PowerCutTest, Commit) { CutEverywhere(kOperations[0], -4); }
TEST_F(PowerCutTest, RollbackMain) { CutEverywhere(kOperations[1], -7); }
TEST_F(PowerCutTest, RollbackSdk) { CutEverywhere(kOperations[2], -7); }
TEST_F(PowerCutTest, RemoveHFX) { CutEverywhere(kOperations[3], -8); }

// The same with the more files spread over more folders than are flushed one
// by one: the file system is flushed as a whole instead.
class ManyFoldersPowerCutTest : public PowerCutTest {
 protected:
  ManyFoldersPowerCutTest() : PowerCutTest(12) {}
};

TEST_F(ManyFoldersPowerCutTest, Commit) { CutEverywhere(kOperations[0], -4, true); }
TEST_F(ManyFoldersPowerCutTest, RollbackMain) { CutEverywhere(kOperations[1], -7, true); }
TEST_F(ManyFoldersPowerCutTest, RollbackSdk) { CutEverywhere(kOperations[2], -7, true); }
TEST_F(ManyFoldersPowerCutTest, RemoveHFX) { CutEverywhere(kOperations[3], -8, true); }

// And with four jobs, whose workers share those folders.
TEST_F(ManyFoldersPowerCutTest, CommitFourJobs) { CutEverywhere(kOperations[0], -4, true, 4); }
TEST_F(ManyFoldersPowerCutTest, RollbackMainFourJobs) {
  CutEverywhere(kOperations[1], -7, true, 4);
}
TEST_F(ManyFoldersPowerCutTest, RollbackSdkFourJobs) { CutEverywhere(kOperations[2], -7, true, 4); }
TEST_F(ManyFoldersPowerCutTest, RemoveHFXFourJobs) { CutEverywhere(kOperations[3], -8, true, 4); }

}  // namespace
}  // namespace kovtest
