// File steps that fail for real: a file made immutable (as root), and a
// folder without write permission for the user the transaction runs as (a
// forked child that drops to another user, since the tests run as root).
// Each transaction answers -13, names the file and the system's reason,
// keeps what a rerun needs; once the cause is gone a rerun ends with the
// tree and result of one uninterrupted run.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ftw.h>
#include <grp.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FileFlags.h"
#include "TxnFixture.h"

namespace kovtest {
namespace {

using StepFailureTest = TxnTest;

struct Operation {
  const char* what;
  std::function<int(KOVInsData&)> run;
};

int RemoveHotfix(KOVInsData& data) {
  char* name = nullptr;
  data.GetHFXLevel(name);
  return data.RemoveHFX();
}

const Operation kRollbackMain = {"Rollback(10)", [](KOVInsData& d) { return d.Rollback(10); }};
const Operation kRollbackSdk = {"Rollback(20)", [](KOVInsData& d) { return d.Rollback(20); }};
const Operation kRemoveHotfix = {"RemoveHFX", RemoveHotfix};
const Operation kCommitMain = {"Commit(10)", [](KOVInsData& d) { return d.Commit(10); }};

// What a transaction that failed must have kept, and that the rerun ends as
// the plain run: `plain` from RunOnFreshTree, `start` the tree's snapshot
// before the failed run.
void ExpectRerunFinishes(const Operation& op, TempTree& fresh, InstallTreeBuilder& build,
                         const std::vector<std::string>& start, const Outcome& plain) {
  KOVInsData again;
  ASSERT_EQ(0, build.Init(again)) << op.what;
  again.InitDataMsg();
  EXPECT_EQ(plain.code, op.run(again)) << op.what;
  EXPECT_EQ(plain.changes, Changes(start, fresh.Snapshot())) << op.what;
}

TEST_F(StepFailureTest, AnImmutableFileIsAFailedStepAndARerunFinishes) {
  struct Case {
    Operation op;
    std::string file;               // made immutable
    std::vector<std::string> kept;  // what the failed run must keep
  } cases[] = {
      {kRollbackMain,
       Main("code/bin/design.dll"),
       {Main("code/bin/design.dll.beforeSPK"), Main("control/DesignCore.SP3"),
        Main("control/DesignCore.SP3.toc"), Main("control/SPK.list"),
        Main("LevelSPK.txt.beforeSPK")}},
      {kRollbackSdk,
       Sdk("code/sdk.lib"),
       {Sdk("code/sdk.lib.beforeSPK"), Sdk("control/SdkCore.ZSP1"), Sdk("control/SPK.list")}},
      {kRemoveHotfix,
       Main("code/bin/hotfix.dll"),
       {Main("code/bin/hotfix.dll.beforeSPK"), Main("control/HF3_7"), Main("control/HF3_7.toc"),
        Main("LevelHFX.txt")}},
      {kCommitMain,
       Main("code/bin/design.dll.beforeSPK"),
       {Main("control/SPK.list"), Main("LevelSPK.txt.beforeSPK")}},
  };
  for (const Case& c : cases) {
    const Outcome plain = RunOnFreshTree(nullptr, c.op.run);
    TempTree fresh;
    InstallTreeBuilder build(fresh);
    build.Standard();
    const std::vector<std::string> start = fresh.Snapshot();
    const std::string file = fresh.Path(c.file);
    const std::string content = fresh.Read(c.file);
    if (const int refused = SetImmutable(file, true)) {
      GTEST_SKIP() << "the immutable flag cannot be set here: " << std::strerror(refused);
    }
    KOVInsData data;
    ASSERT_EQ(0, build.Init(data)) << c.op.what;
    data.InitDataMsg();
    const int code = c.op.run(data);
    char* text = nullptr;
    data.GetDataMsg(text);
    const std::string messages = text ? text : "";
    delete[] text;
    EXPECT_EQ(0, SetImmutable(file, false)) << c.op.what;

    EXPECT_EQ(-13, code) << c.op.what;
    // A commit names the file as its list does ("./" included).
    const std::string name = file.substr(file.rfind('/') + 1);
    EXPECT_NE(std::string::npos,
              messages.find("/" + name + " could not be changed: " + std::strerror(EPERM)))
        << c.op.what << ": " << messages;
    EXPECT_NE(std::string::npos, messages.find(" 1 file steps failed: ")) << messages;
    EXPECT_EQ(content, fresh.Read(c.file)) << c.op.what;
    for (const std::string& kept : c.kept) {
      EXPECT_TRUE(fresh.Exists(kept)) << c.op.what << ": " << kept;
    }
    ExpectRerunFinishes(c.op, fresh, build, start, plain);
  }
}

// Gives the whole tree to `uid`, as a tree an unprivileged owner installed.
void GiveTree(const std::string& root, uid_t uid) {
  static uid_t owner;
  owner = uid;
  nftw(
      root.c_str(),
      [](const char* path, const struct stat*, int, struct FTW*) {
        return lchown(path, owner, owner) == 0 ? 0 : -1;
      },
      16, FTW_PHYS);
}

TEST_F(StepFailureTest, AFolderWithoutWritePermissionIsAFailedStepForItsOwner) {
  const uid_t nobody = 65534;
  const Outcome plain = RunOnFreshTree(nullptr, kRollbackMain.run);
  TempTree fresh;
  InstallTreeBuilder build(fresh);
  build.Standard();
  const std::vector<std::string> start = fresh.Snapshot();
  GiveTree(fresh.root(), nobody);
  const std::string bin = fresh.Path(Main("code/bin"));
  ASSERT_EQ(0, chmod(bin.c_str(), 0555));

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only the transaction runs here; its result is the exit status.
    if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
        setresuid(nobody, nobody, nobody) != 0) {
      _exit(100);
    }
    KOVInsData data;
    if (build.Init(data) != 0) _exit(101);
    _exit(data.Rollback(10) & 0xFF);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot drop to another user here";
  EXPECT_EQ(-13 & 0xFF, WEXITSTATUS(status));
  EXPECT_EQ("design SP3", fresh.Read(Main("code/bin/design.dll")));
  for (const char* kept : {"code/bin/design.dll.beforeSPK", "control/DesignCore.SP3",
                           "control/SPK.list", "LevelSPK.txt.beforeSPK"}) {
    EXPECT_TRUE(fresh.Exists(Main(kept))) << kept;
  }
  ASSERT_EQ(0, chmod(bin.c_str(), 0755));
  ExpectRerunFinishes(kRollbackMain, fresh, build, start, plain);
}

}  // namespace
}  // namespace kovtest
