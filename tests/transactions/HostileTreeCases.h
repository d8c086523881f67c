// The hostile trees' cases, shared by the native test and the one under Wine:
// folders linked out of the tree, links and FIFOs at the tool's own files and
// where files are read, entries that name folders, control files or
// over-long words. For each, every transaction must end, change nothing
// outside the tree (a victim folder beside it), lose nothing the case names,
// and say why it left something alone.
#ifndef KOV_TESTS_TRANSACTIONS_HOSTILETREECASES_H
#define KOV_TESTS_TRANSACTIONS_HOSTILETREECASES_H

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "TxnFixture.h"

namespace kovtest {

enum Operation { kCommit, kRollbackMain, kRollbackSdk, kRemoveHotfix, kOperations };
inline const char* const kOperationNames[] = {"Commit(10)", "Rollback(10)", "Rollback(20)",
                                              "RemoveHFX"};

inline int RunOperation(KOVInsData& data, Operation operation) {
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

// What a case makes that a program may be unable to make itself: under Wine
// the Windows side can make neither links nor FIFOs, so its test has them made
// by the host (HostileTreeTestWindows.cpp). Paths are below the tree, as
// TempTree takes them. A failure is a fatal test failure.
class Planter {
 public:
  virtual ~Planter() = default;
  // A symbolic link at `at` to the victim folder's `file` (which may not
  // exist: a dangling link).
  virtual void LinkOut(const std::string& at, const std::string& file) = 0;
  // A symbolic link at `at` whose text is the relative path `text`.
  virtual void LinkWithin(const std::string& at, const std::string& text) = 0;
  virtual void Fifo(const std::string& at) = 0;
};

// What a case sets up: `tree` is the installation tree, `victim` a folder
// outside it that no transaction may change.
struct Where {
  const TempTree& tree;
  const TempTree& victim;
  Planter& plant;
};

// Moves a folder of the tree into the victim folder and leaves a link to it.
inline void MoveOut(const Where& w, const std::string& folder, const std::string& outside) {
  std::error_code error;
  std::filesystem::rename(std::filesystem::u8path(w.tree.Path(folder)),
                          std::filesystem::u8path(w.victim.Path(outside)), error);
  ASSERT_FALSE(error) << folder << ": " << error.message();
  w.plant.LinkOut(folder, outside);
}

// Takes the file `file` of the tree away.
inline void Remove(const Where& w, const std::string& file) {
  std::error_code error;
  ASSERT_TRUE(std::filesystem::remove(std::filesystem::u8path(w.tree.Path(file)), error)) << file;
}

// Appends `entry` to the control lists of the main service pack and the hot
// fix.
inline void ListIn(const Where& w, const std::string& entry) {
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

inline const std::string kLongHead = ".\\" + std::string(1021, 'x') + "zz";

inline const Case kCases[] = {
    {"a folder of files linked out of the tree",
     [](const Where& w) { MoveOut(w, Main("code/bin"), "bin"); },
     {},
     "lies out of the installation through a link",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"a higher folder linked out of the tree",
     [](const Where& w) { MoveOut(w, Main("code"), "code"); },
     {},
     "lies out of the installation through a link",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"the SDK's folder of files linked out of the tree",
     [](const Where& w) { MoveOut(w, Sdk("code"), "sdkcode"); },
     {},
     "lies out of the installation through a link",
     {kRollbackSdk}},
    {"the control folder linked out of the tree",
     [](const Where& w) { MoveOut(w, Main("control"), "control"); },
     {},
     "lies out of the installation through a link",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"the SDK's control folder linked out of the tree",
     [](const Where& w) { MoveOut(w, Sdk("control"), "sdkcontrol"); },
     {},
     "lies out of the installation through a link",
     {kRollbackSdk}},
    {"a link inside the tree is followed",
     [](const Where& w) {
       std::error_code error;
       std::filesystem::rename(std::filesystem::u8path(w.tree.Path(Main("code/data"))),
                               std::filesystem::u8path(w.tree.Path("Tree/data")), error);
       ASSERT_FALSE(error) << error.message();
       w.plant.LinkWithin(Main("code/data"), "../../data");
     },
     {"Tree/data/draft.cfg"},
     nullptr,
     {}},
    {"a dangling link at the record's temporary name",
     [](const Where& w) { w.plant.LinkOut(Main("control/.kovtxn~"), "record"); },
     {},
     nullptr,
     {}},
    {"a dangling link at the temporary PRESENT",
     [](const Where& w) { w.plant.LinkOut(Main("control/.PRESENT~"), "present"); },
     {},
     nullptr,
     {}},
    {"a link at the lock file",
     [](const Where& w) { w.plant.LinkOut(Main("control/.kovlock"), "lock"); },
     {"Tree/win/code/bin/draft.dll", "Tree/win/code/bin/draft.dll.beforeSPK",
      "Tree/win/code/bin/hotfix.dll.beforeSPK"},
     "Too many levels of symbolic links",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"a FIFO at the lock file",
     [](const Where& w) { w.plant.Fifo(Main("control/.kovlock")); },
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
       w.plant.LinkWithin(Main("ctl"), "control");
       ListIn(w, ".\\win\\ctl\\PRESENT");
       w.tree.Write(Main("control/PRESENT.beforeSPK"), "present before");
     },
     {"Tree/win/control/PRESENT.beforeSPK"},
     "it names a file of the control folder",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"the SDK's control files named through a link inside the tree",
     [](const Where& w) {
       w.plant.LinkWithin(Main("sdkctl"), "../ZEB2/control");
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
       w.plant.Fifo(Main("code/bin/pipe"));
       w.tree.Write(Main("code/bin/pipe.beforeSPK"), "pipe before");
       w.plant.Fifo(Main("code/bin/draft.dll.beforeSPK"));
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
     [](const Where& w) { w.plant.Fifo(Main("control/SPK.list")); },
     {"Tree/win/code/bin/draft.dll.beforeSPK"},
     "Not a regular file",
     {kCommit, kRollbackMain}},
    {"a FIFO as a control list",
     [](const Where& w) { w.plant.Fifo(Main("control/Drafting.SP3")); },
     {"Tree/win/code/bin/draft.dll.beforeSPK", "Tree/win/code/bin/design.dll.beforeSPK"},
     "Not a regular file",
     {kCommit, kRollbackMain}},
    {"a FIFO as the hot fix's list",
     [](const Where& w) { w.plant.Fifo(Main("control/HF3_7")); },
     {"Tree/win/code/bin/hotfix.dll.beforeSPK"},
     "Not a regular file",
     {kRemoveHotfix}},
    {"a link at the record",
     [](const Where& w) {
       w.victim.Write("record", "KOVTXN 1 rollback 10 0 0\n");
       w.plant.LinkOut(Main("control/.kovtxn"), "record");
     },
     {"Tree/win/code/bin/draft.dll.beforeSPK", "Tree/win/code/bin/hotfix.dll.beforeSPK"},
     "Too many levels of symbolic links",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"a FIFO as the record",
     [](const Where& w) { w.plant.Fifo(Main("control/.kovtxn")); },
     {"Tree/win/code/bin/draft.dll.beforeSPK", "Tree/win/code/bin/hotfix.dll.beforeSPK"},
     "Not a regular file",
     {kCommit, kRollbackMain, kRemoveHotfix}},
    {"FIFOs as the SDK's PRESENT and service-pack list",
     [](const Where& w) {
       w.plant.Fifo(Sdk("control/SPK.list"));
       w.plant.Fifo(Sdk("control/PRESENT"));
     },
     {"Tree/ZEB2/code/sdk.lib.beforeSPK"},
     "Not a regular file",
     {kRollbackSdk}},
    {"folders at the level files",
     [](const Where& w) {
       for (const char* level : {"LevelSPK.txt", "LevelHFX.txt"}) {
         Remove(w, Main(level));
         w.tree.Write(Main(level) + "/inner", "inner");
       }
     },
     {"Tree/win/LevelSPK.txt/inner", "Tree/win/LevelHFX.txt/inner"},
     "Is a directory",
     {kRollbackMain, kRemoveHotfix}},
    {"FIFOs at the level file's backup and the SDK log's",
     [](const Where& w) {
       w.plant.Fifo(Main("LevelSPK.txt.beforeSPK"));
       w.plant.Fifo(Sdk("InstallZEB2_SPK.log.beforeSPK"));
     },
     {"Tree/win/LevelSPK.txt.beforeSPK", "Tree/ZEB2/InstallZEB2_SPK.log.beforeSPK",
      "Tree/win/LevelSPK.txt", "Tree/ZEB2/InstallZEB2_SPK.log"},
     "Not a regular file",
     {kCommit, kRollbackMain, kRollbackSdk}},
    {"links out of the tree at the level files",
     [](const Where& w) {
       w.victim.Write("level.txt", "victim level");
       w.victim.Write("log.txt", "victim log");
       w.plant.LinkOut(Main("LevelSPK.txt"), "level.txt");
       w.plant.LinkOut(Main("LevelHFX.txt"), "level.txt");
       w.plant.LinkOut(Sdk("InstallZEB2_SPK.log"), "log.txt");
     },
     {},
     nullptr,
     {}},
    {"FIFOs as PRESENT and NLS.txt",
     [](const Where& w) {
       w.plant.Fifo(Main("control/PRESENT"));
       w.plant.Fifo(Main("NLS.txt"));
     },
     {},
     nullptr,
     {}},
};

}  // namespace kovtest

#endif  // KOV_TESTS_TRANSACTIONS_HOSTILETREECASES_H
