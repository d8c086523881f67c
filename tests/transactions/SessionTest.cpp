// The lock and the resume record around the transactions, on real trees: a
// record that is not the run's own, damaged or half-written; transactions
// that wait for each other; queries that take no lock.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FaultFileSystem.h"
#include "KOVFileSystem.h"
#include "ScopedFileSystem.h"
#include "StopAt.h"
#include "TxnFixture.h"

namespace kovtest {
namespace {

using SessionTest = TxnTest;

// A run's operation on an initialised object; GetHFXLevel first stores the
// hot fix's name for RemoveHFX.
int RunOperation(KOVInsData& data, int selector) {
  if (selector != 0) return selector > 0 ? data.Rollback(selector) : data.Commit(-selector);
  char* name = nullptr;
  data.GetHFXLevel(name);
  return data.RemoveHFX();
}

TEST_F(SessionTest, AnotherTransactionsRecordIsRefusedAndChangesNothing) {
  struct Case {
    const char* what;
    std::string record;    // where the record lies
    const char* recorded;  // its head
    int selector;          // > 0 Rollback, < 0 Commit, 0 RemoveHFX
    int code;
    const char* message;  // before the record's path
    const char* shown;    // the recorded transaction in the message
  } cases[] = {
      {"a commit over a rollback", Main("control/.kovtxn"), "rollback 10 1 0", -10, -4,
       "Error Commit - An interrupted ", "Rollback(10)"},
      {"a hot-fix removal over a commit", Main("control/.kovtxn"), "commit 10 0 0", 0, -9,
       "Error Removing hot fix - An interrupted ", "Commit(10)"},
      {"a rollback with another selector", Sdk("control/.kovtxn"), "rollback 20 1 1", 15, -7,
       "Error Rollback - An interrupted ", "Rollback(20)"},
      {"a rollback over a hot-fix removal", Main("control/.kovtxn"), "removehfx 10 0 0 H HF3_7", 10,
       -7, "Error Rollback - An interrupted ", "RemoveHFX()"},
  };
  for (const Case& c : cases) {
    Outcome outcome = RunOnFreshTree(
        [&c](const InstallTreeBuilder& build) {
          build.Write(c.record, std::string("KOVINS-RECORD 1 ") + c.recorded + "\nEND\n");
        },
        [&c](KOVInsData& data) { return RunOperation(data, c.selector); });
    EXPECT_EQ(c.code, outcome.code) << c.what;
    EXPECT_EQ(TreeChanges(), outcome.changes) << c.what;
    EXPECT_EQ(std::string(c.message) + c.shown +
                  " of this installation is not finished: run it again first (" +
                  outcome.Path(c.record) + ")\n\n",
              outcome.text)
        << c.what;
  }
}

TEST_F(SessionTest, ADamagedRecordIsRefused) {
  struct Case {
    const char* what;
    std::string content;
  } cases[] = {
      {"not a record", "hello\n"},
      {"no end", "KOVINS-RECORD 1 rollback 10 1 0\nL DesignCore.SP3\n"},
      {"an entry before any list", "KOVINS-RECORD 1 rollback 10 1 0\nE b x\nEND\n"},
      {"a list name that steps out", "KOVINS-RECORD 1 rollback 10 1 0\nL ../PRESENT\nEND\n"},
      {"an unknown state", "KOVINS-RECORD 1 rollback 10 1 0\nL A\nE bx .\\a\nEND\n"},
      {"another version", "KOVINS-RECORD 2 rollback 10 1 0\nEND\n"},
  };
  for (const Case& c : cases) {
    Outcome outcome = RunOnFreshTree(
        [&c](const InstallTreeBuilder& build) { build.Write(Main("control/.kovtxn"), c.content); },
        [](KOVInsData& data) { return data.Rollback(10); });
    EXPECT_EQ(-7, outcome.code) << c.what;
    EXPECT_EQ(TreeChanges(), outcome.changes) << c.what;
    EXPECT_EQ("Error Rollback - Cannot use file " + outcome.Path(Main("control/.kovtxn")) + " : " +
                  Error(EBADMSG) + "\n\n",
              outcome.text)
        << c.what;
  }
}

// A record still under its temporary name was being written when the run
// stopped: nothing had changed, and the next run starts afresh.
TEST_F(SessionTest, AHalfWrittenRecordIsDropped) {
  Outcome plain = RunOnFreshTree(nullptr, [](KOVInsData& data) { return data.Rollback(10); });
  Outcome outcome = RunOnFreshTree(
      [](const InstallTreeBuilder& build) {
        build.Write(Main("control/.kovtxn~"), "KOVINS-RECORD 1 rollback 10 1 0\nL Desi");
      },
      [](KOVInsData& data) { return data.Rollback(10); });
  TreeChanges expected = plain.changes;
  expected[Main("control/.kovtxn~")] = kGone;
  EXPECT_EQ(plain.code, outcome.code);
  EXPECT_EQ(expected, outcome.changes);
  EXPECT_EQ(plain.text, outcome.text);
}

// A run whose record cannot be written stops before its first change.
TEST_F(SessionTest, ARecordThatCannotBeWrittenStopsBeforeAnyChange) {
  StartStandard();
  FaultFileSystem fs;
  fs.FailNth(1, ENOSPC);
  {
    ScopedFileSystem scoped(&fs);
    EXPECT_EQ(-7, data.Rollback(10));
  }
  EXPECT_EQ(std::vector<std::string>{"openwrite " + P(Main("control/.kovtxn~")) + " failed"},
            fs.Log());
  EXPECT_EQ(TreeChanges(), Changed());
  EXPECT_EQ("Error Rollback - Cannot use file " + P(Main("control/.kovtxn~")) + " : " +
                Error(ENOSPC) + "\n\n",
            Messages());
}

// A change that fails after the first one (the disk is full when PRESENT is
// written, a control list cannot be read at its turn) keeps the record: the
// next run of the same operation, once the cause is mended, ends as one run
// that was never stopped.
TEST_F(SessionTest, ARunStoppedByAFailedChangeIsFinishedByTheNextRun) {
  struct Case {
    const char* what;
    int selector;         // > 0 Rollback, < 0 Commit, 0 RemoveHFX
    std::string failing;  // the first word and path of the log line that fails
    int stoppedCode;
  } cases[] = {
      {"rollback, disk full at PRESENT", 10, "openwrite " + Main("control/.PRESENT~"), -10},
      {"hot fix, disk full at PRESENT", 0, "openwrite " + Main("control/.PRESENT~"), -10},
  };
  for (const Case& c : cases) {
    Outcome plain =
        RunOnFreshTree(nullptr, [&c](KOVInsData& data) { return RunOperation(data, c.selector); });
    TempTree fresh;
    InstallTreeBuilder build(fresh);
    build.Standard();
    std::vector<std::string> start = fresh.Snapshot();
    // The number of the failing call, from a run that records only.
    TempTree probeTree;
    InstallTreeBuilder probeBuild(probeTree);
    probeBuild.Standard();
    FaultFileSystem recorder;
    {
      KOVInsData probe;
      ASSERT_EQ(0, probeBuild.Init(probe));
      ScopedFileSystem scoped(&recorder);
      RunOperation(probe, c.selector);
    }
    const std::vector<std::string> log = recorder.Log();
    const std::string line = c.failing.substr(0, c.failing.find(' ') + 1) +
                             probeTree.Path(c.failing.substr(c.failing.find(' ') + 1));
    const auto at = std::find(log.begin(), log.end(), line);
    ASSERT_NE(log.end(), at) << c.what;

    FaultFileSystem full;
    full.FailNth(static_cast<int>(at - log.begin()) + 1, ENOSPC);
    {
      KOVInsData stopped;
      ASSERT_EQ(0, build.Init(stopped));
      ScopedFileSystem scoped(&full);
      EXPECT_EQ(c.stoppedCode, RunOperation(stopped, c.selector)) << c.what;
    }
    EXPECT_TRUE(fresh.Exists(Main("control/.kovtxn"))) << c.what;
    KOVInsData again;
    ASSERT_EQ(0, build.Init(again));
    again.InitDataMsg();
    EXPECT_EQ(plain.code, RunOperation(again, c.selector)) << c.what;
    EXPECT_EQ(plain.changes, Changes(start, fresh.Snapshot())) << c.what;
  }
}

TEST_F(SessionTest, ARunStoppedOnRequestKeepsItsRecordAndTheNextRunFinishes) {
  struct Case {
    const char* what;
    int selector;  // > 0 Rollback, < 0 Commit
    int at;        // the question answered with "stop"
  } cases[] = {
      {"rollback, before its first package", 10, 1},
      {"rollback, after its first package", 10, 2},
      {"commit, before its first package", -10, 1},
      {"commit, after its first package", -10, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome plain =
        RunOnFreshTree(nullptr, [&c](KOVInsData& data) { return RunOperation(data, c.selector); });
    TempTree fresh;
    InstallTreeBuilder build(fresh);
    build.Standard();
    const std::vector<std::string> start = fresh.Snapshot();
    {
      KOVInsData stopped;
      ASSERT_EQ(0, build.Init(stopped));
      stopped.InitDataMsg();
      StopAt events(c.at);
      stopped.SetTxnEvents(&events);
      EXPECT_EQ(-14, RunOperation(stopped, c.selector));
      EXPECT_EQ(c.at, events.asked());
      char* text = nullptr;
      stopped.GetDataMsg(text);
      ASSERT_NE(nullptr, text);
      EXPECT_NE(nullptr, std::strstr(text, "Stopped on request; run the same command again"));
      delete[] text;
      int recorded = 0;
      EXPECT_EQ(c.selector > 0 ? KOVInsData::kInterruptedRollback : KOVInsData::kInterruptedCommit,
                stopped.GetInterrupted(10, &recorded));
      EXPECT_EQ(10, recorded);
    }
    EXPECT_TRUE(fresh.Exists(Main("control/.kovtxn")));
    EXPECT_FALSE(fresh.Exists(Main("control/.kovlock")));
    KOVInsData again;
    ASSERT_EQ(0, build.Init(again));
    again.InitDataMsg();
    EXPECT_EQ(plain.code, RunOperation(again, c.selector));
    EXPECT_EQ(plain.changes, Changes(start, fresh.Snapshot()));
    EXPECT_EQ(0, again.GetInterrupted(10, nullptr));
  }
}

// Without a control folder there is nothing to lock: the operation answers
// as it always did.
TEST_F(SessionTest, NoControlFolderIsNoServicePackList) {
  builder.MainServicePack().HotFix();
  tree.MakeFolder(Sdk("code"));
  Start();
  EXPECT_EQ(-7, data.Rollback(20));
  EXPECT_EQ(-4, data.Commit(15));
  EXPECT_EQ(TreeChanges(), Changed());
  const std::string list = P(Sdk("control/SPK.list"));
  EXPECT_EQ("Error Rollback - Cannot open file " + list + " : " + Error(ENOENT) + " \n\n" +
                "Error Commit - Cannot open file " + list + " : " + Error(ENOENT) + " \n\n",
            Messages());
}

TEST_F(SessionTest, TransactionsTakeTheLockAndQueriesDoNot) {
  StartStandard();
  FaultFileSystem fs;
  ScopedFileSystem scoped(&fs);
  char* name = nullptr;
  data.GetHFXLevel(name);
  data.GetSPLevel(10);
  data.IsSPK(20);
  data.CheckIntegrity(0);
  data.CheckIntegrityZEB2(0);
  EXPECT_EQ(0, fs.Count("lock"));
  data.RemoveHFX();
  EXPECT_EQ(1, fs.Count("lock"));
  EXPECT_FALSE(tree.Exists(Main("control/.kovlock")));
}

// Two objects loaded before either runs: the second transaction waits for
// the first, then works on the PRESENT that the first wrote, so that neither
// change is undone by a stale table.
TEST_F(SessionTest, ATransactionThatWaitedWorksOnWhatTheFirstLeft) {
  builder.Standard();
  KOVInsData first, second;
  ASSERT_EQ(0, builder.Init(first));
  ASSERT_EQ(0, builder.Init(second));
  char* name = nullptr;
  first.GetHFXLevel(name);

  std::unique_ptr<KOVFileLock> held;
  ASSERT_EQ(0, KOVFileSystem::Current()->Lock(P(Main("control/.kovlock")).c_str(), &held));
  int removed = 99, rolledBack = 99;
  std::thread a([&] { removed = first.RemoveHFX(); });
  std::thread b([&] { rolledBack = second.Rollback(10); });
  // Both wait for the lock whatever the order they reach it in.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  held.reset();
  a.join();
  b.join();
  EXPECT_EQ(0, removed);
  EXPECT_GE(rolledBack, 0);
  EXPECT_EQ(Lines({"KOVINS-PRESENT 1", "toc GA R2026", "item product DesignCore",
                   "item product Drafting", "toc SP 2 SP2",
                   "item package DesignCore.SP2 DesignCore", "item package Drafting.SP2 Drafting"}),
            tree.Read(Main("control/PRESENT")));
  EXPECT_FALSE(tree.Exists(Main("control/.kovlock")));
}

// Two objects loaded before either runs, the second's transaction after the
// first has finished (it never waits for the lock): PRESENT was rewritten
// under its table, so it works on what the file says now, and neither change
// is undone. A hot fix that the first run removed is no longer installed. The
// texts the second object handed out from its old table stay valid.
TEST_F(SessionTest, ATransactionAfterAnotherFinishedWorksOnWhatItLeft) {
  const std::string rolledBackWithoutHotfix =
      Lines({"KOVINS-PRESENT 1", "toc GA R2026", "item product DesignCore", "item product Drafting",
             "toc SP 2 SP2", "item package DesignCore.SP2 DesignCore",
             "item package Drafting.SP2 Drafting"});
  const std::string removedHotfix =
      Lines({"KOVINS-PRESENT 1", "toc GA R2026", "item product DesignCore", "item product Drafting",
             "toc SP 2 SP2", "item package DesignCore.SP2 DesignCore",
             "item package Drafting.SP2 Drafting", "toc SP 3 SP3",
             "item package DesignCore.SP3 DesignCore", "item package Drafting.SP3 Drafting"});
  enum Op { kRollback, kRemoveHotfix };
  struct Case {
    const char* what;
    Op firstOp, secondOp;
    int secondCode;
    const char* secondMessages;
    const std::string& present;
  } cases[] = {
      {"rollback, then hot-fix removal", kRollback, kRemoveHotfix, 0, "", rolledBackWithoutHotfix},
      {"hot-fix removal, then rollback", kRemoveHotfix, kRollback, 0, "", rolledBackWithoutHotfix},
      {"hot-fix removal twice", kRemoveHotfix, kRemoveHotfix, -8,
       "Error Removing hot fix - No hot fix is installed\n\n", removedHotfix},
  };
  auto run = [](KOVInsData& object, Op op) {
    return op == kRollback ? object.Rollback(10) : object.RemoveHFX();
  };
  for (const Case& c : cases) {
    TempTree fresh;
    InstallTreeBuilder build(fresh);
    build.Standard();
    KOVInsData first, second;
    ASSERT_EQ(0, build.Init(first)) << c.what;
    ASSERT_EQ(0, build.Init(second)) << c.what;
    char* firstName = nullptr;
    first.GetHFXLevel(firstName);
    char* name = nullptr;
    second.GetHFXLevel(name);
    const char* level = second.GetGALevel();
    ASSERT_NE(nullptr, name) << c.what;
    ASSERT_NE(nullptr, level) << c.what;
    second.InitDataMsg();

    EXPECT_EQ(0, run(first, c.firstOp)) << c.what;
    EXPECT_EQ(c.secondCode, run(second, c.secondOp)) << c.what;
    EXPECT_EQ(c.present, fresh.Read(Main("control/PRESENT"))) << c.what;
    char* text = nullptr;
    second.GetDataMsg(text);
    EXPECT_EQ(c.secondMessages, std::string(text ? text : "")) << c.what;
    delete[] text;
    EXPECT_EQ("HF3_7", std::string(name)) << c.what;
    EXPECT_EQ("R2026", std::string(level)) << c.what;
  }
}

// Another tool replaced the hot fix (HF3_7 by HF3_8) after the object was
// loaded: PRESENT has the same size and, within the clock's resolution, the
// same time stamp. The transaction still works on what the file says now: a
// removal of the hot fix that is gone answers that none is installed, and a
// rollback ends as a fresh object's on the rewritten tree; HF3_8 is never
// lost from PRESENT.
TEST_F(SessionTest, APresentRewrittenWithTheSameSizeAndTimeIsReadAgain) {
  // The tree with HF3_8 in place of HF3_7, PRESENT's size and time kept.
  const auto replaceHotfix = [](const InstallTreeBuilder& b, const TempTree& t) {
    namespace fs = std::filesystem;
    const std::string present = t.Path(Main("control/PRESENT"));
    const fs::file_time_type stamp = fs::last_write_time(present);
    std::string text = t.Read(Main("control/PRESENT"));
    for (std::size_t at; (at = text.find("HF3_7")) != std::string::npos;) text[at + 4] = '8';
    b.Write(Main("control/PRESENT"), text);
    fs::last_write_time(present, stamp);
    b.Write(Main("control/HF3_8"),
            InstallTreeBuilder::ControlList({"win/code/bin/hotfix.dll", "win/control/HF3_8"}));
    b.Write(Main("control/HF3_8.toc"), "toc HF3_8\n");
  };
  struct Case {
    const char* what;
    int selector;  // 10: Rollback(10), 0: RemoveHFX
  } cases[] = {{"RemoveHFX", 0}, {"Rollback(10)", 10}};
  for (const Case& c : cases) {
    // What a fresh object does on the rewritten tree.
    TempTree reference;
    InstallTreeBuilder referenceBuild(reference);
    referenceBuild.Standard();
    replaceHotfix(referenceBuild, reference);
    const std::string rewritten = reference.Read(Main("control/PRESENT"));
    int expected = -8;
    std::string expectedPresent = rewritten;
    if (c.selector != 0) {
      KOVInsData fresh;
      ASSERT_EQ(0, referenceBuild.Init(fresh)) << c.what;
      expected = RunOperation(fresh, c.selector);
      expectedPresent = reference.Read(Main("control/PRESENT"));
    }

    TempTree t;
    InstallTreeBuilder build(t);
    build.Standard();
    KOVInsData stale;
    ASSERT_EQ(0, build.Init(stale)) << c.what;
    char* name = nullptr;
    stale.GetHFXLevel(name);  // HF3_7, the name a removal works on
    const std::size_t size = t.Read(Main("control/PRESENT")).size();
    replaceHotfix(build, t);
    ASSERT_EQ(size, t.Read(Main("control/PRESENT")).size());
    ASSERT_EQ(rewritten, t.Read(Main("control/PRESENT")));
    EXPECT_EQ(expected, c.selector ? stale.Rollback(c.selector) : stale.RemoveHFX()) << c.what;
    EXPECT_EQ(expectedPresent, t.Read(Main("control/PRESENT"))) << c.what;
  }
}

}  // namespace
}  // namespace kovtest
