// File steps that fail for real: a file made immutable (as root), and the
// same files in a folder without write permission for the user the
// transaction runs as (a forked child that drops to another user when the
// tests run as root, else the caller itself), so that no guarantee is
// tested only as root. Each transaction answers -13, names the file and the
// system's reason, keeps what a rerun needs; once the cause is gone a rerun
// ends with the tree and result of one uninterrupted run.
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

// Each transaction with a file it cannot change, and what the failed run
// must keep.
struct Case {
  Operation op;
  std::string file;               // that cannot be changed
  std::vector<std::string> kept;  // what the failed run must keep
};
const Case kCases[] = {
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

TEST_F(StepFailureTest, AnImmutableFileIsAFailedStepAndARerunFinishes) {
  for (const Case& c : kCases) {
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

const uid_t kNobody = 65534;

// Runs `op` on the tree of `build` as a user other than root: in a forked
// child dropped to nobody (the tree given to it) when the caller is root,
// else on the caller's thread. Its result and messages come back through a
// pipe. False when the child could not drop to nobody.
bool RunAsOwner(const Operation& op, TempTree& tree, InstallTreeBuilder& build, int* code,
                std::string* messages) {
  const auto run = [&op, &build](std::string* text) {
    KOVInsData data;
    if (build.Init(data) != 0) return 101;
    data.InitDataMsg();
    const int result = op.run(data);
    char* collected = nullptr;
    data.GetDataMsg(collected);
    if (collected) *text = collected;
    delete[] collected;
    return result;
  };
  if (geteuid() != 0) {
    *code = run(messages);
    return true;
  }
  GiveTree(tree.root(), kNobody);
  int ends[2];
  if (pipe(ends) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    // Only the transaction runs here.
    close(ends[0]);
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0) {
      _exit(100);
    }
    std::string text;
    const std::string out = std::to_string(run(&text)) + "\n" + text;
    for (std::size_t at = 0; at < out.size();) {
      const ssize_t n = write(ends[1], out.data() + at, out.size() - at);
      if (n <= 0) _exit(102);
      at += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(ends[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(ends[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return false;
  }
  const std::size_t line = out.find('\n');
  *code = std::stoi(out.substr(0, line));
  *messages = out.substr(line + 1);
  return true;
}

TEST_F(StepFailureTest, AFolderWithoutWritePermissionIsAFailedStepForItsOwner) {
  for (const Case& c : kCases) {
    const Outcome plain = RunOnFreshTree(nullptr, c.op.run);
    TempTree fresh;
    InstallTreeBuilder build(fresh);
    build.Standard();
    const std::vector<std::string> start = fresh.Snapshot();
    const std::string content = fresh.Read(c.file);
    const std::string folder = fresh.Path(c.file.substr(0, c.file.rfind('/')));
    ASSERT_EQ(0, chmod(folder.c_str(), 0555)) << folder;
    int code = 0;
    std::string messages;
    const bool ran = RunAsOwner(c.op, fresh, build, &code, &messages);
    ASSERT_EQ(0, chmod(folder.c_str(), 0755)) << folder;
    if (!ran) GTEST_SKIP() << "cannot run as another user than root here";

    EXPECT_EQ(-13, code) << c.op.what << ": " << messages;
    const std::string name = c.file.substr(c.file.rfind('/') + 1);
    EXPECT_NE(std::string::npos,
              messages.find("/" + name + " could not be changed: " + std::strerror(EACCES)))
        << c.op.what << ": " << messages;
    EXPECT_EQ(content, fresh.Read(c.file)) << c.op.what;
    for (const std::string& kept : c.kept) {
      EXPECT_TRUE(fresh.Exists(kept)) << c.op.what << ": " << kept;
    }
    ExpectRerunFinishes(c.op, fresh, build, start, plain);
  }
}

}  // namespace
}  // namespace kovtest
