// What the transactions refuse or leave alone so that nothing outside the
// installation is touched and nothing is half done: list names that name no
// control list, paths that would not fit, entries that step out of the base
// folder, and a PRESENT that cannot be written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "KOVSystem.h"
#include "TxnFixture.h"

namespace kovtest {
namespace {

using SafetyTest = TxnTest;

// Each name is refused as if it had no control list, though a file of that
// name may exist in the control folder.
TEST_F(SafetyTest, ListNamesOutsideTheNameRuleNameNoControlList) {
  std::string longName(256, 'n');
  const char* names[] = {"PRESENT",          "present", "SPK.list", "DesignCore.toc", ".hidden",
                         "..\\win\\NLS.txt", "a/b",     "CON",      "nul.txt",        "LPT1",
                         longName.c_str()};
  for (const char* name : names) {
    for (int operation = 0; operation < 2; ++operation) {
      Outcome run = RunOnFreshTree(
          [name](const InstallTreeBuilder& b) {
            b.Write(Main("control/.hidden"), ".\\win\\code\\bin\\design.dll\n");
            b.Write(Main("control/SPK.list"), std::string("Drafting.SP3 ") + name + "\n");
          },
          [operation](KOVInsData& d) { return operation == 0 ? d.Commit(10) : d.Rollback(10); });
      EXPECT_EQ(operation == 0 ? -5 : -8, run.code) << name;
      EXPECT_EQ(TreeChanges(), run.changes) << name;
      EXPECT_NE(std::string::npos, run.text.find(" is not found \n")) << name << ": " << run.text;
    }
  }
}

TEST_F(SafetyTest, AHotFixNameOutsideTheRuleNamesNoControlList) {
  builder.Standard();
  builder.Write(Main("control/PRESENT"),
                Lines({"KOVINS-PRESENT 1", "toc GA R2026", "item product DesignCore",
                       "toc HF 3 DesignCore.toc", "item package HFX.DesignCore DesignCore"}));
  builder.Write(Main("control/DesignCore.toc"), ".\\win\\code\\bin\\design.dll\n");
  Start();
  char* name = nullptr;
  ASSERT_EQ(3, data.GetHFXLevel(name));
  EXPECT_EQ(-8, data.RemoveHFX());
  EXPECT_EQ("Error Removing hot fix - File DesignCore.toc is not found \n\n", Messages());
  EXPECT_EQ(TreeChanges(), Changed());
}

// Entries whose path would leave the base folder are left alone with a
// warning; the rest of the list is done and the result is the same.
TEST_F(SafetyTest, EntriesOutsideTheBaseFolderAreLeftAlone) {
  std::string absolute = tree.Path("victim.txt");
  for (char& c : absolute) {
    if (c == '/') c = '\\';
  }
  // Commit names the backup from the whole entry: an entry of two characters
  // is a name there, and an absolute path behind a lead is a relative one.
  struct Case {
    std::string entry;
    const char* reason;
    bool commitWarns;
  } cases[] = {
      {".\\..\\victim.txt", "its path has a '..' step", true},
      {".\\win\\..\\..\\victim.txt", "its path has a '..' step", true},
      {"xx" + absolute, "its path is absolute", false},
      {"ab", "it names no file", false},
  };
  for (const Case& c : cases) {
    for (int operation = 0; operation < 2; ++operation) {
      Outcome run = RunOnFreshTree(
          [&c](const InstallTreeBuilder& b) {
            b.Write("victim.txt", "victim");
            b.Write("victim.txt.beforeSPK", "victim before");
            b.Write(Main("control/Drafting.SP3"), c.entry + "\n.\\win\\code\\bin\\draft.dll 5\n");
          },
          [operation](KOVInsData& d) { return operation == 0 ? d.Rollback(10) : d.Commit(10); });
      EXPECT_EQ(0, run.code) << c.entry;
      EXPECT_EQ(0u, run.changes.count("victim.txt")) << c.entry;
      EXPECT_EQ(0u, run.changes.count("victim.txt.beforeSPK")) << c.entry;
      // The next entry was done.
      EXPECT_EQ(kGone, run.changes[Main("code/bin/draft.dll.beforeSPK")]) << c.entry;
      std::string expected = std::string("Warning ") + (operation == 0 ? "Rollback" : "Commit") +
                             " - Entry " + c.entry + " of " +
                             run.Path(Main("control/Drafting.SP3")) +
                             " was left alone: " + c.reason + "\n\n";
      if (operation == 1 && !c.commitWarns) expected = "";
      EXPECT_EQ(expected, run.text) << c.entry;
    }
  }
}

TEST_F(SafetyTest, CommitChecksTheWholeEntryLeadIncluded) {
  builder.Standard();
  builder.Write("victim.txt.beforeSPK", "victim before");
  builder.Write(Main("control/Drafting.SP3"), "..\\victim.txt\n");
  Start();
  EXPECT_EQ(0, data.Commit(10));
  EXPECT_TRUE(tree.Exists("victim.txt.beforeSPK"));
  EXPECT_EQ("Warning Commit - Entry ..\\victim.txt of " + P(Main("control/Drafting.SP3")) +
                " was left alone: its path has a '..' step\n\n",
            Messages());
}

TEST_F(SafetyTest, HotFixEntriesOutsideTheBaseFolderAreLeftAlone) {
  builder.Standard();
  builder.Write("victim.txt", "victim");
  builder.Write(Main("control/HF3_7"), ".\\..\\victim.txt 1\n.\\win\\code\\bin\\hotfix.dll\n");
  Start();
  char* name = nullptr;
  data.GetHFXLevel(name);
  EXPECT_EQ(0, data.RemoveHFX());
  EXPECT_EQ("victim", tree.Read("victim.txt"));
  EXPECT_EQ("hotfix before", tree.Read(Main("code/bin/hotfix.dll")));
  EXPECT_EQ("Warning Removing hot fix - Entry .\\..\\victim.txt of " + P(Main("control/HF3_7")) +
                " was left alone: its path has a '..' step\n\n",
            Messages());
}

// A list name whose control list's path would not fit is one without a
// control list; nothing is cut, and the message shows the whole path.
TEST_F(SafetyTest, AControlListPathThatDoesNotFitIsMissing) {
  std::string name(255 - tree.Path(Main("control")).size() + 10, 'L');
  builder.Standard();
  builder.Write(Main("control/SPK.list"), "Drafting.SP3 " + name + "\n");
  Start();
  EXPECT_EQ(-8, data.Rollback(10));
  EXPECT_EQ("Error Rollback - File " + P(Main("control/" + name)) + " is not found \n\n",
            Messages());
  EXPECT_EQ(-5, data.Commit(10));
  EXPECT_EQ("Error Commit - File " + P(Main("control/" + name)) + " is not found \n\n", Messages());
  EXPECT_EQ(TreeChanges(), Changed());
}

// The level file's backup is the longest path that Rollback composes in the
// installation folder: with a folder of 237 characters (Init finds up to 239)
// it alone does not fit, and Rollback stops before its first change.
TEST_F(SafetyTest, ALevelPathThatDoesNotFitStopsBeforeAnyChange) {
  // The control files fit; LevelSPK.txt.beforeSPK is one past the longest
  // path the platform takes.
  const std::string main =
      kovtest::FolderOfLength(tree, KOVPathLimit - std::strlen("/LevelSPK.txt.beforeSPK"));
  try {
    tree.Write(main + "/control/PRESENT", Lines({"KOVINS-PRESENT 1", "toc GA R2026"}));
  } catch (const std::exception& e) {
    GTEST_SKIP() << "the temporary folder holds no path this long: " << e.what();
  }
  tree.Write(main + "/control/SPK.list", "");
  ScopedEnv installPath("KOVInstallPath", tree.Path(main).c_str());
  KOVInsData object;
  ASSERT_EQ(0, object.Init(nullptr));
  object.InitDataMsg();
  std::vector<std::string> start = tree.Snapshot();
  EXPECT_EQ(-7, object.Rollback(10));
  EXPECT_EQ(TreeChanges(), Changes(start, tree.Snapshot()));
  char* text = nullptr;
  object.GetDataMsg(text);
  EXPECT_EQ("Error Rollback - Cannot open file " + tree.Path(main + "/LevelSPK.txt.beforeSPK") +
                " : " + Error(ENAMETOOLONG) + " \n\n",
            text);
  delete[] text;
}

// PRESENT is written to a new file first: when that cannot be created, the
// old PRESENT stays and the operation says so.
TEST_F(SafetyTest, APresentThatCannotBeWrittenStaysAsItWas) {
  for (int operation = 0; operation < 2; ++operation) {
    Outcome run = RunOnFreshTree(
        [](const InstallTreeBuilder& b) { b.tree().MakeFolder(Main("control/.PRESENT~")); },
        [operation](KOVInsData& d) {
          char* name = nullptr;
          d.GetHFXLevel(name);
          return operation == 0 ? d.Rollback(10) : d.RemoveHFX();
        });
    EXPECT_EQ(-10, run.code) << operation;
    EXPECT_EQ(0u, run.changes.count(Main("control/PRESENT"))) << operation;
    std::string head = operation == 0 ? "Error Rollback - Cannot update file "
                                      : "Error Removing HFX - Cannot update file ";
    // The system's text for a folder in the file's place differs by platform.
    EXPECT_EQ(0u, run.text.find(head + run.Path(Main("control/PRESENT")) + " : ")) << run.text;
    ASSERT_GE(run.text.size(), 2u);
    EXPECT_EQ("\n\n", run.text.substr(run.text.size() - 2)) << run.text;
    if (operation == 0) {
      // The packages are done, the rest is not.
      EXPECT_EQ(kGone, run.changes[Main("control/Drafting.SP3")]);
      EXPECT_EQ(0u, run.changes.count(Main("control/SPK.list")));
      EXPECT_EQ(0u, run.changes.count(Main("LevelSPK.txt")));
    } else {
      EXPECT_EQ(kGone, run.changes[Main("control/HF3_7")]);
      EXPECT_EQ(0u, run.changes.count(Main("LevelHFX.txt")));
    }
  }
}

// A temporary PRESENT left by an interrupted run, read-only at that, does not
// stand in the way: it is replaced by the new table.
TEST_F(SafetyTest, ALeftoverTemporaryPresentIsReplaced) {
  for (int operation = 0; operation < 2; ++operation) {
    Outcome run = RunOnFreshTree(
        [](const InstallTreeBuilder& b) {
          b.Write(Main("control/.PRESENT~"), "left over\n", /*readOnly=*/true);
        },
        [operation](KOVInsData& d) {
          char* name = nullptr;
          d.GetHFXLevel(name);
          return operation == 0 ? d.Rollback(10) : d.RemoveHFX();
        });
    EXPECT_EQ(0, run.code) << operation << run.text;
    EXPECT_EQ(kGone, run.changes[Main("control/.PRESENT~")]) << operation;
    EXPECT_EQ(1u, run.changes.count(Main("control/PRESENT"))) << operation;
  }
}

// A table whose PRESENT could not be read at Init has nothing to write back:
// the old PRESENT stays rather than an empty one.
TEST_F(SafetyTest, ATableThatWasNeverReadIsNotWritten) {
  builder.Standard();
  builder.Write(Main("control/PRESENT"), "KOVINS-PRESENT 9\n");
  ASSERT_EQ(-3, builder.Init(data));
  data.InitDataMsg();
  EXPECT_EQ(-10, data.Rollback(10));
  EXPECT_EQ("KOVINS-PRESENT 9\n", tree.Read(Main("control/PRESENT")));
  EXPECT_TRUE(tree.Exists(Main("control/SPK.list")));
  EXPECT_EQ("Error Rollback - Cannot update file " + P(Main("control/PRESENT")) + " : " +
                Error(EINVAL) + "\n\n",
            Messages());
}

}  // namespace
}  // namespace kovtest
