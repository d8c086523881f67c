// The queries, before and after Init, for every selector.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataFixtures.h"
#include "KOVINSStockNameInst.h"
#include "KOVSystem.h"

namespace kovtest {
namespace {

std::vector<std::string> Names(const KOVINSStockNameInst& list) {
  std::vector<std::string> names;
  for (unsigned i = 0; i < list.GetNbName(); ++i) names.push_back(list.GetName(i));
  return names;
}

using ListQuery = void (KOVInsData::*)(int*, KOVINSStockNameInst*);
// All four list queries share one signature, so the same checks can run over each of them through
// a member pointer.
const ListQuery kListQueries[] = {
    &KOVInsData::GetListInstallProduct, &KOVInsData::GetListInstallConfig,
    &KOVInsData::GetListInstallProductZEB2, &KOVInsData::GetListInstallConfigZEB2};

TEST(Queries, BeforeInitEverythingIsEmpty) {
  DataProbe data;
  EXPECT_EQ(data.GetGALevel(), nullptr);
  EXPECT_EQ(data.GetGALevelZEB2(), nullptr);
  EXPECT_EQ(data.GetUnloadDir(), nullptr);
  EXPECT_EQ(data.GetUnloadDirOS(), nullptr);
  EXPECT_EQ(data.GetUnloadDirZEB2(), nullptr);
  EXPECT_EQ(data.GetNbToc(), 0);
  EXPECT_EQ(data.GetNbTocZEB2(), 0);
  EXPECT_EQ(data.IsZEB2Installed(), 0);
  EXPECT_EQ(data.IsInstalled("Core"), 0);
  // Starts as some address that is not null, so the null found afterwards must have been written
  // by GetHFXLevel.
  char* name = reinterpret_cast<char*>(&data);
  EXPECT_EQ(data.GetHFXLevel(name), 0);
  EXPECT_EQ(name, nullptr);
  RecordingFileSystem fs;
  // 10 picks the main table; 20, 0 and -1 all lead to the SDK's.
  for (int selector : {10, 20, 0, -1}) {
    // Each field starts at 9 to show what a query stores: the fields of the chosen table drop to
    // 0, while the other table's level keeps its 9.
    data.SPLevel = data.SPLevelZEB2 = data.LastSPLevel = data.LastSPLevelZEB2 = 9;
    EXPECT_EQ(data.GetSPLevel(selector), 0) << selector;
    EXPECT_EQ(data.GetLastSPLevel(selector), 0) << selector;
    EXPECT_EQ(selector == 10 ? data.SPLevel : data.SPLevelZEB2, 0) << selector;
    EXPECT_EQ(selector == 10 ? data.LastSPLevel : data.LastSPLevelZEB2, 0) << selector;
    EXPECT_EQ(selector == 10 ? data.SPLevelZEB2 : data.SPLevel, 9) << selector;
    EXPECT_EQ(data.IsSPK(selector), 0) << selector;
  }
  EXPECT_TRUE(fs.exists.empty()) << "no folder, nothing to look at";
  for (ListQuery query : kListQueries) {
    KOVINSStockNameInst list;
    // The count is the length of the whole list after the call, not the number of names added:
    // with no table, the one name already there gives 1.
    list.AddName("kept");
    int count = -5;
    (data.*query)(&count, &list);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Names(list), std::vector<std::string>{"kept"});
    // Without a list there is nothing to count into, and the caller's number stays as it was.
    count = 42;
    (data.*query)(&count, nullptr);
    EXPECT_EQ(count, 42);
  }
}

class QueriesOnTree : public ::testing::Test {
 protected:
  // Each side gets a GA table, two service packs and one hot fix, which makes the four tables
  // counted below. A fatal failure of Init in SetUp keeps the test body from running.
  void SetUp() override {
    fixture.WriteMain(PresentText({2, 3}, 200));
    fixture.WriteSDK(
        "KOVINS-PRESENT 1\ntoc GA Z1\nitem product ZCore\nitem config ZSuite\n"
        "toc SP 1 ZSP1\nitem package ZCore.SP1 ZCore\nitem product ZExtra\n"
        "toc SP 4 ZSP4\nitem package ZCore.SP4 ZCore\nitem config ZLate\n"
        "toc HF 3 ZHF3\nitem package ZHF3.ZCore ZCore\n");
    fixture.PointAtMain();
    ASSERT_EQ(data.Init(nullptr), 0);
  }
  // Members are destroyed in reverse order, so data goes before the folder tree it was read from.
  InstallFixture fixture;
  DataProbe data;
};

TEST_F(QueriesOnTree, FoldersLevelsAndCounts) {
  EXPECT_EQ(Text(data.GetGALevel()), "R2026");
  EXPECT_EQ(Text(data.GetGALevelZEB2()), "Z1");
  EXPECT_EQ(Text(data.GetUnloadDirOS()), fixture.Main());
  EXPECT_EQ(Text(data.GetUnloadDir()), fixture.Root());
  EXPECT_EQ(Text(data.GetUnloadDirZEB2()), fixture.SDK());
  EXPECT_EQ(data.GetNbToc(), 4);
  EXPECT_EQ(data.GetNbTocZEB2(), 4);
  EXPECT_EQ(data.IsZEB2Installed(), 1);
  for (int selector : {10, 20, 0, -1}) {
    const bool main = selector == 10;
    // The level is that of the highest service pack, and the last level that of the pack before
    // it, not the level minus one: the SDK has packs 1 and 4, which gives 4 and 1.
    EXPECT_EQ(data.GetSPLevel(selector), main ? 3 : 4) << selector;
    EXPECT_EQ(main ? data.SPLevel : data.SPLevelZEB2, main ? 3 : 4) << selector;
    EXPECT_EQ(data.GetLastSPLevel(selector), main ? 2 : 1) << selector;
    EXPECT_EQ(main ? data.LastSPLevel : data.LastSPLevelZEB2, main ? 2 : 1) << selector;
  }
}

TEST_F(QueriesOnTree, ListsAppendAndCount) {
  struct Case {
    ListQuery query;
    std::vector<std::string> names;
  } cases[] = {
      {&KOVInsData::GetListInstallProduct, {"kept", "Core", "Draft"}},
      {&KOVInsData::GetListInstallConfig, {"kept", "Suite"}},
      // The SDK's lists hold released items only: not those of its hot fix.
      {&KOVInsData::GetListInstallProductZEB2, {"kept", "ZCore", "ZExtra"}},
      {&KOVInsData::GetListInstallConfigZEB2, {"kept", "ZSuite", "ZLate"}},
  };
  // New names go behind "kept", those of the GA table before those of the service packs: ZSuite,
  // then ZLate from pack 4. Package items such as ZCore.SP1 appear in neither kind of list.
  for (const Case& c : cases) {
    KOVINSStockNameInst list;
    list.AddName("kept");
    int count = 0;
    (data.*c.query)(&count, &list);
    EXPECT_EQ(Names(list), c.names);
    EXPECT_EQ(count, static_cast<int>(c.names.size()));
    count = 42;
    (data.*c.query)(&count, nullptr);
    EXPECT_EQ(count, 42);
  }
}

TEST_F(QueriesOnTree, HotFixLevelIsItsLowByteSigned) {
  char* name = nullptr;
  // The low byte of 200 read as a signed number is 200 - 256 = -56. The name is not affected and
  // still says 200.
  EXPECT_EQ(data.GetHFXLevel(name), -56);  // level 200
  EXPECT_EQ(Text(name), "HF200");
  EXPECT_EQ(data.HFXLevel, -56);
  // The caller gets the very pointer the object stores, not a copy of the text.
  EXPECT_EQ(data.HFXName, name);
  EXPECT_EQ(data.IsInstalled("Core"), 1);
  EXPECT_EQ(data.IsInstalled("HF200.Core"), 1);
  EXPECT_EQ(data.IsInstalled("ZCore"), 0);  // the SDK's tables are not asked
  EXPECT_EQ(data.IsInstalled("Nothing"), 0);

  // Every call asks the table anew: a hot fix taken out of it is gone.
  data.Toc->Remove("HF200", 1);
  EXPECT_EQ(data.GetHFXLevel(name), 0);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(data.HFXName, nullptr);
  EXPECT_EQ(data.HFXLevel, 0);

  // Without a main table the stored values come back unchanged.
  data.ReplaceTable(10, nullptr);
  // ReplaceTable has cleared the hot fix along with the table, so both values are set by hand.
  // With no table to ask, GetHFXLevel hands back 5 and this same pointer.
  data.HFXName = name = const_cast<char*>("stored");
  data.HFXLevel = 5;
  char* again = nullptr;
  EXPECT_EQ(data.GetHFXLevel(again), 5);
  EXPECT_EQ(again, name);
  // The text is a literal and not heap memory, so it is taken out of the object before data is
  // destroyed.
  data.HFXName = nullptr;
}

// IsSPK needs both a pending list in the control folder and a service pack level above 0 in the
// table of the same side. A list beside a table without service packs gives 0, and a list on one
// side does not count for the other.
TEST_F(QueriesOnTree, PendingServicePackNeedsListAndLevel) {
  struct Case {
    const char* name;
    std::string mainPresent, sdkPresent;
    bool mainList, sdkList;
    int main, sdk;  // IsSPK(10), IsSPK of the other selectors
  } cases[] = {
      {"both pending", PresentText({1}), PresentText({2}), true, true, 1, 1},
      {"no list", PresentText({1}), PresentText({2}), false, false, 0, 0},
      {"list at level 0", PresentText(), PresentText(), true, true, 0, 0},
      {"main only", PresentText({1}), PresentText({2}), true, false, 1, 0},
      {"SDK only", PresentText({1}), PresentText({2}), false, true, 0, 1},
  };
  for (const Case& c : cases) {
    InstallFixture tree;
    tree.WriteMain(c.mainPresent);
    tree.WriteSDK(c.sdkPresent);
    if (c.mainList) tree.MarkPendingMain();
    if (c.sdkList) tree.MarkPendingSDK();
    tree.PointAtMain();
    DataProbe d;
    ASSERT_EQ(d.Init(nullptr), 0) << c.name;
    // 77 matches no level in these tables, so a query that stored its result would show.
    d.SPLevel = d.SPLevelZEB2 = 77;
    EXPECT_EQ(d.IsSPK(10), c.main) << c.name;
    for (int selector : {20, 0, -1}) EXPECT_EQ(d.IsSPK(selector), c.sdk) << c.name << selector;
    EXPECT_EQ(d.SPLevel, 77) << "IsSPK stores nothing";
    EXPECT_EQ(d.SPLevelZEB2, 77) << "IsSPK stores nothing";
  }
}

TEST_F(QueriesOnTree, PendingServicePackOfAFolderTooLongIsNone) {
  fixture.MarkPendingSDK();
  ASSERT_EQ(data.IsSPK(20), 1);
  // A folder whose SPK.list path is one past the longest the platform takes.
  char* real = data.UnloadDirZEB2;
  const std::string tail = Sep() + "control" + Sep() + "SPK.list";
  std::string tooLong =
      fixture.SDK() + std::string(KOVPathLimit - tail.size() - fixture.SDK().size(), '.');
  ASSERT_EQ((tooLong + tail).size(), KOVPathLimit);
  data.UnloadDirZEB2 = &tooLong[0];
  RecordingFileSystem fs;
  EXPECT_EQ(data.IsSPK(20), 0);
  EXPECT_TRUE(fs.exists.empty());
  tooLong.pop_back();  // one less fits and is looked at
  EXPECT_EQ(data.IsSPK(20), 0);
  EXPECT_EQ(fs.exists.size(), 1u);
  data.UnloadDirZEB2 = real;
}

// The SDK folder and its pending list are still on disk, but without the table every SDK query
// here answers 0 or null. GetSPLevel also stores that 0 over the 9, and the main table goes on
// answering 3.
TEST_F(QueriesOnTree, TableNotHeldAnswersZero) {
  data.ReplaceTable(20, nullptr);
  fixture.MarkPendingSDK();
  EXPECT_EQ(data.IsZEB2Installed(), 0);
  EXPECT_EQ(data.GetNbTocZEB2(), 0);
  EXPECT_EQ(data.GetGALevelZEB2(), nullptr);
  EXPECT_EQ(data.IsSPK(20), 0);
  data.SPLevelZEB2 = 9;
  EXPECT_EQ(data.GetSPLevel(20), 0);
  EXPECT_EQ(data.SPLevelZEB2, 0);
  EXPECT_EQ(data.GetSPLevel(10), 3);
}

}  // namespace
}  // namespace kovtest
