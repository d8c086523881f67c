// The words of control lists and service-pack lists as the transactions read
// them: numbers skipped, long runs refused whole, CR LF line ends, the self entry.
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

// A run longer than 1023 characters is one word, refused whole: its tail
// never acts as an entry of its own, whichever transaction reads it.
TEST_F(ControlWordsTest, ARunOver1023CharactersIsOneWordRefusedWhole) {
  const std::string tail = ".\\win\\code\\bin\\split.dll";
  struct Case {
    const char* what;
    std::string head;
  } cases[] = {{"digits first", "7" + std::string(1022, 'a')},
               {"an entry first", ".\\" + std::string(1021, 'x') + "zz"}};
  for (const Case& c : cases) {
    for (int operation : {0, 1}) {  // Rollback(10), Commit(10)
      Outcome run = RunOnFreshTree(
          [&](const InstallTreeBuilder& b) {
            b.Write(Main("control/Drafting.SP3"), "  " + c.head + tail + "\t\r\n");
            b.Write(Main("code/bin/split.dll"), "split SP3");
            b.Write(Main("code/bin/split.dll.beforeSPK"), "split SP2");
          },
          [&](KOVInsData& d) { return operation == 0 ? d.Rollback(10) : d.Commit(10); });
      EXPECT_EQ(0, run.code) << c.what << operation;
      EXPECT_EQ(0u, run.changes.count(Main("code/bin/split.dll"))) << c.what << operation;
      EXPECT_EQ(0u, run.changes.count(Main("code/bin/split.dll.beforeSPK"))) << c.what << operation;
      EXPECT_NE(std::string::npos, run.text.find("too long to be read whole"))
          << c.what << operation << run.text;
    }
  }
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
