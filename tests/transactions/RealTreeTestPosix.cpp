// Trees as administrators lay them out, and as the tree's writers may bend
// them. An installation folder that is a link (the product moved to another
// disk) works as a real one; a control folder linked out of its
// installation refuses the transaction before any change; an entry left
// alone because of the tree's state keeps its package pending, and once the
// cause is gone the rerun ends with the tree of one uninterrupted run.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KOVFileSystem.h"
#include "TxnFixture.h"

namespace kovtest {
namespace {

enum Operation { kCommit, kRollbackMain, kRollbackSdk, kRemoveHotfix };
const char* const kNames[] = {"Commit(10)", "Rollback(10)", "Rollback(20)", "RemoveHFX"};
const Operation kAll[] = {kCommit, kRollbackMain, kRollbackSdk, kRemoveHotfix};
// The result of a refusal before any change.
const int kRefused[] = {-4, -7, -7, -9};

struct Result {
  int code = 0;
  std::string text;
};

Result RunOn(InstallTreeBuilder& builder, Operation operation, int jobs = 1) {
  KOVInsData data;
  Result result;
  EXPECT_EQ(0, builder.Init(data));
  data.InitDataMsg();
  data.SetJobs(jobs);
  char* name = nullptr;
  data.GetHFXLevel(name);
  switch (operation) {
    case kCommit:
      result.code = data.Commit(10);
      break;
    case kRollbackMain:
      result.code = data.Rollback(10);
      break;
    case kRollbackSdk:
      result.code = data.Rollback(20);
      break;
    default:
      result.code = data.RemoveHFX();
  }
  char* text = nullptr;
  data.GetDataMsg(text);
  if (text) result.text = text;
  delete[] text;
  return result;
}

void Move(const std::string& from, const std::string& to) {
  ASSERT_EQ(0, ::rename(from.c_str(), to.c_str())) << from << " -> " << to;
}

// Moves `folder` of `tree` to `to` and leaves a link to it in its place.
void MoveAndLink(const TempTree& tree, const std::string& folder, const std::string& to) {
  Move(tree.Path(folder), to);
  ASSERT_EQ(0, ::symlink(to.c_str(), tree.Path(folder).c_str())) << folder;
  struct stat st;
  ASSERT_EQ(0, ::lstat(tree.Path(folder).c_str(), &st));
  ASSERT_TRUE(S_ISLNK(st.st_mode)) << folder;  // no case passes without its link
}

// The link removed and the folder moved back.
void Unlink(const TempTree& tree, const std::string& folder, const std::string& from) {
  ASSERT_EQ(0, ::unlink(tree.Path(folder).c_str())) << folder;
  Move(from, tree.Path(folder));
}

// The standard tree, changed by `setUp` (when set), after one uninterrupted
// run of `operation`.
std::vector<std::string> Uninterrupted(Operation operation,
                                       const std::function<void(const TempTree&)>& setUp) {
  TempTree tree;
  InstallTreeBuilder builder(tree);
  builder.Standard();
  ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
  if (setUp) setUp(tree);
  const Result result = RunOn(builder, operation);
  EXPECT_EQ(0, result.code) << kNames[operation] << "\n" << result.text;
  return tree.Snapshot();
}

TEST(RealTreeTest, ALinkedInstallationFolderWorksAsARealOne) {
  for (const char* folder : {InstallTreeBuilder::kMain, InstallTreeBuilder::kSdk}) {
    for (Operation operation : kAll) {
      const std::vector<std::string> expected = Uninterrupted(operation, nullptr);
      for (int jobs : {1, 8}) {
        const std::string label = std::string(folder) + " linked, " + kNames[operation] +
                                  ", jobs " + std::to_string(jobs);
        TempTree tree;
        TempTree disk;  // the other disk
        InstallTreeBuilder builder(tree);
        builder.Standard();
        ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
        MoveAndLink(tree, folder, disk.Path("moved"));
        if (::testing::Test::HasFatalFailure()) return;
        const Result result = RunOn(builder, operation, jobs);
        EXPECT_EQ(0, result.code) << label << "\n" << result.text;
        EXPECT_EQ(std::string::npos, result.text.find("left alone")) << label << result.text;
        Unlink(tree, folder, disk.Path("moved"));
        EXPECT_EQ(expected, tree.Snapshot()) << label;
      }
    }
  }
}

TEST(RealTreeTest, AControlFolderLinkedOutOfItsInstallationIsRefusedBeforeAnyChange) {
  for (Operation operation : kAll) {
    const std::string folder = operation == kRollbackSdk ? Sdk("control") : Main("control");
    const std::string label = std::string(kNames[operation]) + ", " + folder;
    TempTree tree;
    TempTree elsewhere;  // another installation's control folder
    InstallTreeBuilder builder(tree);
    builder.Standard();
    ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
    MoveAndLink(tree, folder, elsewhere.Path("control"));
    if (::testing::Test::HasFatalFailure()) return;
    const std::vector<std::string> treeBefore = tree.Snapshot();
    const std::vector<std::string> elsewhereBefore = elsewhere.Snapshot();
    const Result result = RunOn(builder, operation);
    EXPECT_EQ(kRefused[operation], result.code) << label << "\n" << result.text;
    EXPECT_NE(std::string::npos, result.text.find("The control folder " + tree.Path(folder) +
                                                  " lies out of the installation through a link"))
        << label << "\n"
        << result.text;
    EXPECT_EQ(treeBefore, tree.Snapshot()) << label;
    EXPECT_EQ(elsewhereBefore, elsewhere.Snapshot()) << label;
  }
}

// A dangling link at the record is refused as any link there is, by the
// transactions and by the query that tells whether one was interrupted.
TEST(RealTreeTest, ADanglingLinkAtTheRecordIsRefused) {
  for (Operation operation : {kCommit, kRollbackMain, kRemoveHotfix}) {
    TempTree tree;
    TempTree elsewhere;
    InstallTreeBuilder builder(tree);
    builder.Standard();
    ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
    ASSERT_EQ(
        0, ::symlink(elsewhere.Path("record").c_str(), tree.Path(Main("control/.kovtxn")).c_str()));
    const std::vector<std::string> before = tree.Snapshot();
    KOVInsData data;
    ASSERT_EQ(0, builder.Init(data));
    EXPECT_EQ(-1, data.GetInterrupted(10, nullptr)) << kNames[operation];
    const Result result = RunOn(builder, operation);
    EXPECT_EQ(kRefused[operation], result.code) << kNames[operation] << "\n" << result.text;
    EXPECT_NE(std::string::npos, result.text.find("Too many levels of symbolic links"))
        << result.text;
    EXPECT_FALSE(elsewhere.Exists("record")) << kNames[operation];
    EXPECT_EQ(before, tree.Snapshot()) << kNames[operation];
  }
}

// Every file a transaction writes is its own alone: a hard link planted at
// the lock refuses the transaction before any change (the holder's id would
// truncate the file it shares); one at a temporary file is a name the run
// removes before it creates its own. The file linked to stays as it was.
TEST(RealTreeTest, AHardLinkAtAFileWrittenInPlaceNeverChangesWhatItShares) {
  struct Case {
    const char* name;  // in the main control folder
    bool refused;
  } cases[] = {{".kovlock", true}, {".PRESENT~", false}, {".kovtxn~", false}};
  for (const Case& c : cases) {
    for (Operation operation : {kCommit, kRollbackMain, kRemoveHotfix}) {
      const std::string label = std::string(c.name) + ", " + kNames[operation];
      TempTree tree;
      TempTree elsewhere;  // on the same file system
      InstallTreeBuilder builder(tree);
      builder.Standard();
      ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
      elsewhere.Write("shared", "shared file");
      ASSERT_EQ(0, ::link(elsewhere.Path("shared").c_str(),
                          tree.Path(Main(std::string("control/") + c.name)).c_str()))
          << label;
      const std::vector<std::string> before = tree.Snapshot();
      const Result result = RunOn(builder, operation);
      EXPECT_EQ("shared file", elsewhere.Read("shared")) << label;
      if (c.refused) {
        EXPECT_EQ(kRefused[operation], result.code) << label << "\n" << result.text;
        EXPECT_NE(std::string::npos, result.text.find("Too many links")) << result.text;
        EXPECT_EQ(before, tree.Snapshot()) << label;
      } else {
        EXPECT_EQ(0, result.code) << label << "\n" << result.text;
      }
    }
  }
}

// A caller's logging layer: every call forwarded to the platform's file
// system, without deriving from KOVFileSystemWrapper or saying anything of
// its links.
class ForwardingFileSystem : public KOVFileSystem {
 public:
  int Access(const char* path, int mode) override { return to_->Access(path, mode); }
  int Stat(const char* path, KOVFileInfo* info) override { return to_->Stat(path, info); }
  int OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) override {
    return to_->OpenRead(path, file);
  }
  int OpenWrite(const char* path, std::unique_ptr<KOVWriteFile>* file) override {
    return to_->OpenWrite(path, file);
  }
  int Remove(const char* path) override { return to_->Remove(path); }
  int Rename(const char* from, const char* to) override { return to_->Rename(from, to); }
  int RenameOver(const char* from, const char* to) override { return to_->RenameOver(from, to); }
  int ResetAttributes(const char* path) override { return to_->ResetAttributes(path); }
  int CreateFolder(const char* path) override { return to_->CreateFolder(path); }
  int SyncFolder(const char* path) override { return to_->SyncFolder(path); }
  int Lock(const char* path, std::unique_ptr<KOVFileLock>* lock) override {
    return to_->Lock(path, lock);
  }
  int TryLock(const char* path, std::unique_ptr<KOVFileLock>* lock) override {
    return to_->TryLock(path, lock);
  }
  int ListFolder(const char* path, KOVFolderListing* listing) override {
    return to_->ListFolder(path, listing);
  }

 private:
  KOVFileSystem* to_ = KOVFileSystem::Default();
};

// Through such a layer no folder can be held beneath the installation: the
// steps fail safe, never by path (a folder linked out stays untouched), and
// the run without it finishes.
TEST(RealTreeTest, AFileSystemThatTellsNothingOfItsLinksFailsTheStepsSafely) {
  for (Operation operation : {kCommit, kRollbackMain, kRemoveHotfix}) {
    const std::vector<std::string> expected = Uninterrupted(operation, nullptr);
    for (int jobs : {1, 8}) {
      const std::string label = std::string(kNames[operation]) + ", jobs " + std::to_string(jobs);
      TempTree tree;
      TempTree elsewhere;
      InstallTreeBuilder builder(tree);
      builder.Standard();
      ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
      MoveAndLink(tree, Main("code/bin"), elsewhere.Path("bin"));
      if (::testing::Test::HasFatalFailure()) return;
      const std::vector<std::string> elsewhereBefore = elsewhere.Snapshot();
      Result result;
      {
        ForwardingFileSystem forwarding;
        KOVScopedFileSystem scoped(&forwarding);
        result = RunOn(builder, operation, jobs);
      }
      EXPECT_EQ(-13, result.code) << label << "\n" << result.text;
      EXPECT_NE(std::string::npos,
                result.text.find(
                    "the file system in use cannot hold its folder beneath the installation"))
          << label << "\n"
          << result.text;
      EXPECT_EQ(elsewhereBefore, elsewhere.Snapshot()) << label;

      Unlink(tree, Main("code/bin"), elsewhere.Path("bin"));
      const Result rerun = RunOn(builder, operation, jobs);
      EXPECT_EQ(0, rerun.code) << label << "\n" << rerun.text;
      EXPECT_EQ(expected, tree.Snapshot()) << label;
    }
  }
}

// Cases of the tree's state: `extra` is what the tree holds when sound (the
// reference run has it too), `spoil` how the case bends it, `repair` how the
// administrator puts it right; `reason` is what the run says.
struct Spoiled {
  const char* what;
  std::function<void(const TempTree&)> extra;
  std::function<void(const TempTree&, const TempTree&)> spoil, repair;  // the tree, elsewhere
  const char* reason;
  std::vector<Operation> operations;
};

// Appends `entry` to the control lists of the main service pack and the hot
// fix.
void ListIn(const TempTree& tree, const std::string& entry) {
  for (const char* list : {"control/Drafting.SP3", "control/HF3_7"}) {
    tree.Write(Main(list), tree.Read(Main(list)) + entry + " 3\n");
  }
}

const Spoiled kSpoiled[] = {
    {"a folder of files linked out of the tree",
     nullptr,
     [](const TempTree& t, const TempTree& e) { MoveAndLink(t, Main("code/bin"), e.Path("bin")); },
     [](const TempTree& t, const TempTree& e) { Unlink(t, Main("code/bin"), e.Path("bin")); },
     "its folder lies out of the installation through a link",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"a listed FIFO",
     [](const TempTree& t) {
       ListIn(t, ".\\win\\code\\bin\\pipe");
       t.Write(Main("code/bin/pipe"), "pipe SP3");
       t.Write(Main("code/bin/pipe.beforeSPK"), "pipe SP2");
     },
     [](const TempTree& t, const TempTree&) {
       ASSERT_EQ(0, ::unlink(t.Path(Main("code/bin/pipe")).c_str()));
       ASSERT_EQ(0, ::mkfifo(t.Path(Main("code/bin/pipe")).c_str(), 0600));
     },
     [](const TempTree& t, const TempTree&) {
       ASSERT_EQ(0, ::unlink(t.Path(Main("code/bin/pipe")).c_str()));
       t.Write(Main("code/bin/pipe"), "pipe SP3");
     },
     "it is not a regular file",
     {kCommit, kRollbackMain, kRemoveHotfix}},
};

TEST(RealTreeTest, AnEntryLeftAloneForTheTreesStateIsFinishedByTheRerun) {
  for (const Spoiled& c : kSpoiled) {
    for (Operation operation : c.operations) {
      const std::vector<std::string> expected = Uninterrupted(operation, c.extra);
      for (int jobs : {1, 8}) {
        const std::string label =
            std::string(c.what) + ", " + kNames[operation] + ", jobs " + std::to_string(jobs);
        TempTree tree;
        TempTree elsewhere;
        InstallTreeBuilder builder(tree);
        builder.Standard();
        ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
        if (c.extra) c.extra(tree);
        c.spoil(tree, elsewhere);
        if (::testing::Test::HasFatalFailure()) return;
        const std::vector<std::string> elsewhereBefore = elsewhere.Snapshot();
        const Result result = RunOn(builder, operation, jobs);
        EXPECT_EQ(-13, result.code) << label << "\n" << result.text;
        EXPECT_NE(std::string::npos, result.text.find(c.reason)) << label << "\n" << result.text;
        EXPECT_EQ(elsewhereBefore, elsewhere.Snapshot()) << label;
        EXPECT_TRUE(tree.Exists(Main("control/.kovtxn"))) << label;
        EXPECT_TRUE(tree.Exists(
            Main(operation == kRemoveHotfix ? "LevelHFX.txt" : "LevelSPK.txt.beforeSPK")))
            << label;

        c.repair(tree, elsewhere);
        const Result rerun = RunOn(builder, operation, jobs);
        EXPECT_EQ(0, rerun.code) << label << "\n" << rerun.text;
        EXPECT_EQ(expected, tree.Snapshot()) << label;
      }
    }
  }
}

}  // namespace
}  // namespace kovtest
