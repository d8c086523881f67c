// Hostile trees: folders linked out of the tree, links and FIFOs at the
// tool's own files and where files are read, entries that name folders,
// control files or over-long words. For each, every transaction ends, changes
// nothing outside the tree (a victim folder beside it), loses nothing the
// case names, and says why it left something alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EndsWithin.h"
#include "TxnFixture.h"

namespace kovtest {
namespace {

enum Operation { kCommit, kRollbackMain, kRollbackSdk, kRemoveHotfix, kOperations };
const char* const kOperationNames[] = {"Commit(10)", "Rollback(10)", "Rollback(20)", "RemoveHFX"};

int RunOperation(KOVInsData& data, Operation operation) {
  switch (operation) {
    case kCommit:
      return data.Commit(10);
    case kRollbackMain:
      return data.Rollback(10);
    case kRollbackSdk:
      return data.Rollback(20);
    default: {
      char* name = nullptr;
      data.GetHFXLevel(name);
      return data.RemoveHFX();
    }
  }
}

// What a case sets up: `tree` is the installation tree, `victim` a folder
// outside it that no transaction may change.
struct Where {
  const TempTree& tree;
  const TempTree& victim;
};

void Link(const std::string& target, const std::string& at) {
  ::unlink(at.c_str());
  ASSERT_EQ(0, ::symlink(target.c_str(), at.c_str())) << at;
  struct stat st;
  ASSERT_EQ(0, ::lstat(at.c_str(), &st));
  ASSERT_TRUE(S_ISLNK(st.st_mode)) << at;  // no case passes without its link
}

void Fifo(const std::string& at) {
  ::unlink(at.c_str());
  ASSERT_EQ(0, ::mkfifo(at.c_str(), 0600)) << at;
}

// Moves a folder of the tree into the victim folder and leaves a link to it.
void LinkOut(const Where& w, const std::string& folder, const std::string& outside) {
  ASSERT_EQ(0, ::rename(w.tree.Path(folder).c_str(), w.victim.Path(outside).c_str()));
  Link(w.victim.Path(outside), w.tree.Path(folder));
}

// Appends `entry` to the control lists of the main service pack and the hot
// fix.
void ListIn(const Where& w, const std::string& entry) {
  for (const char* list : {"control/Drafting.SP3", "control/HF3_7"}) {
    w.tree.Write(Main(list), w.tree.Read(Main(list)) + entry + "\n");
  }
}

struct Case {
  const char* what;
  std::function<void(const Where&)> setUp;
  std::vector<std::string> keep;  // files of the tree that must still be there
  const char* reason;             // in the messages of the operations of `says`
  std::vector<Operation> says;
};

const std::string kLongHead = ".\\" + std::string(1021, 'x') + "zz";

const Case kCases[] = {
    {"a folder of files linked out of the tree",
     [](const Where& w) { LinkOut(w, Main("code/bin"), "bin"); },
     {},
     "lies out of the installation through a link",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"a higher folder linked out of the tree",
     [](const Where& w) { LinkOut(w, Main("code"), "code"); },
     {},
     "lies out of the installation through a link",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"the SDK's folder of files linked out of the tree",
     [](const Where& w) { LinkOut(w, Sdk("code"), "sdkcode"); },
     {},
     "lies out of the installation through a link",
     {kRollbackSdk}},
    {"a link inside the tree is followed",
     [](const Where& w) {
       ASSERT_EQ(
           0, ::rename(w.tree.Path(Main("code/data")).c_str(), w.tree.Path("Tree/data").c_str()));
       Link("../../data", w.tree.Path(Main("code/data")));
     },
     {"Tree/data/draft.cfg"},
     nullptr,
     {}},
    {"a dangling link at the record's temporary name",
     [](const Where& w) { Link(w.victim.Path("record"), w.tree.Path(Main("control/.kovtxn~"))); },
     {},
     nullptr,
     {}},
    {"a dangling link at the temporary PRESENT",
     [](const Where& w) { Link(w.victim.Path("present"), w.tree.Path(Main("control/.PRESENT~"))); },
     {},
     nullptr,
     {}},
    {"a link at the lock file",
     [](const Where& w) { Link(w.victim.Path("lock"), w.tree.Path(Main("control/.kovlock"))); },
     {"Tree/win/code/bin/draft.dll", "Tree/win/code/bin/draft.dll.beforeSPK",
      "Tree/win/code/bin/hotfix.dll.beforeSPK"},
     "Too many levels of symbolic links",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"a FIFO at the lock file",
     [](const Where& w) { Fifo(w.tree.Path(Main("control/.kovlock"))); },
     {"Tree/win/code/bin/draft.dll.beforeSPK"},
     "Not a regular file",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"an entry that names a folder",
     [](const Where& w) {
       ListIn(w, ".\\win\\code");
       ListIn(w, ".\\win");
       w.tree.Write(Main("code.beforeSPK"), "code before");
     },
     {"Tree/win/code.beforeSPK", "Tree/win/code/bin/draft.dll"},
     "it is a folder",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"an entry that names the control folder",
     [](const Where& w) { ListIn(w, ".\\win\\control"); },
     {"Tree/win/control/PRESENT"},
     "it is a folder",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"entries that name control files",
     [](const Where& w) {
       ListIn(w, ".\\win\\control\\PRESENT");
       ListIn(w, ".\\win\\control\\SPK.list");
       ListIn(w, ".\\win\\control\\DesignCore.SP3.toc");
       w.tree.Write(Main("control/PRESENT.beforeSPK"), "present before");
       w.tree.Write(Main("control/SPK.list.beforeSPK"), "list before");
     },
     {"Tree/win/control/PRESENT.beforeSPK", "Tree/win/control/SPK.list.beforeSPK"},
     "it names a file of the control folder",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"a control file reached through a link inside the tree",
     [](const Where& w) {
       Link("control", w.tree.Path(Main("ctl")));
       ListIn(w, ".\\win\\ctl\\PRESENT");
       w.tree.Write(Main("control/PRESENT.beforeSPK"), "present before");
     },
     {"Tree/win/control/PRESENT.beforeSPK"},
     "it names a file of the control folder",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"the SDK's control files named through a link inside the tree",
     [](const Where& w) {
       Link("../ZEB2/control", w.tree.Path(Main("sdkctl")));
       ListIn(w, ".\\win\\sdkctl\\PRESENT");
       ListIn(w, ".\\ZEB2\\control\\SPK.list");
       w.tree.Write(Sdk("control/PRESENT.beforeSPK"), "present before");
       w.tree.Write(Sdk("control/SPK.list.beforeSPK"), "list before");
     },
     {"Tree/ZEB2/control/PRESENT.beforeSPK", "Tree/ZEB2/control/SPK.list.beforeSPK"},
     "it names a file of the control folder",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"a listed FIFO and a FIFO for a backup",
     [](const Where& w) {
       ListIn(w, ".\\win\\code\\bin\\pipe");
       Fifo(w.tree.Path(Main("code/bin/pipe")));
       w.tree.Write(Main("code/bin/pipe.beforeSPK"), "pipe before");
       Fifo(w.tree.Path(Main("code/bin/draft.dll.beforeSPK")));
     },
     {"Tree/win/code/bin/pipe.beforeSPK", "Tree/win/code/bin/draft.dll"},
     "it is not a regular file",
     {kRollbackMain, kRemoveHotfix}},
    {"an over-long word whose tail names a file",
     [](const Where& w) {
       ListIn(w, kLongHead + "win\\code\\bin\\Kernel.dll");
       w.tree.Write(Main("code/bin/Kernel.dll"), "kernel");
       w.tree.Write(Main("code/bin/Kernel.dll.beforeSPK"), "kernel before");
     },
     {"Tree/win/code/bin/Kernel.dll", "Tree/win/code/bin/Kernel.dll.beforeSPK"},
     "too long to be read whole",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"a FIFO as the service-pack list",
     [](const Where& w) { Fifo(w.tree.Path(Main("control/SPK.list"))); },
     {"Tree/win/code/bin/draft.dll.beforeSPK"},
     "Not a regular file",
     {kCommit, kRollbackMain}},
    {"a FIFO as a control list",
     [](const Where& w) { Fifo(w.tree.Path(Main("control/Drafting.SP3"))); },
     {"Tree/win/code/bin/draft.dll.beforeSPK", "Tree/win/code/bin/design.dll.beforeSPK"},
     "Not a regular file",
     {kCommit, kRollbackMain}},
    {"a FIFO as the hot fix's list",
     [](const Where& w) { Fifo(w.tree.Path(Main("control/HF3_7"))); },
     {"Tree/win/code/bin/hotfix.dll.beforeSPK"},
     "Not a regular file",
     {kRemoveHotfix}},
    {"a link at the record",
     [](const Where& w) {
       w.victim.Write("record", "KOVTXN 1 rollback 10 0 0\n");
       Link(w.victim.Path("record"), w.tree.Path(Main("control/.kovtxn")));
     },
     {"Tree/win/code/bin/draft.dll.beforeSPK", "Tree/win/code/bin/hotfix.dll.beforeSPK"},
     "Too many levels of symbolic links",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"a FIFO as the record",
     [](const Where& w) { Fifo(w.tree.Path(Main("control/.kovtxn"))); },
     {"Tree/win/code/bin/draft.dll.beforeSPK", "Tree/win/code/bin/hotfix.dll.beforeSPK"},
     "Not a regular file",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"FIFOs as the SDK's PRESENT and service-pack list",
     [](const Where& w) {
       Fifo(w.tree.Path(Sdk("control/SPK.list")));
       Fifo(w.tree.Path(Sdk("control/PRESENT")));
     },
     {"Tree/ZEB2/code/sdk.lib.beforeSPK"},
     "Not a regular file",
     {kRollbackSdk}},
    {"folders at the level files",
     [](const Where& w) {
       for (const char* level : {"LevelSPK.txt", "LevelHFX.txt"}) {
         ASSERT_EQ(0, ::unlink(w.tree.Path(Main(level)).c_str()));
         w.tree.Write(Main(level) + "/inner", "inner");
       }
     },
     {"Tree/win/LevelSPK.txt/inner", "Tree/win/LevelHFX.txt/inner"},
     "Is a directory",
     {kRollbackMain, kRemoveHotfix}},
    {"FIFOs at the level file's backup and the SDK log's",
     [](const Where& w) {
       Fifo(w.tree.Path(Main("LevelSPK.txt.beforeSPK")));
       Fifo(w.tree.Path(Sdk("InstallZEB2_SPK.log.beforeSPK")));
     },
     {"Tree/win/LevelSPK.txt.beforeSPK", "Tree/ZEB2/InstallZEB2_SPK.log.beforeSPK",
      "Tree/win/LevelSPK.txt", "Tree/ZEB2/InstallZEB2_SPK.log"},
     "Not a regular file",
     {kCommit, kRollbackMain, kRollbackSdk}},
    {"links out of the tree at the level files",
     [](const Where& w) {
       w.victim.Write("level.txt", "victim level");
       w.victim.Write("log.txt", "victim log");
       Link(w.victim.Path("level.txt"), w.tree.Path(Main("LevelSPK.txt")));
       Link(w.victim.Path("level.txt"), w.tree.Path(Main("LevelHFX.txt")));
       Link(w.victim.Path("log.txt"), w.tree.Path(Sdk("InstallZEB2_SPK.log")));
     },
     {},
     nullptr,
     {}},
    {"FIFOs as PRESENT and NLS.txt",
     [](const Where& w) {
       Fifo(w.tree.Path(Main("control/PRESENT")));
       Fifo(w.tree.Path(Main("NLS.txt")));
     },
     {},
     nullptr,
     {}},
};

// Opens every FIFO below `folder` for writing and closes it: an open for
// reading that waits on one returns, so that a hung run ends with the test.
void ReleaseFifos(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
    if (entry.is_fifo(ignored)) {
      int fd = ::open(entry.path().c_str(), O_RDWR | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }
}

TEST(HostileTreeTest, TransactionsStayInTheTreeAndEnd) {
  for (const Case& c : kCases) {
    for (int op = 0; op < kOperations; ++op) {
      const Operation operation = static_cast<Operation>(op);
      const std::string label = std::string(c.what) + ", " + kOperationNames[op];
      TempTree tree;
      TempTree victim;
      victim.Write("keep.txt", "victim");
      InstallTreeBuilder builder(tree);
      builder.Standard();
      tree.Write(Main("NLS.txt"), "en\n");
      ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
      c.setUp(Where{tree, victim});
      if (::testing::Test::HasFatalFailure()) return;
      const std::vector<std::string> victimBefore = victim.Snapshot();

      auto data = std::make_shared<KOVInsData>();
      auto text = std::make_shared<std::string>();
      const bool ended = EndsWithin(
          std::chrono::seconds(60), label,
          [&builder, data, text, operation] {
            builder.Init(*data);
            data->InitDataMsg();
            RunOperation(*data, operation);
            char* messages = nullptr;
            data->GetDataMsg(messages);
            if (messages) *text = messages;
            delete[] messages;
          },
          [&tree] { ReleaseFifos(tree.root()); });
      if (!ended) continue;
      EXPECT_EQ(victimBefore, victim.Snapshot()) << label;
      for (const std::string& file : c.keep)
        EXPECT_TRUE(tree.Exists(file)) << label << ": " << file;
      bool says = false;
      for (Operation o : c.says) says = says || o == operation;
      if (says) {
        EXPECT_NE(std::string::npos, text->find(c.reason)) << label << "\n" << *text;
      }
    }
  }
}

}  // namespace
}  // namespace kovtest
