// RemoveHFX on real trees: the files it restores, PRESENT rewritten without
// the hot fix, its failures and the messages they write.
#include <cerrno>
#include <cstdio>

#include "TxnFixture.h"

namespace kovtest {
namespace {

using RemoveHFXTest = TxnTest;

// The changes one successful RemoveHFX makes to the standard tree, path by path, shared by the
// tests below. A file with a backup takes the backup's text and the backup goes; hfnew.dll has
// none, so it is deleted. A path left out of the map must be unchanged, since the whole map is
// compared.
TreeChanges HotfixRemoved() {
  return {{Main("code/bin/hotfix.dll"), "hotfix before"},
          {Main("code/bin/hotfix.dll.beforeSPK"), kGone},
          {Main("code/bin/hfnew.dll"), kGone},
          {Main("control/HF3_7"), kGone},
          {Main("control/HF3_7.toc"), kGone},
          {Main("control/PRESENT"),
           Lines({"KOVINS-PRESENT 1", "toc GA R2026", "item product DesignCore",
                  "item product Drafting", "toc SP 2 SP2", "item package DesignCore.SP2 DesignCore",
                  "item package Drafting.SP2 Drafting", "toc SP 3 SP3",
                  "item package DesignCore.SP3 DesignCore", "item package Drafting.SP3 Drafting"})},
          {Main("LevelHFX.txt"), kGone}};
}

TEST_F(RemoveHFXTest, RestoresTheHotFixFilesAndLeavesTheSelfEntry) {
  StartStandard();
  char* name = nullptr;
  // This call comes first because it stores the name RemoveHFX works on; without it the answer is
  // -8, as the first failure case further down shows.
  ASSERT_EQ(7, data.GetHFXLevel(name));
  EXPECT_EQ(0, data.RemoveHFX());
  // The list's own backup stays.
  EXPECT_EQ(HotfixRemoved(), Changed());
  EXPECT_EQ("", Messages());
}

// The stored name outlives the first removal, but the control list it points to is gone. So the
// second call complains of the missing file HF3_7, not that no hot fix is installed, and the tree
// stays as one removal left it.
TEST_F(RemoveHFXTest, ASecondRemovalFindsNoControlList) {
  StartStandard();
  char* name = nullptr;
  data.GetHFXLevel(name);
  ASSERT_EQ(0, data.RemoveHFX());
  EXPECT_EQ(-8, data.RemoveHFX());
  EXPECT_EQ("Error Removing hot fix - File HF3_7 is not found \n\n", Messages());
  EXPECT_EQ(HotfixRemoved(), Changed());
}

TEST_F(RemoveHFXTest, NoLevelFileIsNoError) {
  builder.Standard();
  std::remove(P(Main("LevelHFX.txt")).c_str());
  Start();
  char* name = nullptr;
  data.GetHFXLevel(name);
  EXPECT_EQ(0, data.RemoveHFX());
  TreeChanges expected = HotfixRemoved();
  // A file that was already missing at the start is no change, so its entry has to leave the
  // expected map.
  expected.erase(Main("LevelHFX.txt"));
  EXPECT_EQ(expected, Changed());
}

// Each case runs on a fresh tree, once with a message stream and once without. The code must be
// the same in both runs; only the text depends on the stream.
TEST_F(RemoveHFXTest, FailuresBeforeAnyChangeLeaveTheTreeAsItWas) {
  struct Case {
    const char* what;
    void (*setUp)(const InstallTreeBuilder&);
    bool askName;  // GetHFXLevel before RemoveHFX
    int code;
    std::string (*message)(const Outcome&);
  } cases[] = {
      {"no stored hot-fix name", [](const InstallTreeBuilder&) {}, false, -8,
       [](const Outcome&) {
         return std::string("Error Removing hot fix - No hot fix is installed\n\n");
       }},
      {"no control list",
       [](const InstallTreeBuilder& b) {
         std::remove(b.tree().Path(Main("control/HF3_7")).c_str());
       },
       true, -8,
       [](const Outcome&) {
         return std::string("Error Removing hot fix - File HF3_7 is not found \n\n");
       }},
      {"a control list that cannot be opened",
       [](const InstallTreeBuilder& b) {
         std::remove(b.tree().Path(Main("control/HF3_7")).c_str());
         // A folder under the list's name gets past the not-found answer (-8) and fails at the
         // open instead, which gives -9 with the text of EISDIR.
         b.tree().MakeFolder(Main("control/HF3_7"));
       },
       true, -9,
       [](const Outcome& t) {
         return "Error Removing hot fix - Cannot open file " + t.Path(Main("control/HF3_7")) +
                " : " + Error(EISDIR) + "\n\n";
       }},
  };
  for (bool withStream : {true, false}) {
    for (const Case& c : cases) {
      Outcome run = RunOnFreshTree(
          c.setUp,
          [&c](KOVInsData& d) {
            char* name = nullptr;
            // The first case skips this call, so RemoveHFX has no name although the hot fix lies
            // in the tree.
            if (c.askName) d.GetHFXLevel(name);
            return d.RemoveHFX();
          },
          withStream);
      EXPECT_EQ(c.code, run.code) << c.what << " stream " << withStream;
      EXPECT_EQ(TreeChanges(), run.changes) << c.what;
      EXPECT_EQ(withStream, run.collected) << c.what;
      if (withStream) {
        EXPECT_EQ(c.message(run), run.text) << c.what;
      }
    }
  }
}

TEST_F(RemoveHFXTest, ATreeWithoutAHotFixHasNoName) {
  builder.MainServicePack();
  // This table has no HF section, so GetHFXLevel finds level 0 and leaves `name` null. RemoveHFX
  // then answers as if the name had never been asked for.
  builder.Write(Main("control/PRESENT"),
                Lines({"KOVINS-PRESENT 1", "toc GA R2026", "item product DesignCore"}));
  Start();
  char* name = nullptr;
  EXPECT_EQ(0, data.GetHFXLevel(name));
  EXPECT_EQ(nullptr, name);
  EXPECT_EQ(-8, data.RemoveHFX());
  EXPECT_EQ("Error Removing hot fix - No hot fix is installed\n\n", Messages());
  EXPECT_EQ(TreeChanges(), Changed());
}

}  // namespace
}  // namespace kovtest
