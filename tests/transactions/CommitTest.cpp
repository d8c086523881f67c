// Commit on real trees: the backups it deletes, the files it leaves, its
// failures and the messages they write.
#include <cerrno>
#include <cstdio>

#include "TxnFixture.h"

namespace kovtest {
namespace {

using CommitTest = TxnTest;

// Each selector is committed on its own fresh tree and must remove just the backups of its
// installation. Selectors 15 and 20 both commit the SDK and differ in one file: only 20 also
// deletes the backup of InstallZEB2_SPK.log.
TEST_F(CommitTest, DeletesTheBackupsOfEachSelectedInstallation) {
  struct Case {
    int selector;
    // The complete difference between the tree before and after, compared for equality, so one
    // deletion too many fails as surely as one too few.
    TreeChanges changes;
  } cases[] = {
      {10,
       {{Main("code/bin/design.dll.beforeSPK"), kGone},
        {Main("code/bin/design.res.beforeSPK"), kGone},
        {Main("control/DesignCore.SP3.beforeSPK"), kGone},
        {Main("code/bin/draft.dll.beforeSPK"), kGone},
        {Main("code/data/draft.cfg.beforeSPK"), kGone},
        {Main("LevelSPK.txt.beforeSPK"), kGone},
        {Main("control/SPK.list"), kGone}}},
      {15,
       {{Sdk("code/sdk.lib.beforeSPK"), kGone},
        {Sdk("control/SdkCore.ZSP1.beforeSPK"), kGone},
        {Sdk("LevelSPK.txt.beforeSPK"), kGone},
        {Sdk("control/SPK.list"), kGone}}},
      {20,
       {{Sdk("code/sdk.lib.beforeSPK"), kGone},
        {Sdk("control/SdkCore.ZSP1.beforeSPK"), kGone},
        {Sdk("LevelSPK.txt.beforeSPK"), kGone},
        {Sdk("control/SPK.list"), kGone},
        {Sdk("InstallZEB2_SPK.log.beforeSPK"), kGone}}},
  };
  for (const Case& c : cases) {
    // Starts at -1, which is neither answer expected from IsSPK, so a callback that never ran
    // cannot pass.
    int pendingBefore = -1;
    int pendingAfter = -1;
    Outcome run = RunOnFreshTree(nullptr, [&](KOVInsData& d) {
      // Asked on the same object before and after Commit, so the change from 1 to 0 must show
      // without loading the installation again.
      pendingBefore = d.IsSPK(c.selector);
      int code = d.Commit(c.selector);
      pendingAfter = d.IsSPK(c.selector);
      return code;
    });
    EXPECT_EQ(0, run.code) << c.selector;
    EXPECT_EQ(c.changes, run.changes) << c.selector;
    EXPECT_EQ(1, pendingBefore) << c.selector;
    EXPECT_EQ(0, pendingAfter) << c.selector;
    EXPECT_EQ("", run.text) << c.selector;
  }
}

TEST_F(CommitTest, ASecondCommitFindsNoServicePackList) {
  StartStandard();
  ASSERT_EQ(0, data.Commit(10));
  // Takes whatever the first commit wrote, so the text compared further down belongs to the second
  // one alone.
  Messages();
  TreeChanges first = Changed();

  // The first commit deleted SPK.list as part of its work, so the second has nothing to open and
  // returns -4 with the system's text for ENOENT.
  EXPECT_EQ(-4, data.Commit(10));
  EXPECT_EQ("Error Commit - Cannot open file " + P(Main("control/SPK.list")) + " : " +
                Error(ENOENT) + " \n\n",
            Messages());
  // Still the same changes as after the first commit: the failed call removed nothing more.
  EXPECT_EQ(first, Changed());
}

TEST_F(CommitTest, AnEmptyServicePackListCommitsOnlyTheLevelAndTheList) {
  builder.Standard();
  // An empty list differs from a missing one: Commit returns 0, not -4. With no package named,
  // sdk.lib.beforeSPK and the control list's backup stay, and only the files that do not depend on
  // a package go.
  builder.Write(Sdk("control/SPK.list"), "");
  Start();
  EXPECT_EQ(0, data.Commit(20));
  EXPECT_EQ((TreeChanges{{Sdk("LevelSPK.txt.beforeSPK"), kGone},
                         {Sdk("control/SPK.list"), kGone},
                         {Sdk("InstallZEB2_SPK.log.beforeSPK"), kGone}}),
            Changed());
}

TEST_F(CommitTest, MissingLevelBackupAndLogBackupAreNoError) {
  builder.Standard();
  // Both files are removed before Start(), so their absence belongs to the starting state and does
  // not appear in Changed().
  std::remove(P(Sdk("LevelSPK.txt.beforeSPK")).c_str());
  std::remove(P(Sdk("InstallZEB2_SPK.log.beforeSPK")).c_str());
  Start();
  EXPECT_EQ(0, data.Commit(20));
  EXPECT_EQ((TreeChanges{{Sdk("code/sdk.lib.beforeSPK"), kGone},
                         {Sdk("control/SdkCore.ZSP1.beforeSPK"), kGone},
                         {Sdk("control/SPK.list"), kGone}}),
            Changed());
  EXPECT_EQ("", Messages());
}

// Each failure returns its code with its message, or without a stream the
// code alone, and leaves the tree as it was.
TEST_F(CommitTest, FailuresChangeNothing) {
  struct Case {
    const char* what;
    // A plain function pointer, so the set-up functions cannot capture anything and get the tree
    // through the builder they receive.
    void (*setUp)(const InstallTreeBuilder&);
    int code;
    // A function and not a fixed text, because the message contains a path in a tree that is
    // created only when the case runs.
    std::string (*message)(const Outcome&);
  } cases[] = {
      {"no service-pack list",
       [](const InstallTreeBuilder& b) {
         std::remove(b.tree().Path(Main("control/SPK.list")).c_str());
       },
       -4,
       [](const Outcome& o) {
         return "Error Commit - Cannot open file " + o.Path(Main("control/SPK.list")) + " : " +
                Error(ENOENT) + " \n\n";
       }},
      {"the second package has no control list",
       [](const InstallTreeBuilder& b) {
         // Only the second package is damaged, yet no backup of the first may be gone afterwards.
         // Commit therefore has to check the control lists before it deletes anything.
         std::remove(b.tree().Path(Main("control/Drafting.SP3")).c_str());
       },
       -5,
       [](const Outcome& o) {
         return "Error Commit - File " + o.Path(Main("control/Drafting.SP3")) +
                " is not found \n\n";
       }},
      {"a numeric list name is a name",
       [](const InstallTreeBuilder& b) {
         // The word 123 must be looked up as the file control/123, not read as a number or
         // skipped.
         b.Write(Main("control/SPK.list"), "DesignCore.SP3 123\n");
       },
       -5,
       [](const Outcome& o) {
         return "Error Commit - File " + o.Path(Main("control/123")) + " is not found \n\n";
       }},
      {"the second control list cannot be opened",
       [](const InstallTreeBuilder& b) {
         // The file must go first, as a folder cannot be created under a name in use. The folder
         // then passes the test for existence but fails on opening, which gives -6 with EISDIR
         // instead of -5.
         std::remove(b.tree().Path(Main("control/Drafting.SP3")).c_str());
         b.tree().MakeFolder(Main("control/Drafting.SP3"));
       },
       -6,
       [](const Outcome& o) {
         // Texts are compared exactly, and this one ends without the space before the line ends
         // that the other messages have.
         return "Error Commit - Cannot open file " + o.Path(Main("control/Drafting.SP3")) + " : " +
                Error(EISDIR) + "\n\n";
       }},
  };
  for (bool withStream : {true, false}) {
    for (const Case& c : cases) {
      // A new tree for each case and each stream setting, since the set-up damages the tree it is
      // given.
      Outcome run = RunOnFreshTree(
          c.setUp, [](KOVInsData& d) { return d.Commit(10); }, withStream);
      EXPECT_EQ(c.code, run.code) << c.what << " stream " << withStream;
      EXPECT_EQ(TreeChanges(), run.changes) << c.what;
      // Text is collected only when a stream was given; without one the return code is all a
      // caller learns, so it must be the same in both rounds.
      EXPECT_EQ(withStream, run.collected) << c.what;
      if (withStream) {
        EXPECT_EQ(c.message(run), run.text) << c.what;
      }
    }
  }
}

TEST_F(CommitTest, AnSdkSelectorWithoutAnSdkTouchesNothing) {
  // Builds the main installation only, leaving both SDK selectors without a service-pack list to
  // open. Neither may fall back to the main one, whose backups are all still there.
  builder.MainServicePack().HotFix();
  Start();
  EXPECT_EQ(-4, data.Commit(15));
  EXPECT_EQ(-4, data.Commit(20));
  EXPECT_EQ(TreeChanges(), Changed());
  std::string text = Messages();
  // Looks only at the start of the text, so the path reported for the absent SDK is left open.
  EXPECT_EQ(0u, text.find("Error Commit - Cannot open file ")) << text;
}

}  // namespace
}  // namespace kovtest
