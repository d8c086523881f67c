// Power cuts during an install: at every changing call of InstallSP and
// InstallHFX, and once more right after the run returned, the power goes
// (MemoryTree::AfterPowerCut, for each of a few seeds) and a fresh object
// runs the same install on what the disk kept. It must end with the tree of
// one uninterrupted install, byte for byte, having lost no file, and answer
// as that install did or, where the cut spared all of its work, that the
// payload is installed already. A cut before the record was durable leaves
// the tree as it was, but for the record's own files.
//
// And a flush that fails, then the power going at any later call: a run
// that went on after the failed flush as if the data were on the disk would
// leave a delivered file with wrong bytes, or lose a new file, that the next
// run takes as done.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FaultFileSystem.h"
#include "InstallFixture.h"
#include "MemoryTree.h"
#include "ScopedFileSystem.h"

namespace kovtest {
namespace {

// The seeds of the cuts: KOV_POWER_CUT_SEEDS ("4 5 6") when set, else 1, 2, 3.
std::vector<unsigned> PowerCutSeeds() {
  std::vector<unsigned> seeds;
  const char* text = std::getenv("KOV_POWER_CUT_SEEDS");
  std::istringstream words(text ? text : "1 2 3");
  for (unsigned seed; words >> seed;) seeds.push_back(seed);
  return seeds;
}

// A snapshot without the lines of the resume record's files.
std::vector<std::string> WithoutRecord(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (line.find("control/.kovtxn") == std::string::npos) kept.push_back(line);
  }
  return kept;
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

class InstallPowerCutTest : public InstallTest {
 protected:
  // Installs on `memory` through `seam` with the fixture's jobs; the
  // KOVInsJobsSeed of several jobs is `k`.
  int RunOn(FaultFileSystem& seam, bool hotfix, int k) {
    const std::string seedText = jobs > 1 ? std::to_string(k) : "";
    ScopedEnv seed("KOVInsJobsSeed", seedText.c_str());
    ScopedFileSystem scoped(&seam);
    return Install(1, hotfix);
  }
  std::string Shown(int k) const {
    return ", " + std::to_string(jobs) + " jobs" +
           (jobs > 1 ? ", KOVInsJobsSeed " + std::to_string(k) : "");
  }

  // The reference run on a copy of `start`: its result, log and end.
  struct Reference {
    int code = 0;
    std::string messages;
    std::vector<std::string> log;
    std::vector<std::string> final;
  };
  Reference Uninterrupted(const MemoryTree& start, bool hotfix) {
    MemoryTree expected = start;
    FaultFileSystem recorder(&expected);
    const int saved = jobs;
    jobs = 1;
    Reference reference;
    reference.code = RunOn(recorder, hotfix, 0);
    jobs = saved;
    reference.messages = messages;
    reference.log = recorder.Log();
    reference.final = expected.Snapshot(tree.root());
    return reference;
  }

  // The power cut at every `every`-th changing call and after the return,
  // with `workers` jobs in the cut and the resumed run, over a tree of
  // `count` files.
  void CutEverywhere(bool hotfix, int workers = 1, int count = 60, int every = 1) {
    Make(Seed() + 2, hotfix, count);
    const MemoryTree start = MemoryTree::FromDisk(tree.root());
    const Reference reference = Uninterrupted(start, hotfix);
    ASSERT_EQ(1, reference.code) << reference.messages;
    const int calls = static_cast<int>(reference.log.size());
    for (const std::string& l : reference.log)
      if (l.rfind("sync", 0) == 0 || l.find("remove") == 0) std::cout << l << "\n";
    const int durableAt = RecordDurableAt(reference.log);
    ASSERT_GT(durableAt, 0);
    const std::vector<std::string> before = start.Snapshot(tree.root());
    const int installed = hotfix ? -37 : -27;  // the payload's state is there already
    jobs = workers;
    // With several jobs, the first seed only: the cuts fall at other points
    // of the run, the loop is what is new.
    std::vector<unsigned> seeds = PowerCutSeeds();
    if (workers > 1 && seeds.size() > 1) seeds.resize(1);
    std::ostringstream shown;
    for (unsigned seed : seeds) shown << " " << seed;
    std::vector<int> points;
    for (int k = 1; k <= calls; k += every) points.push_back(k);
    points.push_back(calls + 1);  // right after the return
    points.push_back(calls + 2);  // and once the record's removal reached the disk
    const char* name = hotfix ? "InstallHFX" : "InstallSP";
    std::cout << name << ": power cuts at " << points.size() << " points, seeds" << shown.str()
              << std::endl;
    RecordProperty(std::string("power_cut_points ") + name, static_cast<int>(points.size()));
    RecordProperty("power_cut_seeds", shown.str());
    for (const int k : points) {
      for (unsigned seed : seeds) {
        const std::string where =
            std::string(name) + ", power cut at call " + std::to_string(k) + " of " +
            std::to_string(calls) + " (" +
            (k <= calls       ? reference.log[k - 1]
             : k == calls + 1 ? std::string("after the return")
                              : std::string("after the return, the record's removal on the disk")) +
            "), seed " + std::to_string(seed) + Shown(k);
        MemoryTree memory = start;
        memory.TrackPowerCuts();
        FaultFileSystem cut(&memory);
        cut.FailFrom(k, EIO);
        RunOn(cut, hotfix, k);
        // No order across folders: the control folder's last change (the
        // record's removal) may reach the disk before any other folder's.
        if (k == calls + 2) memory.SyncFolder(tree.Path("P/win/control").c_str());
        MemoryTree survived = memory.AfterPowerCut(seed);
        if (k == calls + 1)
          std::cout << "seed " << seed << " record "
                    << (survived.Find(tree.Path("P/win/control/.kovtxn")) != nullptr) << " diff "
                    << Diff(reference.final, survived.Snapshot(tree.root())).substr(0, 300) << "\n";
        if (k <= durableAt) {
          ASSERT_EQ("", Diff(WithoutRecord(before), WithoutRecord(survived.Snapshot(tree.root()))))
              << where << ": changed before the record was durable";
        }
        FaultFileSystem healthy(&survived);
        const int resumed = RunOn(healthy, hotfix, k);
        const std::vector<std::string> after = survived.Snapshot(tree.root());
        const std::set<std::string> kept(after.begin(), after.end());
        int lost = 0;
        for (const std::string& line : reference.final) lost += kept.count(line) == 0 ? 1 : 0;
        EXPECT_EQ(0, lost) << where << ": files lost or not as one install leaves them";
        ASSERT_EQ("", Diff(reference.final, after)) << where << ": " << messages;
        if (resumed != installed) {
          ASSERT_EQ(reference.code, resumed) << where << ": " << messages;
        }
      }
    }
  }

  // Each flush of the run fails once; then the power goes at each later
  // call (and after the return), and a healthy run follows.
  void FailedFlushThenPowerCut(bool hotfix) {
    Make(Seed() + 2, hotfix);
    const MemoryTree start = MemoryTree::FromDisk(tree.root());
    const Reference reference = Uninterrupted(start, hotfix);
    ASSERT_EQ(1, reference.code) << reference.messages;
    const int calls = static_cast<int>(reference.log.size());
    const int installed = hotfix ? -37 : -27;
    int flushes = 0;
    for (int f = 1; f <= calls; ++f) {
      const std::string& line = reference.log[f - 1];
      if (line.rfind("sync", 0) != 0) continue;  // sync, syncfolder, syncfs, syncfiles
      ++flushes;
      for (int k = f + 1; k <= calls + 1; ++k) {
        const std::string where = std::string(hotfix ? "InstallHFX" : "InstallSP") +
                                  ", flush at call " + std::to_string(f) + " (" + line +
                                  ") failed, power cut at call " + std::to_string(k);
        MemoryTree memory = start;
        memory.TrackPowerCuts();
        {
          // The inner seam numbers the calls after the failed one, which
          // does not reach it, one lower.
          FaultFileSystem cut(&memory);
          cut.FailFrom(k - 1, EIO);
          FaultFileSystem failing(&cut);
          failing.FailNth(f, EIO);
          RunOn(failing, hotfix, 0);
        }
        MemoryTree survived = memory.AfterPowerCut(1);
        FaultFileSystem healthy(&survived);
        const int resumed = RunOn(healthy, hotfix, 0);
        ASSERT_EQ("", Diff(reference.final, survived.Snapshot(tree.root())))
            << where << ": " << messages;
        if (resumed != installed) {
          ASSERT_EQ(reference.code, resumed) << where << ": " << messages;
        }
      }
    }
    EXPECT_GT(flushes, 3);
  }
};

TEST_F(InstallPowerCutTest, ServicePack) { CutEverywhere(false); }
TEST_F(InstallPowerCutTest, HotFix) { CutEverywhere(true); }
// The changed files built from deltas of the installed ones.
TEST_F(InstallPowerCutTest, ServicePackOfDeltas) {
  deltas = KOVInsPayloadDeltaSpec::kDelta;
  CutEverywhere(false);
}
TEST_F(InstallPowerCutTest, HotFixOfDeltasAndWholeFiles) {
  deltas = KOVInsPayloadDeltaSpec::kDeltaAndWhole;
  CutEverywhere(true);
}
// Four jobs over a tree large enough for the workers to start (files in
// five folders), a cut at every 131st call.
TEST_F(InstallPowerCutTest, ServicePackFourJobs) { CutEverywhere(false, 4, 1500, 131); }
TEST_F(InstallPowerCutTest, HotFixFourJobs) { CutEverywhere(true, 4, 1500, 131); }

TEST_F(InstallPowerCutTest, AFailedFlushThenACutServicePack) { FailedFlushThenPowerCut(false); }
TEST_F(InstallPowerCutTest, AFailedFlushThenACutHotFix) { FailedFlushThenPowerCut(true); }

}  // namespace
}  // namespace kovtest
