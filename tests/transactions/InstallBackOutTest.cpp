// Interrupted installs backed out instead of finished: Rollback takes an
// interrupted service-pack install off the tree, RemoveHFX an interrupted
// hot-fix install, from the install's record alone. Each back-out must leave
// the installation as it was before the install, byte for byte and flag for
// flag (levels, PRESENT, the control folder, every file), with no staged
// copy left, whether the payload is still there or not.
#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "FaultFileSystem.h"
#include "InstallFixture.h"
#include "KOVInsData.h"
#include "KOVInsPayload.h"
#include "MemoryTree.h"
#include "ScopedFileSystem.h"
#include "StopAt.h"

namespace kovtest {
namespace {

class InstallBackOutTest : public InstallTest {
 protected:
  // The installation in `memory` (below P), its files and its read-only
  // ones: what a back-out must give back.
  std::vector<std::string> Installation(const MemoryTree& memory) const {
    std::vector<std::string> lines;
    for (const std::string& line : memory.Snapshot(tree.root())) {
      if (line.compare(0, 2, "P/") == 0) lines.push_back(line);
    }
    for (const std::string& path : memory.ReadOnlyFiles(tree.root())) {
      if (path.compare(0, 2, "P/") == 0) lines.push_back(path + " read-only=");
    }
    return lines;
  }

  // The payload's files taken away: a back-out must not need them.
  void DeletePayload(MemoryTree& memory) const {
    for (const std::string& line : memory.Snapshot(tree.root())) {
      if (line.compare(0, 4, "PAY/") != 0) continue;
      memory.ResetAttributes(tree.Path(line.substr(0, line.find('='))).c_str());
      memory.Remove(tree.Path(line.substr(0, line.find('='))).c_str());
    }
  }

  // The install on `memory`, its `failFrom`-th changing call and every one
  // after it failing (a crash) or only its `failNth`-th: its result and its
  // changing calls.
  std::pair<int, int> InstallOn(MemoryTree& memory, int failFrom, int failNth) {
    FaultFileSystem seam(&memory);
    if (failFrom) seam.FailFrom(failFrom, EIO);
    if (failNth) seam.FailNth(failNth, EIO);
    ScopedFileSystem scoped(&seam);
    const int code = Install(1, hotfix);
    return {code, seam.changes()};
  }

  // The back-out (or, where the install got to its end, the rollback or
  // removal of what it installed) on `memory`, failing as InstallOn does.
  std::pair<int, int> BackOutOn(MemoryTree& memory, int failFrom, int failNth) {
    FaultFileSystem seam(&memory);
    if (failFrom) seam.FailFrom(failFrom, EIO);
    if (failNth) seam.FailNth(failNth, EIO);
    ScopedFileSystem scoped(&seam);
    const int code = BackOut();
    return {code, seam.changes()};
  }

  // Rollback or RemoveHFX on the current file system with the fixture's
  // jobs, its messages kept.
  int BackOut() {
    ScopedEnv path("KOVInstallPath", tree.Path("P/win").c_str());
    KOVInsData data;
    EXPECT_EQ(0, data.Init(nullptr));
    data.InitDataMsg();
    data.SetJobs(jobs);
    char* name = nullptr;
    data.GetHFXLevel(name);
    const int code = hotfix ? data.RemoveHFX() : data.Rollback(selector);
    char* text = nullptr;
    data.GetDataMsg(text);
    messages = text ? text : "";
    delete[] text;
    return code;
  }

  bool Recorded(const MemoryTree& memory, const std::string& folder = "win") const {
    return memory.Find(tree.Path("P/" + folder + "/control/.kovtxn")) != nullptr;
  }

  // The result of a back-out or removal with nothing to do: no install was
  // recorded and nothing is pending.
  int NothingToDo() const { return hotfix ? -8 : -7; }

  // A crash at every changing call of the install and one failed call at
  // every place, each then backed out with the payload and without: the
  // installation as before. Then a few of those interrupted installs backed
  // out by runs that crash, or fail once, at each of their own changing
  // calls, and a healthy run after: the installation as before too.
  void BackOutLoop(int workers, int count, int every);

  bool hotfix = false;
  int selector = 10;  // the back-out's Rollback
};

void InstallBackOutTest::BackOutLoop(int workers, int count, int every) {
  jobs = workers;
  Make(Seed() + 7, hotfix, count);
  const MemoryTree start = MemoryTree::FromDisk(tree.root());
  const std::vector<std::string> before = Installation(start);
  const char* name = hotfix ? "InstallHFX" : "InstallSP";
  MemoryTree reference = start;
  const int points = InstallOn(reference, 0, 0).second;
  ASSERT_GT(points, 20);
  std::cout << name << " backed out after " << points
            << " crash points, as many single and persistent faults\n";
  RecordProperty(std::string("backout_points ") + name, points);
  std::vector<MemoryTree> interrupted;
  enum Fault { kCrash, kOneCall, kPersistent };
  const char* const shownFault[] = {"crash", "fault", "persistent fault"};
  // With several jobs, the payload deleted only (the harder case).
  const std::vector<bool> payloads =
      jobs == 1 ? std::vector<bool>{true, false} : std::vector<bool>{false};
  for (int k = 1; k <= points; k += every) {
    for (const Fault fault : {kCrash, kOneCall, kPersistent}) {
      for (const bool withPayload : payloads) {
        MemoryTree memory = start;
        const std::string shown = std::string(shownFault[fault]) + " at call " + std::to_string(k) +
                                  " of " + std::to_string(points) +
                                  (withPayload ? "" : ", the payload deleted");
        int first = 0;
        {
          FaultFileSystem seam(&memory);
          if (fault == kCrash) seam.FailFrom(k, EIO);
          if (fault == kOneCall) seam.FailNth(k, EIO);
          if (fault == kPersistent) seam.FailPersistently(k, EPERM);
          ScopedFileSystem scoped(&seam);
          first = Install(1, hotfix);
          if (!withPayload) DeletePayload(memory);
          // The persistent fault still there (a file that stays immutable):
          // the back-out goes around it, or fails with nothing lost.
          if (fault == kPersistent && Recorded(memory)) {
            const int code = BackOut();
            if (Recorded(memory)) {
              EXPECT_EQ(-13, code) << shown;
            }
          }
        }
        const bool recorded = Recorded(memory);
        // Two of them, a third and two thirds of the way, for the
        // back-outs' own crashes.
        const int next = static_cast<int>(interrupted.size()) + 1;
        if (fault == kCrash && recorded && next <= 2 && k * 3 >= points * next) {
          interrupted.push_back(memory);
        }
        // Then, the cause gone: recorded, backed out; else the install was
        // done (it is rolled back or removed), or never began or was backed
        // out already (nothing to do).
        const int code = BackOutOn(memory, 0, 0).first;
        if (recorded || (first == 1 && fault != kPersistent)) {
          EXPECT_EQ(0, code) << shown << ": " << first;
        } else if (fault != kPersistent) {
          EXPECT_EQ(NothingToDo(), code) << shown;
        }
        ASSERT_EQ("", Diff(before, Installation(memory))) << shown;
        EXPECT_FALSE(Recorded(memory)) << shown;
      }
    }
  }
  ASSERT_FALSE(interrupted.empty());
  for (const MemoryTree& stopped : interrupted) {
    MemoryTree probe = stopped;
    const int calls = BackOutOn(probe, 0, 0).second;
    std::cout << "its back-out: " << calls << " crash points, " << calls + 1
              << " power-cut points\n";
    for (int j = 1; j <= calls; j += every) {
      for (const bool crash : {true, false}) {
        MemoryTree memory = stopped;
        DeletePayload(memory);
        const std::string shown = std::string("back-out ") + (crash ? "crash" : "fault") +
                                  " at call " + std::to_string(j) + " of " + std::to_string(calls);
        const int first = BackOutOn(memory, crash ? j : 0, crash ? 0 : j).first;
        if (Recorded(memory)) {
          EXPECT_NE(0, first) << shown;
          // The install with its payload finishes it instead, from where
          // the back-out got.
          MemoryTree finished = memory;
          for (const std::string& line : start.Snapshot(tree.root())) {
            if (line.compare(0, 4, "PAY/") != 0) continue;
            const std::string path = tree.Path(line.substr(0, line.find('=')));
            std::unique_ptr<KOVWriteFile> file;
            ASSERT_EQ(0, finished.OpenWrite(path.c_str(), &file));
            const std::string content = line.substr(line.find('=') + 1);
            ASSERT_EQ(0, file->Append(content.data(), content.size()));
            ASSERT_EQ(0, file->Close());
          }
          EXPECT_EQ(1, InstallOn(finished, 0, 0).first) << shown << ": " << messages;
          EXPECT_EQ("", Diff(Installation(reference), Installation(finished)))
              << shown << ", then the install";
          EXPECT_EQ(0, BackOutOn(memory, 0, 0).first) << shown << ": " << messages;
        }
        ASSERT_EQ("", Diff(before, Installation(memory))) << shown;
      }
    }
    // A power cut at each call of the back-out, and after it returned, for
    // each seed: what the disk keeps is backed out by the next run.
    // With several jobs the first seed only: the loop is what is new.
    const std::vector<unsigned> seeds =
        jobs > 1 ? std::vector<unsigned>{1u} : std::vector<unsigned>{1u, 2u, 3u};
    for (int j = 1; j <= calls + 1; j += every) {
      for (const unsigned seed : seeds) {
        MemoryTree memory = stopped;
        DeletePayload(memory);
        memory.TrackPowerCuts();
        BackOutOn(memory, j, 0);
        MemoryTree survived = memory.AfterPowerCut(seed);
        const std::string shown = "back-out cut at call " + std::to_string(j) + " of " +
                                  std::to_string(calls) + ", seed " + std::to_string(seed);
        const bool recorded = Recorded(survived);
        const int code = BackOutOn(survived, 0, 0).first;
        EXPECT_EQ(recorded ? 0 : NothingToDo(), code) << shown;
        ASSERT_EQ("", Diff(before, Installation(survived))) << shown;
      }
    }
  }
}

// Whether a staged copy is anywhere in `memory`.
bool HoldsACopy(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::string path = line.substr(0, line.find('='));
    if (path.size() > 5 && path.compare(path.size() - 5, 5, ".Temp") == 0) return true;
  }
  return false;
}

// A disk that fills at any point of the install: where the install could
// not put its files in place it takes its copies and its record away (the
// tree as before, no copy holding the space); where it got further, the
// back-out gives the tree back, with no copy either.
TEST_F(InstallBackOutTest, ADiskThatFillsLeavesNoCopyBehind) {
  Make(Seed() + 8);
  const MemoryTree start = MemoryTree::FromDisk(tree.root());
  const std::vector<std::string> before = Installation(start);
  // The first placement of a copy: a disk that fills before it leaves
  // nothing. The calls that write data, by their number.
  int placing = 0;
  std::vector<bool> writes;
  {
    MemoryTree memory = start;
    FaultFileSystem seam(&memory);
    ScopedFileSystem scoped(&seam);
    ASSERT_EQ(1, Install()) << messages;
    const std::vector<std::string> log = seam.Log();
    for (std::size_t i = 0; i < log.size(); ++i) {
      writes.push_back(log[i].rfind("write ", 0) == 0);
      if (placing == 0 && log[i].rfind("rename ", 0) == 0 &&
          log[i].find(".Temp -> ") != std::string::npos) {
        placing = static_cast<int>(i) + 1;
      }
    }
  }
  ASSERT_GT(placing, 0);
  // The first call from the `k`-th on that writes data.
  auto firstWrite = [&](int k) {
    while (k <= static_cast<int>(writes.size()) && !writes[k - 1]) ++k;
    return k;
  };
  MemoryTree reference = start;
  const int points = InstallOn(reference, 0, 0).second;
  int refused = 0, backedOut = 0;
  for (int k = 1; k <= points; ++k) {
    MemoryTree memory = start;
    int code = 0;
    {
      FaultFileSystem seam(&memory);
      seam.FailWritesFrom(k, ENOSPC);
      ScopedFileSystem scoped(&seam);
      code = Install();
    }
    const std::string shown = "the disk full from call " + std::to_string(k);
    if (code == 1) continue;  // no data written after k
    EXPECT_TRUE(firstWrite(k) > placing || !Recorded(memory))
        << shown << ", before the first placement";
    if (!Recorded(memory)) {
      // Its own record could not be written (-27), or a copy could not.
      if (code != -27) {
        ++refused;
        EXPECT_EQ(-13, code) << shown << ": " << messages;
        EXPECT_NE(std::string::npos, messages.find("nothing was changed")) << shown << messages;
      }
      ASSERT_EQ("", Diff(before, Installation(memory))) << shown;
      continue;
    }
    EXPECT_EQ(-13, code) << shown << ": " << messages;
    ++backedOut;
    DeletePayload(memory);
    EXPECT_EQ(0, BackOutOn(memory, 0, 0).first) << shown;
    EXPECT_FALSE(HoldsACopy(memory.Snapshot(tree.root()))) << shown;
    ASSERT_EQ("", Diff(before, Installation(memory))) << shown;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(backedOut, 0);
}

// A target that cannot be changed from some point of the install on (made
// immutable, in use): the install stops with -13, and the back-out, the
// target still as it is and the payload gone, gives the tree back.
TEST_F(InstallBackOutTest, ATargetThatCannotBeChangedIsBackedOutAroundIt) {
  for (const bool hotfixCase : {false, true}) {
    hotfix = hotfixCase;
    Clear();
    Make(Seed() + 9, hotfix);
    const MemoryTree start = MemoryTree::FromDisk(tree.root());
    const std::vector<std::string> before = Installation(start);
    // The call that moves the second replaced file to its backup.
    int at = 0;
    {
      MemoryTree memory = start;
      FaultFileSystem seam(&memory);
      ScopedFileSystem scoped(&seam);
      ASSERT_EQ(1, Install(1, hotfix)) << messages;
      int backups = 0;
      const std::vector<std::string> log = seam.Log();
      for (std::size_t i = 0; i < log.size() && at == 0; ++i) {
        if (log[i].rfind("rename ", 0) == 0 && log[i].find(".beforeSPK") != std::string::npos &&
            ++backups == 2) {
          at = static_cast<int>(i) + 1;
        }
      }
    }
    ASSERT_GT(at, 0);
    MemoryTree memory = start;
    FaultFileSystem seam(&memory);
    seam.FailPersistently(at, EPERM);
    ScopedFileSystem scoped(&seam);
    EXPECT_EQ(-13, Install(1, hotfix)) << messages;
    EXPECT_TRUE(Recorded(memory));
    DeletePayload(memory);
    ScopedEnv path("KOVInstallPath", tree.Path("P/win").c_str());
    KOVInsData data;
    ASSERT_EQ(0, data.Init(nullptr));
    data.InitDataMsg();
    char* name = nullptr;
    data.GetHFXLevel(name);
    EXPECT_EQ(0, hotfix ? data.RemoveHFX() : data.Rollback(10)) << hotfix;
    EXPECT_FALSE(Recorded(memory));
    EXPECT_FALSE(HoldsACopy(memory.Snapshot(tree.root())));
    EXPECT_EQ("", Diff(before, Installation(memory))) << hotfix;
  }
}

// A back-out asked to stop at each point where it asks: -14, its message
// says the back-out is to be run again, the record stays, and the next run
// finishes it.
TEST_F(InstallBackOutTest, AStoppedBackOutIsFinishedByTheNextRun) {
  Make(Seed() + 10);
  const MemoryTree start = MemoryTree::FromDisk(tree.root());
  const std::vector<std::string> before = Installation(start);
  MemoryTree reference = start;
  const int points = InstallOn(reference, 0, 0).second;
  MemoryTree interrupted = start;
  ASSERT_EQ(-13, InstallOn(interrupted, points * 2 / 3, 0).first);
  for (int at = 1;; ++at) {
    MemoryTree memory = interrupted;
    ScopedFileSystem scoped(&memory);
    ScopedEnv path("KOVInstallPath", tree.Path("P/win").c_str());
    int code = 0;
    std::string said;
    {
      KOVInsData data;
      ASSERT_EQ(0, data.Init(nullptr));
      data.InitDataMsg();
      StopAt stop(at);
      data.SetTxnEvents(&stop);
      code = data.Rollback(10);
      data.SetTxnEvents(nullptr);
      char* text = nullptr;
      data.GetDataMsg(text);
      said = text ? text : "";
      delete[] text;
    }
    if (code == 0) {
      ASSERT_GT(at, 1) << "the back-out never asked to stop";
      EXPECT_EQ("", Diff(before, Installation(memory)));
      break;
    }
    ASSERT_EQ(-14, code) << at << said;
    EXPECT_NE(std::string::npos, said.find("backed out")) << said;
    EXPECT_TRUE(Recorded(memory)) << at;
    KOVInsData again;
    ASSERT_EQ(0, again.Init(nullptr));
    EXPECT_EQ(0, again.Rollback(10)) << at;
    EXPECT_EQ("", Diff(before, Installation(memory))) << at;
  }
}

// A service pack whose new package adds a product and a configuration
// (their .toc files, and their items in the table of contents), for the
// main installation and for the SDK with its log: stopped by a crash at
// every changing call, then backed out without the payload, the tree is as
// before (PRESENT included, byte for byte).
TEST_F(InstallBackOutTest, AServicePackThatAddsItemsIsBackedOutForTheMainInstallationAndTheSdk) {
  struct Case {
    const char* name;
    const char* folder;  // below P and N
    int selector;
  } cases[] = {{"main", "win", 10}, {"SDK with its log", "ZEB2", 20}};
  for (const Case& c : cases) {
    Clear();
    selector = c.selector;
    std::mt19937 random(Seed() + 11);
    const Files old = Generate(random, 20);
    Files next = old;
    for (auto& file : next) file.second += "+";
    next["render/Render.dll"] = "render";
    next["render/fonts/Sans.ttf"] = "sans";
    const bool sdk = c.selector != 10;
    WriteInstallation("P", sdk ? Files() : old);
    WriteInstallation("N", sdk ? Files() : next);
    for (const char* root : {"P", "N"}) {
      const std::string r = std::string(root) + "/" + c.folder;
      if (sdk) {
        tree.Write(r + "/control/PRESENT",
                   Present("KOVINS-PRESENT 1\ntoc GA R1\nitem product Core\nitem product Draw\n"));
        for (const char* item : {"Core", "Draw"}) {
          tree.Write(r + "/control/" + std::string(item) + ".toc", "");
        }
        tree.Write(r + "/LevelSPK.txt", "1\n");
        tree.Write(r + "/InstallZEB2_SPK.log", "SDK GA installed\n");
        for (const auto& file : root[0] == 'P' ? old : next)
          tree.Write(r + "/" + file.first, file.second);
      }
    }
    KOVInsPayloadSpec request;
    request.old_folder = tree.Path(std::string("P/") + c.folder);
    request.new_folder = tree.Path(std::string("N/") + c.folder);
    request.out_folder = tree.Path("PAY");
    request.target = sdk ? KOVInsPayload::kSdk : KOVInsPayload::kMain;
    request.level = 2;
    request.name = "SP2";
    request.products = {"Core", "Draw"};
    request.new_products = {"Render"};
    request.new_configs = {"RenderSuite"};
    request.maps = {{"render", "Render.SP2"}};
    KOVInsPayloadReport report;
    ASSERT_EQ(0, KOVInsMakePayload(request, &report)) << c.name << ": " << report.error;

    const MemoryTree start = MemoryTree::FromDisk(tree.root());
    const std::vector<std::string> before = Installation(start);
    auto install = [&](MemoryTree& memory, int failFrom) {
      FaultFileSystem seam(&memory);
      if (failFrom) seam.FailFrom(failFrom, EIO);
      ScopedFileSystem scoped(&seam);
      ScopedEnv path("KOVInstallPath", tree.Path("P/win").c_str());
      KOVInsData data;
      EXPECT_EQ(0, data.Init(nullptr));
      data.SetAllowUnsigned(1);
      const int code = data.InstallSP(tree.Path("PAY").c_str(), c.selector);
      return std::make_pair(code, seam.changes());
    };
    MemoryTree reference = start;
    const auto done = install(reference, 0);
    ASSERT_EQ(1, done.first) << c.name;
    const std::string control = std::string("P/") + c.folder + "/control/";
    ASSERT_TRUE(reference.Find(tree.Path(control + "Render.toc"))) << c.name;
    ASSERT_TRUE(reference.Find(tree.Path(control + "RenderSuite.toc"))) << c.name;
    for (int k = 1; k <= done.second; ++k) {
      MemoryTree memory = start;
      install(memory, k);
      DeletePayload(memory);
      const std::string shown = std::string(c.name) + ", crash at call " + std::to_string(k) +
                                " of " + std::to_string(done.second);
      const bool recorded = Recorded(memory, c.folder);
      const int code = BackOutOn(memory, 0, 0).first;
      if (recorded) {
        EXPECT_EQ(0, code) << shown << ": " << messages;
      }
      ASSERT_EQ("", Diff(before, Installation(memory))) << shown;
    }
  }
}

TEST_F(InstallBackOutTest, AnInterruptedServicePackInstallIsBackedOutWhereverItStopped) {
  BackOutLoop(1, 60, 1);
}

TEST_F(InstallBackOutTest, AnInterruptedHotFixInstallIsBackedOutWhereverItStopped) {
  hotfix = true;
  BackOutLoop(1, 60, 1);
}

TEST_F(InstallBackOutTest, BackOutsWithFourJobsOnALargerTree) { BackOutLoop(4, 1500, 131); }

}  // namespace
}  // namespace kovtest
