// Transactions in real processes on a real tree. A child process is killed
// at a chosen changing call (SIGKILL, or TerminateProcess on Windows), then
// the parent runs the same operation: it must end with the tree and the
// result of one uninterrupted run, with one job or eight in the killed run
// and in the next. Two children started together on one tree: one does the
// work, the other finds nothing pending.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "InstallTreeBuilder.h"
#include "KOVInsData.h"
#include "KOVSystem.h"
#include "TempTree.h"
#include "TxnOperation.h"

namespace kovtest {
namespace {

struct Operation {
  const char* word;  // the helper's name for it
  int nothingPending;
};

const Operation kOperations[] = {
    {"commit10", -4}, {"rollback10", -7}, {"rollback20", -7}, {"removehfx", -8}};

std::string Helper() {
  return ProgramFolder() + Sep() + "kov_txn_child" + (KOVPathSeparator == '\\' ? ".exe" : "");
}

// What a helper that ended wrote: its result and its number of changing calls.
struct Report {
  int code = 1000;
  long calls = 0;
};

Report ReadReport(const std::string& path) {
  Report report;
  if (std::FILE* in = std::fopen(path.c_str(), "r")) {
    if (std::fscanf(in, "%d %ld", &report.code, &report.calls) != 2) report.code = 1000;
    std::fclose(in);
  }
  return report;
}

// A standard tree with KOVInstallPath on it.
class ProcessTree {
 public:
  ProcessTree()
      : build_(tree), path_("KOVInstallPath", tree.Path(InstallTreeBuilder::kMain).c_str()) {
    build_.Standard();
  }
  TempTree tree;

 private:
  InstallTreeBuilder build_;
  ScopedEnv path_;
};

class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest() : noCatalogs("KOVMsgCatalogPath", scratch.Path("no-catalogs").c_str()) {}

  // Runs the helper to its end or to its kill.
  ChildProcess::Ended RunHelper(const std::string& operation, long killAt,
                                const std::string& report, int jobs = 1) {
    ChildProcess child;
    EXPECT_TRUE(
        child.Start(Helper(), {operation, std::to_string(killAt), report, std::to_string(jobs)}))
        << Helper();
    return child.Wait();
  }

  TempTree scratch;  // the helpers' reports, outside the trees
  ScopedEnv noCatalogs;
};

TEST_F(ProcessTest, AKilledTransactionIsFinishedByTheNextRun) {
  for (const Operation& op : kOperations) {
    ProcessTree reference;
    const std::string report = scratch.Path(std::string(op.word) + ".report");
    ASSERT_EQ(0, RunHelper(op.word, 0, report).code) << op.word;
    const Report uninterrupted = ReadReport(report);
    ASSERT_GT(uninterrupted.calls, 4) << op.word;
    const std::vector<std::string> expected = reference.tree.Snapshot();

    const long last = uninterrupted.calls;
    for (const int jobs : {1, 8}) {
      for (long k : {1L, last / 4, last / 2, last - 2, last}) {
        const std::string at = std::string(op.word) + ", kill at call " + std::to_string(k) +
                               " of " + std::to_string(last) + ", " + std::to_string(jobs) +
                               " jobs";
        ProcessTree tree;
        EXPECT_TRUE(RunHelper(op.word, k, report, jobs).killed) << at;
        KOVInsData data;
        ASSERT_EQ(0, data.Init(nullptr)) << op.word;
        data.SetJobs(jobs);
        EXPECT_EQ(uninterrupted.code, RunTxnOperation(data, op.word)) << at;
        EXPECT_EQ(TreeChanges(), Changes(expected, tree.tree.Snapshot())) << at;
      }
    }
  }
}

TEST_F(ProcessTest, TwoProcessesOnOneTreeRunOneAfterTheOther) {
  for (const Operation& op : kOperations) {
    ProcessTree reference;
    const std::string report = scratch.Path(std::string(op.word) + ".report");
    ASSERT_EQ(0, RunHelper(op.word, 0, report).code) << op.word;
    const int code = ReadReport(report).code;

    ProcessTree tree;
    const std::string first = scratch.Path("first"), second = scratch.Path("second");
    ChildProcess a, b;
    ASSERT_TRUE(a.Start(Helper(), {op.word, "0", first}));
    ASSERT_TRUE(b.Start(Helper(), {op.word, "0", second}));
    EXPECT_EQ(0, a.Wait().code) << op.word;
    EXPECT_EQ(0, b.Wait().code) << op.word;
    std::vector<int> codes = {ReadReport(first).code, ReadReport(second).code};
    std::sort(codes.begin(), codes.end());
    std::vector<int> expected = {op.nothingPending, code};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, codes) << op.word;
    EXPECT_EQ(TreeChanges(), Changes(reference.tree.Snapshot(), tree.tree.Snapshot())) << op.word;
  }
}

}  // namespace
}  // namespace kovtest
