// The words of control lists and service-pack lists as the transactions read
// them: numbers skipped, long runs split, CR LF line ends, the self entry.
#include <string>

#include "TxnFixture.h"

namespace kovtest {
namespace {

using ControlWordsTest = TxnTest;

// Commit names a backup from the whole word, so a word's backup below the base
// folder shows whether the word was taken as a file entry.
TEST_F(ControlWordsTest, NumericWordsAreSkippedAndTheRestAreEntries) {
  struct Case {
    const char* word;
    bool entry;
  } cases[] = {{"0", false},   {"12", false},
               {"-3", false},  {"7abc", false},
               {"00", true},   {"+0", true},
               {"0x1F", true}, {"-0", true},
               {"abc", true},  {"99999999999999999999999", false}};
  builder.Standard();
  std::string list;
  for (const Case& c : cases) {
    list += std::string(c.word) + "\n";
    builder.Write(std::string("Tree/") + c.word + ".beforeSPK", "backup");
  }
  builder.Write(Main("control/DesignCore.SP3"), list);
  Start();
  ASSERT_EQ(0, data.Commit(10));
  for (const Case& c : cases) {
    EXPECT_EQ(!c.entry, tree.Exists(std::string("Tree/") + c.word + ".beforeSPK")) << c.word;
  }
}

TEST_F(ControlWordsTest, AListOfNumbersIsReadAndDeletedByRollbackKeptByCommit) {
  struct Case {
    bool rollback;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    Outcome run = RunOnFreshTree(
        [](const InstallTreeBuilder& b) {
          b.Write(Main("control/Drafting.SP3"), "1 2 3\r\n-4 5\r\n");
        },
        [&c](KOVInsData& d) { return c.rollback ? d.Rollback(10) : d.Commit(10); });
    EXPECT_EQ(0, run.code) << c.rollback;
    EXPECT_EQ(c.rollback ? kGone : "", run.changes[Main("control/Drafting.SP3")]) << c.rollback;
    // Its files were not named, so nothing of them changed.
    EXPECT_EQ(0u, run.changes.count(Main("code/bin/draft.dll"))) << c.rollback;
    EXPECT_EQ(0u, run.changes.count(Main("code/bin/draft.dll.beforeSPK"))) << c.rollback;
  }
}

// A run of 1030 characters is read as a word of 1023 and a word of 7: the
// first here begins with a digit and is skipped, the second names a file.
TEST_F(ControlWordsTest, ARunOver1023CharactersIsSplit) {
  builder.Standard();
  std::string tail = ".\\win\\code\\bin\\split.dll";
  std::string run = "7" + std::string(1022, 'a') + tail;
  builder.Write(Main("control/Drafting.SP3"), "  " + run + "\t\r\n");
  builder.Write(Main("code/bin/split.dll"), "split SP3");
  builder.Write(Main("code/bin/split.dll.beforeSPK"), "split SP2");
  Start();
  ASSERT_EQ(0, data.Rollback(10));
  EXPECT_EQ("split SP2", tree.Read(Main("code/bin/split.dll")));
  EXPECT_FALSE(tree.Exists(Main("code/bin/split.dll.beforeSPK")));
  EXPECT_EQ("", Messages());
}

TEST_F(ControlWordsTest, CrLfLineEndsAndALastWordWithoutLineEnd) {
  builder.Standard();
  builder.Write(Main("control/Drafting.SP3"),
                ".\\win\\code\\bin\\draft.dll 1\r\n\r\n.\\win\\code\\data\\draft.cfg");
  builder.Write(Main("control/SPK.list"), "DesignCore.SP3\r\nDrafting.SP3");
  Start();
  ASSERT_EQ(0, data.Rollback(10));
  EXPECT_EQ("draft SP2", tree.Read(Main("code/bin/draft.dll")));
  EXPECT_EQ("cfg SP2", tree.Read(Main("code/data/draft.cfg")));
  EXPECT_FALSE(tree.Exists(Main("control/Drafting.SP3")));
}

TEST_F(ControlWordsTest, ANameListedTwiceIsHandledOnce) {
  builder.Standard();
  builder.Write(Main("control/SPK.list"), "Drafting.SP3 DesignCore.SP3 Drafting.SP3\n");
  Start();
  EXPECT_EQ(0, data.Rollback(10));
  EXPECT_FALSE(tree.Exists(Main("control/SPK.list")));
  EXPECT_EQ("draft SP2", tree.Read(Main("code/bin/draft.dll")));
}

}  // namespace
}  // namespace kovtest
