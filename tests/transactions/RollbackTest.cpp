// Rollback on real trees: the files it restores and deletes, PRESENT
// rewritten and reloaded, the level files and the SDK log, the integrity
// answers, its failures and the messages they write.
#include <cerrno>
#include <cstdio>

#include "TxnFixture.h"

namespace kovtest {
namespace {

using RollbackTest = TxnTest;

// The main table after Rollback(10): the SP 3 section is out with both its packages, while SP 2
// and the hot fix's section stay. A rollback takes back one service pack and leaves the hot fix
// alone.
const std::string kMainPresentAfter = Lines(
    {"KOVINS-PRESENT 1", "toc GA R2026", "item product DesignCore", "item product Drafting",
     "toc SP 2 SP2", "item package DesignCore.SP2 DesignCore", "item package Drafting.SP2 Drafting",
     "toc HF 7 HF3_7", "item package HF3_7.DesignCore DesignCore"});

// The changes of one Rollback(10) on the standard tree. Product files and LevelSPK.txt come back
// from their backups, and newtool.exe, which has none, is deleted. The packages' control lists are
// deleted even where a backup exists: DesignCore.SP3 is not restored, and its backup goes too.
TreeChanges MainRolledBack() {
  return {{Main("code/bin/design.dll"), "design SP2"},
          {Main("code/bin/design.dll.beforeSPK"), kGone},
          {Main("code/bin/design.res"), "res SP2"},
          {Main("code/bin/design.res.beforeSPK"), kGone},
          {Main("code/bin/newtool.exe"), kGone},
          {Main("code/bin/draft.dll"), "draft SP2"},
          {Main("code/bin/draft.dll.beforeSPK"), kGone},
          {Main("code/data/draft.cfg"), "cfg SP2"},
          {Main("code/data/draft.cfg.beforeSPK"), kGone},
          {Main("control/DesignCore.SP3"), kGone},
          {Main("control/DesignCore.SP3.beforeSPK"), kGone},
          {Main("control/DesignCore.SP3.toc"), kGone},
          {Main("control/Drafting.SP3"), kGone},
          {Main("control/Drafting.SP3.toc"), kGone},
          {Main("control/PRESENT"), kMainPresentAfter},
          {Main("control/SPK.list"), kGone},
          {Main("LevelSPK.txt"), "SP2"},
          {Main("LevelSPK.txt.beforeSPK"), kGone}};
}

// The changes of an SDK rollback. `withLog` is true for selector 20, which also brings back the
// SDK's install log, and false for 15, which leaves the log and its backup untouched.
TreeChanges SdkRolledBack(bool withLog) {
  TreeChanges changes = {
      {Sdk("code/sdk.lib"), "lib ZGA"},
      {Sdk("code/sdk.lib.beforeSPK"), kGone},
      {Sdk("code/sdknew.h"), kGone},
      {Sdk("control/SdkCore.ZSP1"), kGone},
      {Sdk("control/SdkCore.ZSP1.beforeSPK"), kGone},
      {Sdk("control/SdkCore.ZSP1.toc"), kGone},
      {Sdk("control/PRESENT"), Lines({"KOVINS-PRESENT 1", "toc GA Z2026", "item product SdkCore"})},
      {Sdk("control/SPK.list"), kGone},
      {Sdk("LevelSPK.txt"), "ZGA"},
      {Sdk("LevelSPK.txt.beforeSPK"), kGone}};
  if (withLog) {
    changes[Sdk("InstallZEB2_SPK.log")] = "log ZGA";
    changes[Sdk("InstallZEB2_SPK.log.beforeSPK")] = kGone;
  }
  return changes;
}

TEST_F(RollbackTest, RestoresEachSelectedInstallationFileByFile) {
  struct Case {
    int selector;
    TreeChanges changes;
    int spLevel;
  } cases[] = {
      {10, MainRolledBack(), 2},
      {15, SdkRolledBack(false), 0},
      {20, SdkRolledBack(true), 0},
  };
  for (const Case& c : cases) {
    // Both start at -1, a value no case expects, so an answer that was never fetched cannot pass.
    int level = -1;
    int pending = -1;
    Outcome run = RunOnFreshTree(nullptr, [&](KOVInsData& d) {
      // The answer is kept while the same object is asked for its levels. Rollback(10) must leave
      // level 2, and the SDK selectors level 0, because the SDK's table then holds only its GA
      // section.
      int code = d.Rollback(c.selector);
      // The reloaded table answers.
      level = d.GetSPLevel(c.selector);
      pending = d.IsSPK(c.selector);
      return code;
    });
    EXPECT_EQ(0, run.code) << c.selector;
    EXPECT_EQ(c.changes, run.changes) << c.selector;
    EXPECT_EQ(c.spLevel, level) << c.selector;
    EXPECT_EQ(0, pending) << c.selector;
    EXPECT_EQ("", run.text) << c.selector;
  }
}

// The GA level and the stored hot-fix name are taken from the new table: the
// old one is gone, and under the sanitizers a text of it would be freed memory.
TEST_F(RollbackTest, LevelsAndNamesComeFromTheReloadedTable) {
  StartStandard();
  char* name = nullptr;
  // The name is stored before the rollback replaces the table, so the RemoveHFX below proves that
  // it survives the reload.
  ASSERT_EQ(7, data.GetHFXLevel(name));
  ASSERT_EQ(0, data.Rollback(10));
  EXPECT_STREQ("R2026", data.GetGALevel());
  // RemoveHFX works on the stored name without a new GetHFXLevel.
  EXPECT_EQ(0, data.RemoveHFX());
  EXPECT_FALSE(tree.Exists(Main("control/HF3_7")));
  EXPECT_EQ("", Messages());
}

TEST_F(RollbackTest, TwoRollbacksInARow) {
  StartStandard();
  ASSERT_EQ(0, data.Rollback(10));
  Messages();
  // The first rollback deleted SPK.list, so the second fails at opening it and changes nothing. It
  // does not go on from SP2 to GA, although the table still has an SP 2 section.
  EXPECT_EQ(-7, data.Rollback(10));
  EXPECT_EQ("Error Rollback - Cannot open file " + P(Main("control/SPK.list")) + " : " +
                Error(ENOENT) + " \n\n",
            Messages());
  EXPECT_EQ(MainRolledBack(), Changed());
}

TEST_F(RollbackTest, AnEmptyServicePackListRewritesAndChecks) {
  builder.Standard();
  // The list exists and opens, but its one line is blank and names no package. Only the steps that
  // do not depend on a package are left: the level file and the list itself.
  builder.Write(Main("control/SPK.list"), "\r\n");
  Start();
  EXPECT_EQ(0, data.Rollback(10));
  TreeChanges changes = Changed();
  EXPECT_EQ(kGone, changes[Main("control/SPK.list")]);
  EXPECT_EQ("SP2", changes[Main("LevelSPK.txt")]);
  EXPECT_EQ(kGone, changes[Main("LevelSPK.txt.beforeSPK")]);
  // The table was not changed, and is written back as it was read.
  EXPECT_EQ(0u, changes.count(Main("control/PRESENT")));
  // Exactly the three paths read above. Reading a map with [] adds a missing key, which is why
  // PRESENT is looked up with count: with [] it would make this 4.
  EXPECT_EQ(3u, changes.size());
}

// Three files are removed beforehand. Without a backup, the main level file and the SDK's log are
// deleted rather than kept. The SDK's level file is the reverse case: the file is missing but its
// backup exists, so it is restored.
TEST_F(RollbackTest, MissingLevelBackupAndLogsOnlyDelete) {
  builder.Standard();
  std::remove(P(Main("LevelSPK.txt.beforeSPK")).c_str());
  std::remove(P(Sdk("InstallZEB2_SPK.log.beforeSPK")).c_str());
  std::remove(P(Sdk("LevelSPK.txt")).c_str());
  Start();
  ASSERT_EQ(0, data.Rollback(10));
  ASSERT_EQ(0, data.Rollback(20));
  TreeChanges changes = Changed();
  EXPECT_EQ(kGone, changes[Main("LevelSPK.txt")]);
  EXPECT_EQ(kGone, changes[Sdk("InstallZEB2_SPK.log")]);
  EXPECT_EQ("ZGA", changes[Sdk("LevelSPK.txt")]);
  EXPECT_EQ("", Messages());
}

// The integrity check of the reloaded table decides the result: 2 gives 1,
// 0 gives -12, 1 gives 0.
TEST_F(RollbackTest, IntegrityAnswersMapToTheResult) {
  struct Case {
    const char* what;
    void (*setUp)(const InstallTreeBuilder&);
    int code;
    const char* messagePart;  // in the collected text, or "" for none at all
  } cases[] = {
      {"all components at the level", [](const InstallTreeBuilder&) {}, 0, ""},
      {"a product behind the level",
       [](const InstallTreeBuilder& b) {
         // Drafting has no SP2 package: after the rollback it stays at GA.
         b.Write(Main("control/PRESENT"),
                 Lines({"KOVINS-PRESENT 1", "toc GA R2026", "item product DesignCore",
                        "item product Drafting", "toc SP 2 SP2",
                        "item package DesignCore.SP2 DesignCore", "toc SP 3 SP3",
                        "item package DesignCore.SP3 DesignCore",
                        "item package Drafting.SP3 Drafting"}));
       },
       1, "You must re-install Service Pack 2 \n"},
      {"a .toc file missing",
       [](const InstallTreeBuilder& b) {
         // This is the .toc of the GA product, not of the SP3 package, so the rollback does not
         // delete it itself; the check of the reloaded table misses it and gives -12.
         std::remove(b.tree().Path(Main("control/Drafting.toc")).c_str());
       },
       -12, "Drafting.toc"},
  };
  for (const Case& c : cases) {
    Outcome run = RunOnFreshTree(c.setUp, [](KOVInsData& d) { return d.Rollback(10); });
    EXPECT_EQ(c.code, run.code) << c.what;
    if (*c.messagePart) {
      EXPECT_NE(std::string::npos, run.text.find(c.messagePart)) << c.what << ": " << run.text;
    } else {
      EXPECT_EQ("", run.text) << c.what;
    }
    EXPECT_EQ(std::string::npos, run.text.find("Error Rollback")) << c.what;
    // The list is gone in all three cases: 1 and -12 describe the installation after a finished
    // rollback, not one that stopped halfway.
    EXPECT_EQ(kGone, run.changes[Main("control/SPK.list")]) << c.what;
  }
}

// The last two cases break the list of the second package while the first is intact. An unchanged
// tree therefore shows that every control list is read before the first file is touched; working
// package by package would already have restored DesignCore's files.
TEST_F(RollbackTest, FailuresBeforeAnyChangeLeaveTheTreeAsItWas) {
  struct Case {
    const char* what;
    void (*setUp)(const InstallTreeBuilder&);
    int selector;
    int code;
    std::string (*message)(const Outcome&);
  } cases[] = {
      {"no service-pack list",
       [](const InstallTreeBuilder& b) {
         std::remove(b.tree().Path(Sdk("control/SPK.list")).c_str());
       },
       20, -7,
       [](const Outcome& t) {
         // The texts are compared whole, down to the blanks. This one has a blank before the line
         // feeds; the one for a control list that cannot be opened has none.
         return "Error Rollback - Cannot open file " + t.Path(Sdk("control/SPK.list")) + " : " +
                Error(ENOENT) + " \n\n";
       }},
      {"the second package has no control list",
       [](const InstallTreeBuilder& b) {
         std::remove(b.tree().Path(Main("control/Drafting.SP3")).c_str());
       },
       10, -8,
       [](const Outcome& t) {
         return "Error Rollback - File " + t.Path(Main("control/Drafting.SP3")) +
                " is not found \n\n";
       }},
      {"the second control list cannot be opened",
       [](const InstallTreeBuilder& b) {
         std::remove(b.tree().Path(Main("control/Drafting.SP3")).c_str());
         // The name exists but is a folder, so the answer is -9 with EISDIR's text instead of the
         // -8 of the case before.
         b.tree().MakeFolder(Main("control/Drafting.SP3"));
       },
       10, -9,
       [](const Outcome& t) {
         return "Error Rollback - Cannot open file " + t.Path(Main("control/Drafting.SP3")) +
                " : " + Error(EISDIR) + "\n\n";
       }},
  };
  for (bool withStream : {true, false}) {
    for (const Case& c : cases) {
      Outcome run = RunOnFreshTree(
          c.setUp, [&c](KOVInsData& d) { return d.Rollback(c.selector); }, withStream);
      EXPECT_EQ(c.code, run.code) << c.what << " stream " << withStream;
      EXPECT_EQ(TreeChanges(), run.changes) << c.what;
      EXPECT_EQ(withStream, run.collected) << c.what;
      if (withStream) {
        EXPECT_EQ(c.message(run), run.text) << c.what;
      }
    }
  }
}

// Taking a package out of the SDK's table with the item type of the SDK
// (delivered items) fails for an item of the GA table: the package's files
// are restored, but PRESENT and the service-pack list stay.
TEST_F(RollbackTest, ATableThatCannotBeUpdatedStopsBeforePresent) {
  builder.Standard();
  // The list names the GA item itself instead of the package SdkCore.ZSP1, so the rollback treats
  // a delivered item as a package to take out.
  builder.Write(Sdk("control/SPK.list"), "SdkCore\n");
  // SdkCore needs a readable control list here, or the rollback would stop before any change and
  // never reach the table. Listing sdk.lib gives it one file to restore.
  builder.Write(Sdk("control/SdkCore"), InstallTreeBuilder::ControlList({"code/sdk.lib"}));
  Start();
  EXPECT_EQ(-10, data.Rollback(20));
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  // sdknew.h is not in the map because the list written above does not name it, and the level file
  // stays too, as its step comes after the failure.
  EXPECT_EQ((TreeChanges{{Sdk("code/sdk.lib"), "lib ZGA"},
                         {Sdk("code/sdk.lib.beforeSPK"), kGone},
                         {Sdk("control/SdkCore"), kGone},
                         {Sdk("control/SdkCore.toc"), kGone}}),
            Changed());
  std::string text = Messages();
  // Position 0 means that the text starts with this message; the reason after the colon is left
  // open.
  EXPECT_EQ(0u,
            text.find("Error Rollback - Cannot update file " + P(Sdk("control/PRESENT")) + " : "))
      << text;
}

TEST_F(RollbackTest, ARewrittenPresentThatCannotBeLoadedGivesMinus11) {
  // The SDK's PRESENT is missing at Init, so no PRESENT is written from its
  // table; a broken one appears before the reload.
  builder.Standard();
  std::remove(P(Sdk("control/PRESENT")).c_str());
  // Init is called directly because the broken PRESENT has to appear between it and the rollback.
  // Present any earlier, it would be read by Init; any later, the reload would not meet it.
  ASSERT_EQ(0, builder.Init(data));
  ASSERT_EQ(0, data.IsZEB2Installed());
  builder.Write(Sdk("control/PRESENT"), "not a table\n");
  data.InitDataMsg();
  EXPECT_EQ(-11, data.Rollback(20));
  std::string text = Messages();
  std::string first = "Cannot open file " + P(Sdk("control/PRESENT")) + "\n\n";
  EXPECT_EQ(0u, text.find(first)) << text;
  EXPECT_GT(text.size(), first.size()) << "the library's text follows on its own line";
  EXPECT_EQ('\n', text.back());
  // The broken file is left as it was, while SPK.list is gone: -11 comes after the files were
  // restored, so the list is no longer there for another rollback.
  EXPECT_EQ("not a table\n", tree.Read(Sdk("control/PRESENT")));
  EXPECT_FALSE(tree.Exists(Sdk("control/SPK.list")));
}

// The same missing table as above, but with no broken file put in its place. Only the tree is
// checked: the files, the list and the log are handled as usual, and no PRESENT is created.
TEST_F(RollbackTest, AnSdkWithoutATableIsRestoredWithoutWritingPresent) {
  builder.Standard();
  std::remove(P(Sdk("control/PRESENT")).c_str());
  Start();
  data.Rollback(20);
  TreeChanges changes = Changed();
  EXPECT_EQ(0u, changes.count(Sdk("control/PRESENT")));
  EXPECT_EQ("lib ZGA", changes[Sdk("code/sdk.lib")]);
  EXPECT_EQ(kGone, changes[Sdk("control/SPK.list")]);
  EXPECT_EQ("log ZGA", changes[Sdk("InstallZEB2_SPK.log")]);
}

TEST_F(RollbackTest, AnSdkSelectorWithoutAnSdkTouchesNothing) {
  builder.MainServicePack().HotFix();
  Start();
  // Without an SDK both selectors answer -7, as for a list that cannot be opened. The main
  // installation has a service pack that could be rolled back, so the unchanged tree shows that
  // they do not fall back on it.
  EXPECT_EQ(-7, data.Rollback(15));
  EXPECT_EQ(-7, data.Rollback(20));
  EXPECT_EQ(TreeChanges(), Changed());
}

}  // namespace
}  // namespace kovtest
