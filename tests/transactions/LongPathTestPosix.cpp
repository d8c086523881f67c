// Paths as long as the platform allows: a transaction on a tree whose base
// folder is 200 to 300 characters long (past the 260 characters of a public
// buffer) is done exactly as on a short one, and near the platform's limit an
// entry whose path does not fit refuses the whole transaction before any
// change, naming the path. On POSIX, where the temporary folder holds
// paths up to the platform's limit.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "KOVSystem.h"
#include "TxnFixture.h"

namespace kovtest {
namespace {

struct Operation {
  const char* name;
  std::function<int(KOVInsData&)> run;
  const char* list;  // the control list that gains an entry too long, '/'-separated
};

const Operation kOperations[] = {
    {"rollback", [](KOVInsData& d) { return d.Rollback(10); }, "Tree/win/control/Drafting.SP3"},
    {"commit", [](KOVInsData& d) { return d.Commit(10); }, "Tree/win/control/Drafting.SP3"},
    {"remove-hotfix",
     [](KOVInsData& d) {
       char* name = nullptr;
       d.GetHFXLevel(name);
       return d.RemoveHFX();
     },
     "Tree/win/control/HF3_7"},
    {"rollback of the SDK", [](KOVInsData& d) { return d.Rollback(20); },
     "Tree/ZEB2/control/SdkCore.ZSP1"},
};

// What one operation did on the standard tree whose base folder ("Tree")
// has `length` characters (0: as short as the temporary folder allows): the tree before and after,
// relative to the folder above the base, and the messages with that folder's path as
// "<root>". `tooLong`, when not empty, is appended to the operation's list
// as one more entry. `held` is false when the disk holds no such path.
struct Ran {
  bool held = true;
  int code = 0;
  std::vector<std::string> before, after;
  std::string text;
};

Ran RunAt(std::size_t length, const Operation& op, const std::string& tooLong = "") {
  TempTree outer;
  Ran run;
  const std::string above =
      length == 0 ? "s" : FolderOfLength(outer, length - std::strlen("/Tree"));
  try {
    outer.MakeFolder(above);
    TempTree tree(outer.Path(above));
    InstallTreeBuilder builder(tree);
    builder.Standard();
    if (!tooLong.empty()) {
      builder.Write(op.list, tree.Read(op.list) + InstallTreeBuilder::ControlList({tooLong}));
    }
    ScopedEnv noCatalogs("KOVMsgCatalogPath", outer.Path("no-catalogs").c_str());
    KOVInsData data;
    EXPECT_EQ(0, builder.Init(data)) << length;
    data.InitDataMsg();
    run.before = tree.Snapshot();
    run.code = op.run(data);
    run.after = tree.Snapshot();
    char* text = nullptr;
    data.GetDataMsg(text);
    run.text = text ? text : "";
    delete[] text;
    for (std::size_t at; (at = run.text.find(tree.root())) != std::string::npos;) {
      run.text.replace(at, tree.root().size(), "<root>");
    }
  } catch (const std::exception&) {
    run.held = false;
  }
  return run;
}

TEST(LongPathTest, ABaseFolderOf200To300CharactersWorksAsAShortOne) {
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.name);
    const Ran reference = RunAt(0, op);
    ASSERT_TRUE(reference.held);
    ASSERT_NE(reference.before, reference.after);
    int held = 0;
    for (std::size_t length = 200; length <= 300; ++length) {
      SCOPED_TRACE(length);
      const Ran run = RunAt(length, op);
      if (!run.held) continue;
      ++held;
      EXPECT_EQ(run.code, reference.code);
      EXPECT_EQ(run.before, reference.before);
      EXPECT_EQ(run.after, reference.after);
      EXPECT_EQ(run.text, reference.text);
    }
    // Every length is one the platform takes.
    EXPECT_EQ(held, 101);
  }
}

TEST(LongPathTest, AnEntryPastThePlatformsLimitRefusesBeforeAnyChange) {
  // The tree's own paths fit with room to spare; the entry's path, and its
  // backup's, do not.
  const std::size_t length = KOVPathLimit - 80;
  const std::string entry = "win/code/" + std::string(100, 'x');
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.name);
    const Ran whole = RunAt(length, op);
    if (!whole.held) GTEST_SKIP() << "the temporary folder holds no path this long";
    const Ran reference = RunAt(0, op);
    EXPECT_EQ(whole.code, reference.code);
    EXPECT_EQ(whole.after, reference.after);

    const bool sdk = std::strstr(op.list, "ZEB2") != nullptr;
    const Ran refused = RunAt(length, op, sdk ? "code/" + std::string(100, 'x') : entry);
    EXPECT_NE(refused.code, reference.code);
    EXPECT_EQ(refused.after, refused.before);
    EXPECT_NE(refused.text.find(Error(ENAMETOOLONG)), std::string::npos) << refused.text;
    EXPECT_NE(refused.text.find(Sep() + "code" + Sep() + "xxxxxxxxxx"), std::string::npos)
        << refused.text;
  }
}

}  // namespace
}  // namespace kovtest
