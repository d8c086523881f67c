// The transactions with several jobs (SetJobs) on real trees: the end state,
// the result and the messages are those of one job, whatever the number of
// workers, on a tree whose lists hold what makes a run more than renames:
// entries left alone with a warning, the list's own entry, files a package
// added, a read-only file, one folder spelled two ways, files in many
// folders.
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "KOVSystem.h"
#include "TxnFixture.h"

namespace kovtest {
namespace {

// The standard tree with, in the first package and in the hot fix, files in
// eight folders (most with a backup, some added by the package, one
// read-only), entries that are left alone (a folder, a control file, a path
// out of the tree) and a backup listed as a file, through "." in its
// folder's path.
void BuildMixedTree(const InstallTreeBuilder& b) {
  std::vector<std::string> design = {"win/code/bin/design.dll", "win/code/bin/design.res",
                                     "win/code/bin/newtool.exe", "win/control/DesignCore.SP3"};
  std::vector<std::string> hotfix = {"win/code/bin/hotfix.dll", "win/code/bin/hfnew.dll",
                                     "win/control/HF3_7"};
  // Enough files for the workers to be worth starting (FolderWork).
  for (int i = 0; i < 1600; ++i) {
    const std::string name = "code/d" + std::to_string(i % 8) + "/f" + std::to_string(i);
    b.Write(Main(name), "f" + std::to_string(i) + " SP3", i == 17);
    if (i % 5 != 0) b.Write(Main(name + ".beforeSPK"), "f" + std::to_string(i) + " SP2");
    (i % 2 == 0 ? design : hotfix).push_back("win/" + name);
  }
  // The backup of the last file of a folder, listed as a file of its own
  // and with the folder spelled another way: a job that took that spelling
  // for another folder would delete it before the file is restored from it.
  design.push_back("win/code/./d6/f1598.beforeSPK");
  hotfix.push_back("win/code/./d7/f1599.beforeSPK");
  // Two left alone before any step, then one left alone by a worker.
  design.push_back("win/../early.dll");
  design.push_back("win/code/../later.dll");
  design.push_back("win/code/d4");  // a folder
  design.push_back("win/control/PRESENT");
  hotfix.push_back("win/control/SPK.list");
  hotfix.push_back("win/code/d5");
  hotfix.push_back("win/../outside.dll");
  b.Write(Main("code/d4.beforeSPK"), "folder's backup");
  b.Write(Main("control/DesignCore.SP3"), InstallTreeBuilder::ControlList(design));
  b.Write(Main("control/HF3_7"), InstallTreeBuilder::ControlList(hotfix));
}

// `text` with the tree's root taken out: each run has a tree of its own.
std::string WithoutRoot(std::string text, const std::string& root) {
  for (std::size_t at; (at = text.find(root)) != std::string::npos;) {
    text.replace(at, root.size(), "<root>");
  }
  return text;
}

// Runs `operation` on a fresh tree made by `build` with each number of
// `jobs` (the first 1) and expects each run to end as the first: the same
// result, messages and files. Returns the first run's outcome.
Outcome ExpectEndsAsOneJob(const std::function<void(const InstallTreeBuilder&)>& build,
                           const std::function<int(KOVInsData&)>& operation,
                           std::initializer_list<int> jobs, const std::string& name) {
  Outcome one;
  for (const int count : jobs) {
    Outcome run = RunOnFreshTree(build, [&operation, count](KOVInsData& d) {
      EXPECT_EQ(count, d.SetJobs(count));
      return operation(d);
    });
    run.text = WithoutRoot(run.text, run.root);
    if (count == 1) {
      one = run;
      continue;
    }
    const std::string label = name + ", " + std::to_string(count) + " jobs";
    EXPECT_EQ(one.code, run.code) << label;
    EXPECT_EQ(one.text, run.text) << label;
    EXPECT_EQ(one.changes, run.changes) << label;
  }
  return one;
}

// A service pack of many small lists, three packages to a folder: 3 to 40
// files each, some without their file or without a backup, half with their
// own entry, a few naming another package's file or holding a word too long
// to be read whole, and one long list among them. The check pass before the
// first change holds the entries of many lists at once.
void BuildManySmallLists(const InstallTreeBuilder& b) {
  std::string names = "DesignCore.SP3\r\nDrafting.SP3\r\n";
  for (int p = 0; p < 200; ++p) {
    const std::string name = "Pack" + std::to_string(p) + ".SP3";
    const std::string folder = "code/s" + std::to_string(p / 3) + "/";
    std::vector<std::string> entries;
    for (int i = 0, files = 3 + p * 7 % 38; i < files; ++i) {
      const std::string file = folder + "p" + std::to_string(p) + "f" + std::to_string(i);
      if (i % 11 != 5) b.Write(Main(file), name + " " + std::to_string(i));
      if (i % 7 != 3) b.Write(Main(file + ".beforeSPK"), "before " + std::to_string(i));
      entries.push_back("win/" + file);
    }
    if (p % 2 == 0) entries.push_back("win/control/" + name);
    if (p % 4 == 0) b.Write(Main("control/" + name + ".beforeSPK"), "list before");
    if (p % 40 == 7) entries.push_back("win/code/bin/design.dll");
    // One long list, so that a batch of the check ends among the small
    // lists after it: 14,000 entries naming files the tree lacks.
    for (int i = 0; p == 10 && i < 14000; ++i) {
      entries.push_back("win/code/l" + std::to_string(i % 7) + "/f" + std::to_string(i));
    }
    std::string list = InstallTreeBuilder::ControlList(entries);
    if (p % 60 == 11) list += std::string(1500, 'x') + " 9\n";
    b.Write(Main("control/" + name), list);
    names += name + "\r\n";
  }
  b.Write(Main("control/SPK.list"), names);
}

// The progress reports as one text, to be compared whole, and the resume
// record as the check pass wrote it, read when the steps start.
class ProgressAndRecord : public KOVInsProgress {
 public:
  void OnProgress(const char* operation, long long done, long long total) override {
    shown +=
        std::string(operation) + " " + std::to_string(done) + "/" + std::to_string(total) + "\n";
    if (record.empty() && std::string(operation) == "rollback") {
      const std::string path =
          std::string(KOVGetEnv("KOVInstallPath")) + Sep() + "control" + Sep() + ".kovtxn";
      std::ifstream file(path, std::ios::binary);
      record.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
  }
  std::string shown;
  std::string record;
};

// The record that the check pass writes before the first change, the
// warnings, the progress reports and the end of the whole rollback are
// those of one job, for any number of jobs, replayed (KOVInsJobsSeed) or
// not.
TEST(JobsTest, TheRecordOfManySmallListsIsThatOfOneJob) {
  struct Case {
    int jobs;
    const char* seed;
  } cases[] = {{1, ""}, {2, ""}, {8, ""}, {8, "7"}};
  Outcome one;
  std::string oneRecord, oneShown;
  for (const Case& c : cases) {
    ScopedEnv seed("KOVInsJobsSeed", c.seed);
    const std::string label = std::to_string(c.jobs) + " jobs, seed '" + c.seed + "'";
    ProgressAndRecord seen;
    Outcome run = RunOnFreshTree(BuildManySmallLists, [&c, &seen](KOVInsData& d) {
      d.SetJobs(c.jobs);
      d.SetProgress(&seen);
      return d.Rollback(10);
    });
    run.text = WithoutRoot(run.text, run.root);
    if (c.jobs == 1) {
      one = run;
      oneRecord = seen.record;
      oneShown = seen.shown;
      // The tree is what it is meant to be: every kind of entry recorded,
      // list after list, the long words warned about, the packages undone.
      for (const char* part :
           {"L Pack0.SP3\nE bl .\\win\\code\\s0\\p0f0\n", "E bl .\\win\\control\\Pack0.SP3\n",
            "E l .\\win\\control\\Pack2.SP3\n", "E b .\\win\\code\\s1\\p3f5\n",
            "E l .\\win\\code\\s1\\p3f3\n", "E - .\\win\\code\\s5\\p16f38\n", "L Pack199.SP3\n"}) {
        EXPECT_NE(std::string::npos, seen.record.find(part)) << part;
      }
      EXPECT_NE(std::string::npos, run.text.find("too long to be read whole")) << run.text;
      EXPECT_EQ(0, run.code) << run.text;
      EXPECT_EQ(kGone, run.changes[Main("control/Pack199.SP3")]);
      EXPECT_EQ("before 0", run.changes[Main("code/s66/p199f0")]);
      EXPECT_GT(run.changes.size(), 6000u);
      continue;
    }
    EXPECT_EQ(oneRecord, seen.record) << label;
    EXPECT_EQ(oneShown, seen.shown) << label;
    EXPECT_EQ(one.code, run.code) << label;
    EXPECT_EQ(one.text, run.text) << label;
    EXPECT_EQ(one.changes, run.changes) << label;
  }
}

// A control list that fails the check part-way, after more entries than
// the check holds at once: the same result and messages for every number
// of jobs, the record abandoned, nothing changed.
TEST(JobsTest, AListThatFailsTheCheckPartWayChangesNothing) {
  struct Case {
    const char* what;
    const char* list;  // the list that fails
    bool folder;       // made a folder, else removed
    int code;
    int error;  // in the message, 0 for none
  } cases[] = {
      {"a list that cannot be opened", "control/Pack150.SP3", true, -9, EISDIR},
      {"a list that is missing", "control/Pack180.SP3", false, -8, 0},
  };
  for (const Case& c : cases) {
    const auto build = [&c](const InstallTreeBuilder& b) {
      BuildManySmallLists(b);
      std::remove(b.tree().Path(Main(c.list)).c_str());
      if (c.folder) b.tree().MakeFolder(Main(c.list));
    };
    std::string textOne;
    for (const int jobs : {1, 2, 8}) {
      const std::string label = std::string(c.what) + ", " + std::to_string(jobs) + " jobs";
      Outcome run = RunOnFreshTree(build, [jobs](KOVInsData& d) {
        d.SetJobs(jobs);
        return d.Rollback(10);
      });
      EXPECT_EQ(c.code, run.code) << label << run.text;
      EXPECT_EQ(TreeChanges(), run.changes) << label;
      const std::string path = run.Path(Main(c.list));
      const std::string ending =
          c.error ? "Error Rollback - Cannot open file " + path + " : " + Error(c.error) + "\n\n"
                  : "Error Rollback - File " + path + " is not found \n\n";
      ASSERT_GE(run.text.size(), ending.size()) << label << run.text;
      EXPECT_EQ(ending, run.text.substr(run.text.size() - ending.size())) << label;
      run.text = WithoutRoot(run.text, run.root);
      if (jobs == 1) textOne = run.text;
      EXPECT_EQ(textOne, run.text) << label;
    }
  }
}

// A list longer than the entries the calling thread holds at once (it then
// waits for the oldest to be done), its folders coming back after other
// folders' runs, with entries left alone all along: the end state and the
// messages are those of one job.
TEST(JobsTest, AListLongerThanTheEntriesInHandEndsAsOne) {
  const auto build = [](const InstallTreeBuilder& b) {
    std::vector<std::string> hotfix = {"win/code/bin/hotfix.dll", "win/code/bin/hfnew.dll",
                                       "win/control/HF3_7"};
    for (int i = 0; i < 20000; ++i) {
      // First a folder of 2,000 files to restore, slow beside the rest, so
      // that the calling thread reads far ahead of its oldest entry; then
      // runs of 250 entries, each folder's second run 9,000 entries on, one
      // in ten with its files (the others name none: nothing to do).
      const int folder = i < 2000 ? 0 : 1 + (i - 2000) / 250 % 36;
      const std::string name = "code/h" + std::to_string(folder) + "/f" + std::to_string(i);
      if (i < 2000 || i % 10 == 0) b.Write(Main(name), "f" + std::to_string(i) + " HF");
      if (i < 2000 || i % 20 == 0) b.Write(Main(name + ".beforeSPK"), "f" + std::to_string(i));
      hotfix.push_back("win/" + name);
      if (i % 1999 == 0) hotfix.push_back("win/code/h3");  // a folder: left alone by a worker
      if (i % 3001 == 0) hotfix.push_back("win/../out" + std::to_string(i) + ".dll");
    }
    b.Write(Main("control/HF3_7"), InstallTreeBuilder::ControlList(hotfix));
  };
  const Outcome one = ExpectEndsAsOneJob(
      build,
      [](KOVInsData& d) {
        char* name = nullptr;
        d.GetHFXLevel(name);
        return d.RemoveHFX();
      },
      {1, 8}, "RemoveHFX");
  EXPECT_NE(std::string::npos, one.text.find("it is a folder")) << one.text;
  EXPECT_GT(one.changes.size(), 2000u);
}

// A file named twice, in one list or in two packages, is restored once:
// the second entry finds its backup gone and leaves the file the first put
// back, whatever the number of jobs. The end is that of the lists naming it
// once.
TEST(JobsTest, AFileNamedTwiceIsRestoredOnce) {
  auto rollback = [](KOVInsData& d) { return d.Rollback(10); };
  struct Case {
    const char* name;
    const char* list;                  // written anew
    std::vector<std::string> entries;  // naming one file twice
    int (*run)(KOVInsData&);
  } cases[] = {
      {"Rollback(10), one list",
       "control/DesignCore.SP3",
       {"win/code/bin/design.dll", "win/code/bin/design.res", "win/code/bin/newtool.exe",
        "win/control/DesignCore.SP3", "win/code/bin/design.dll"},
       rollback},
      {"Rollback(10), two packages",
       "control/Drafting.SP3",
       {"win/code/bin/draft.dll", "win/code/data/draft.cfg", "win/code/bin/design.dll"},
       rollback},
      {"RemoveHFX",
       "control/HF3_7",
       {"win/code/bin/hotfix.dll", "win/code/bin/hfnew.dll", "win/control/HF3_7",
        "win/code/bin/hotfix.dll"},
       [](KOVInsData& d) {
         char* name = nullptr;
         d.GetHFXLevel(name);
         return d.RemoveHFX();
       }},
  };
  for (const Case& c : cases) {
    const Outcome once = RunOnFreshTree(nullptr, c.run);
    for (const int jobs : {1, 4}) {
      const Outcome twice = RunOnFreshTree(
          [&c](const InstallTreeBuilder& b) {
            b.Write(Main(c.list), InstallTreeBuilder::ControlList(c.entries));
          },
          [&c, jobs](KOVInsData& d) {
            d.SetJobs(jobs);
            return c.run(d);
          });
      const std::string label = std::string(c.name) + ", " + std::to_string(jobs) + " jobs";
      EXPECT_EQ(once.code, twice.code) << label << twice.text;
      EXPECT_EQ(once.changes, twice.changes) << label;
    }
  }
}

// A service pack of many packages whose files share folders: the workers go
// on from one package to the next. Each package also names a file of the
// one before (restored once, by the first), its own list, and entries left
// alone, whose warnings name their own package's list.
void BuildManyPackages(const InstallTreeBuilder& b) {
  std::string spkList;
  for (int p = 0; p < 20; ++p) {
    const std::string package = "Pack" + std::to_string(p) + ".SP3";
    std::vector<std::string> entries;
    for (int i = 0; i < 36; ++i) {
      const int n = p * 36 + i;
      const std::string name = "code/m" + std::to_string(n % 7) + "/g" + std::to_string(n);
      b.Write(Main(name), "g" + std::to_string(n) + " SP3", n == 100);
      if (n % 4 != 0) b.Write(Main(name + ".beforeSPK"), "g" + std::to_string(n) + " SP2");
      entries.push_back("win/" + name);
    }
    if (p > 0) {
      const int n = p * 36 - 1;
      entries.push_back("win/code/m" + std::to_string(n % 7) + "/g" + std::to_string(n));
    }
    if (p % 7 == 2) entries.push_back("win/code/m5");  // a folder
    if (p % 9 == 4) entries.push_back("win/../away" + std::to_string(p) + ".dll");
    entries.push_back("win/control/" + package);
    b.Write(Main("control/" + package), InstallTreeBuilder::ControlList(entries));
    b.Write(Main("control/" + package + ".toc"), "toc " + package + "\n");
    spkList += package + "\n";
  }
  b.Write(Main("control/SPK.list"), spkList);
}

TEST(JobsTest, EveryNumberOfJobsEndsAsOne) {
  const auto commit = [](KOVInsData& d) { return d.Commit(10); };
  const auto rollback = [](KOVInsData& d) { return d.Rollback(10); };
  struct Case {
    const char* name;
    void (*build)(const InstallTreeBuilder&);
    int (*run)(KOVInsData&);
    // What shows the tree is what it is meant to be: texts of the messages,
    // files changed at least.
    std::vector<const char*> texts;
    std::size_t changes;
  } cases[] = {
      {"Commit(10)", BuildMixedTree, commit, {"it is a folder", "control folder"}, 60},
      {"Rollback(10)", BuildMixedTree, rollback, {"it is a folder", "control folder"}, 60},
      {"RemoveHFX",
       BuildMixedTree,
       [](KOVInsData& d) {
         char* name = nullptr;
         d.GetHFXLevel(name);
         return d.RemoveHFX();
       },
       {"it is a folder", "control folder"},
       60},
      // Warnings name the list of their own package.
      {"Commit(10), many packages",
       BuildManyPackages,
       commit,
       {"Pack9.SP3 was left alone", "Pack13.SP3 was left alone"},
       400},
      {"Rollback(10), many packages",
       BuildManyPackages,
       rollback,
       {"Pack9.SP3 was left alone", "Pack13.SP3 was left alone"},
       400},
  };
  for (const Case& c : cases) {
    const Outcome one = ExpectEndsAsOneJob(c.build, c.run, {1, 2, 8}, c.name);
    for (const char* text : c.texts) {
      EXPECT_NE(std::string::npos, one.text.find(text)) << c.name << ": " << text << one.text;
    }
    EXPECT_GT(one.changes.size(), c.changes) << c.name;
  }
}

// A package whose entry the table cannot take out fails the rollback once
// its files are restored (-10): the package after it is left as it is, with
// several jobs too, though the workers would have gone on to it.
TEST(JobsTest, APackageThatFailsTheRollbackEndsItAsOneJob) {
  const auto build = [](const InstallTreeBuilder& b) {
    // SdkCore is an item of the SDK's GA table, which a rollback of the SDK
    // does not cover.
    b.Write(Sdk("control/SPK.list"), "SdkCore\nSdkCore.ZSP1\n");
    std::vector<std::string> entries;
    for (int i = 0; i < 700; ++i) {
      const std::string name = "code/s" + std::to_string(i % 3) + "/c" + std::to_string(i);
      b.Write(Sdk(name), "c SP");
      b.Write(Sdk(name + ".beforeSPK"), "c GA");
      entries.push_back(name);
    }
    b.Write(Sdk("control/SdkCore"), InstallTreeBuilder::ControlList(entries));
  };
  const Outcome one = ExpectEndsAsOneJob(
      build, [](KOVInsData& d) { return d.Rollback(20); }, {1, 8}, "Rollback(20)");
  EXPECT_EQ(-10, one.code) << one.text;
  EXPECT_EQ(0u, one.changes.count(Sdk("code/sdknew.h")));  // the next package: as it was
  EXPECT_GT(one.changes.size(), 700u);
}

TEST(JobsTest, SetJobsAnswersTheNumberItWillUse) {
  struct Case {
    int asked;
    int answered;  // -1: the machine's processors, between 1 and 8
  } cases[] = {{1, 1}, {2, 2}, {8, 8}, {64, 64}, {65, 64}, {1000, 64}, {0, -1}};
  for (const Case& c : cases) {
    KOVInsData data;
    const int answered = data.SetJobs(c.asked);
    if (c.answered < 0) {
      EXPECT_GE(answered, 1) << c.asked;
      EXPECT_LE(answered, 8) << c.asked;
    } else {
      EXPECT_EQ(c.answered, answered) << c.asked;
    }
    // A negative number changes nothing, and a copy keeps the number.
    EXPECT_EQ(answered, data.SetJobs(-3)) << c.asked;
    KOVInsData copy(data);
    EXPECT_EQ(answered, copy.SetJobs(-1)) << c.asked;
  }
  KOVInsData fresh;
  EXPECT_EQ(1, fresh.SetJobs(-1));  // the default is one job
}

}  // namespace
}  // namespace kovtest
