// Entries a transaction leaves alone, on both platforms. One refused for its
// word (here: a word that names a folder) is a skipped entry: the run
// finishes without it, and no record ever holds it against a rerun. One
// left alone because of the tree's state (here: a folder at its backup's
// name) keeps its package pending: the run answers -13, and once the cause
// is gone the rerun ends with the tree of one uninterrupted run.
#include <filesystem>
#include <string>
#include <vector>

#include "KOVSystem.h"
#include "TxnFixture.h"

namespace kovtest {
namespace {

enum Operation { kCommit, kRollback, kRemoveHotfix };
const char* const kNames[] = {"Commit(10)", "Rollback(10)", "RemoveHFX"};

int Run(KOVInsData& data, Operation operation) {
  char* name = nullptr;
  data.GetHFXLevel(name);
  if (operation == kCommit) return data.Commit(10);
  if (operation == kRollback) return data.Rollback(10);
  return data.RemoveHFX();
}

// The control list an operation works on: the main service pack's second
// package, or the hot fix.
std::string ListOf(Operation operation) {
  return Main(operation == kRemoveHotfix ? "control/HF3_7" : "control/Drafting.SP3");
}

struct Run1 {
  int code = 0;
  std::string text;
};

Run1 RunOn(InstallTreeBuilder& builder, Operation operation, int jobs = 1) {
  KOVInsData data;
  Run1 run;
  EXPECT_EQ(0, builder.Init(data));
  data.InitDataMsg();
  data.SetJobs(jobs);
  run.code = Run(data, operation);
  char* text = nullptr;
  data.GetDataMsg(text);
  if (text) run.text = text;
  delete[] text;
  return run;
}

// The standard tree after one uninterrupted run of `operation`.
std::vector<std::string> Uninterrupted(Operation operation) {
  TempTree tree;
  InstallTreeBuilder builder(tree);
  builder.Standard();
  ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
  EXPECT_EQ(0, RunOn(builder, operation).code);
  return tree.Snapshot();
}

// The backup of the entry an operation works on, below the main
// installation, and its content.
struct Backup {
  const char* path;
  const char* content;
};
Backup BackupOf(Operation operation) {
  if (operation == kRemoveHotfix) return {"code/bin/hotfix.dll.beforeSPK", "hotfix before"};
  return {"code/bin/draft.dll.beforeSPK", "draft SP2"};
}

// A folder in place of the backup, and the backup put back.
void FolderAtBackup(const TempTree& tree, Operation operation) {
  const std::string backup = Main(BackupOf(operation).path);
  ASSERT_EQ(0, KOVDeleteFile(tree.Path(backup).c_str())) << backup;
  tree.Write(backup + "/inner", "inner");
}
void Repair(const TempTree& tree, Operation operation) {
  const std::string backup = Main(BackupOf(operation).path);
  std::filesystem::remove_all(std::filesystem::u8path(tree.Path(backup)));
  tree.Write(backup, BackupOf(operation).content);
}

TEST(LeftAloneTest, AWordThatNamesAFolderIsSkippedAndNeverWedgesTheRecord) {
  const char* const words[] = {".\\win\\code\\bin\\", ".\\win/", ".\\win\\code\\bin\\\\\\\\"};
  for (Operation operation : {kCommit, kRollback, kRemoveHotfix}) {
    for (const char* word : words) {
      const std::string label = std::string(kNames[operation]) + " " + word;
      TempTree tree;
      InstallTreeBuilder builder(tree);
      builder.Standard();
      ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
      const std::string list = ListOf(operation);
      tree.Write(list, tree.Read(list) + word + " 4\n");
      const Run1 run = RunOn(builder, operation);
      EXPECT_EQ(0, run.code) << label << "\n" << run.text;
      EXPECT_NE(std::string::npos,
                run.text.find("Entry " + std::string(word) + " of " + tree.Path(list) +
                              " was left alone: it is a folder"))
          << label << "\n"
          << run.text;
      EXPECT_FALSE(tree.Exists(Main("control/.kovtxn"))) << label;
      EXPECT_TRUE(tree.Exists(Main("code/bin/draft.dll"))) << label;
    }
  }
}

TEST(LeftAloneTest, AFolderAtABackupsNameKeepsThePackageUntilTheRerun) {
  struct Case {
    Operation operation;
    const char* entry;
    std::vector<std::string> kept;  // what stays for the rerun
  } cases[] = {
      {kCommit,
       ".\\win\\code\\bin\\draft.dll",
       {"control/SPK.list", "LevelSPK.txt.beforeSPK", "control/.kovtxn"}},
      {kRollback,
       ".\\win\\code\\bin\\draft.dll",
       {"control/SPK.list", "control/Drafting.SP3", "control/Drafting.SP3.toc",
        "LevelSPK.txt.beforeSPK", "control/.kovtxn"}},
      {kRemoveHotfix,
       ".\\win\\code\\bin\\hotfix.dll",
       {"control/HF3_7", "control/HF3_7.toc", "LevelHFX.txt", "control/.kovtxn"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> uninterrupted = Uninterrupted(c.operation);
    for (int jobs : {1, 4}) {
      const std::string label = std::string(kNames[c.operation]) + ", jobs " + std::to_string(jobs);
      TempTree tree;
      InstallTreeBuilder builder(tree);
      builder.Standard();
      ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
      FolderAtBackup(tree, c.operation);

      const Run1 run = RunOn(builder, c.operation, jobs);
      EXPECT_EQ(-13, run.code) << label << "\n" << run.text;
      EXPECT_NE(
          std::string::npos,
          run.text.find("Entry " + std::string(c.entry) + " of " + tree.Path(ListOf(c.operation)) +
                        " was left alone: a folder stands at its backup's name"))
          << label << "\n"
          << run.text;
      for (const std::string& kept : c.kept)
        EXPECT_TRUE(tree.Exists(Main(kept))) << label << ": " << kept;
      // The table still names what is pending.
      KOVInsData after;
      ASSERT_EQ(0, builder.Init(after));
      char* hotfix = nullptr;
      if (c.operation == kRemoveHotfix) {
        EXPECT_EQ(7, after.GetHFXLevel(hotfix)) << label;
      }

      Repair(tree, c.operation);
      const Run1 rerun = RunOn(builder, c.operation, jobs);
      EXPECT_EQ(0, rerun.code) << label << "\n" << rerun.text;
      EXPECT_EQ(uninterrupted, tree.Snapshot()) << label;
    }
  }
}

// A record written before such words were refused may hold one: it is read
// as a skipped entry, and the run finishes.
TEST(LeftAloneTest, ARecordHoldingAFolderEntryIsReadAsSkipped) {
  for (Operation operation : {kRollback, kRemoveHotfix}) {
    TempTree tree;
    InstallTreeBuilder builder(tree);
    builder.Standard();
    ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
    FolderAtBackup(tree, operation);
    ASSERT_EQ(-13, RunOn(builder, operation).code) << kNames[operation];
    // The folder's entry goes after the first list's name.
    const std::string path = Main("control/.kovtxn");
    std::string record = tree.Read(path);
    const std::size_t list = record.find("\nL ");
    ASSERT_NE(std::string::npos, list) << record;
    const std::size_t after = record.find('\n', list + 1);
    record.insert(after + 1, "E l .\\win\\code\\bin\\\n");
    tree.Write(path, record);

    Repair(tree, operation);
    const Run1 rerun = RunOn(builder, operation);
    EXPECT_EQ(0, rerun.code) << kNames[operation] << "\n" << rerun.text;
    EXPECT_NE(std::string::npos, rerun.text.find("was left alone: it is a folder")) << rerun.text;
    EXPECT_FALSE(tree.Exists(path)) << kNames[operation];
    EXPECT_EQ(Uninterrupted(operation), tree.Snapshot()) << kNames[operation];
  }
}

// A level file that cannot be put back keeps the service pack pending: the
// service-pack list goes only after the level files.
TEST(LeftAloneTest, ALevelFileThatCannotBePutBackKeepsTheServicePackList) {
  struct Case {
    int selector;
    const char* level;  // below the tree's root
    const char* list;
  } cases[] = {
      {10, "Tree/win/LevelSPK.txt", "Tree/win/control/SPK.list"},
      {20, "Tree/ZEB2/InstallZEB2_SPK.log", "Tree/ZEB2/control/SPK.list"},
  };
  for (const Case& c : cases) {
    TempTree tree;
    InstallTreeBuilder builder(tree);
    builder.Standard();
    ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
    ASSERT_EQ(0, KOVDeleteFile(tree.Path(c.level).c_str())) << c.level;
    tree.Write(std::string(c.level) + "/inner", "inner");
    KOVInsData data;
    ASSERT_EQ(0, builder.Init(data));
    EXPECT_EQ(-13, data.Rollback(c.selector)) << c.level;
    EXPECT_TRUE(tree.Exists(c.list)) << c.level;
  }
}

}  // namespace
}  // namespace kovtest
