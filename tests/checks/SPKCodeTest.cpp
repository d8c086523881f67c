// The SDK's service-pack compatibility with the main installation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../data/DataFixtures.h"

namespace kovtest {
namespace {

// Checks CheckSPKCodeZEB, which compares the service-pack levels and pending packs of the main
// installation and the SDK and answers with a code and a message. The catalog turns each message
// into a short tag with its parameters, so the text shows which keys were used, in which order and
// with which values. The main test builds one pair of trees per row of kCases, runs Init and then
// the check under a RecordingFileSystem. The other tests cover a missing SDK table and a catalog
// without the keys.
const char kCatalog[] =
    "NeedRollbackZEBSPKn = \"RB[{1}|{2}]\";\n"
    "Need2RollbackZEBSPKn = \"RB2[{1}|{2}]\";\n"
    "CommitInterditZEBSPKn = \"CI[{1}|{2}]\";\n"
    "NeedInstallZEBSPKn = \"NI[{1}|{2}]\";\n"
    "NeedInstallCommitZEBSPKn = \"NIC[{1}|{2}]\";\n"
    "NeedCommitRollbackZEBSPKn = \"NCR[{1}|{2}]\";\n"
    "NeedCommitZEBSPKn = \"NC[{1}|{2}]\";\n";

// Level 0 gives an empty list, so PRESENT holds the GA table and no service pack at all.
std::vector<int> AtLevel(int level) {
  return level == 0 ? std::vector<int>{} : std::vector<int>{level};
}

// One row of the decision table: m and s are the levels of the main installation and the SDK. With
// m 3, s 1 and both packs pending, the result is -1 and two messages are joined, "NI[3|3]" and
// then "NCR[3|1]".
struct Case {
  int m, s;
  bool p, q;  // a service pack pending on the main installation, on the SDK
  int result;
  const char* message;  // null: the caller's string is untouched
  bool sdkListLooked;   // IsSPK(20) ran and looked for the SDK's SPK.list
};

// {2} stays as it is where only one parameter is handed over.
const Case kCases[] = {
    {0, 0, true, true, 1, nullptr, false},
    {0, 2, false, true, -2, "RB[2|{2}]", false},
    {1, 2, true, true, -2, "RB2[2|{2}]", false},
    {3, 3, true, true, -4, "CI[3|3]", false},
    {3, 3, true, false, -4, "CI[3|3]", false},
    {3, 3, false, true, -3, "NC[3|3]", true},
    {3, 3, false, false, 1, nullptr, true},
    {3, 1, true, true, -1, "NI[3|3]NCR[3|1]", true},
    {3, 1, true, false, -1, "NI[3|3]", true},
    {3, 0, false, false, -1, "NIC[3|3]", false},  // at level 0 no list is pending
    {3, 1, false, true, -1, "NIC[3|3]NCR[3|1]", true},
};

std::string Describe(const Case& c) {
  return "M " + std::to_string(c.m) + " S " + std::to_string(c.s) + " P " + std::to_string(c.p) +
         " Q " + std::to_string(c.q);
}

TEST(SPKCode, DecisionTable) {
  for (const Case& c : kCases) {
    InstallFixture fixture;
    fixture.UseCatalog(kCatalog);
    fixture.WriteMain(PresentText(AtLevel(c.m)));
    // The SDK gets a PRESENT even at level 0, so its table exists and the comparison takes place.
    fixture.WriteSDK(PresentText(AtLevel(c.s)));
    if (c.p) fixture.MarkPendingMain();
    if (c.q) fixture.MarkPendingSDK();
    fixture.PointAtMain();
    DataProbe data;
    ASSERT_EQ(data.Init(nullptr), 0) << Describe(c);

    KOVUnicodeString message("before");
    // Created after Init, so that only the paths asked for by the check itself are recorded.
    RecordingFileSystem fs;
    EXPECT_EQ(data.CheckSPKCodeZEB(&message), c.result) << Describe(c);
    EXPECT_EQ(Text(message.ConvertToChar()), Text(c.message != nullptr ? c.message : "before"))
        << Describe(c);
    EXPECT_EQ(data.SPLevel, c.m) << Describe(c);
    EXPECT_EQ(data.SPLevelZEB2, c.s) << Describe(c);
    bool looked = false;
    for (const std::string& path : fs.exists) {
      looked = looked || path == fixture.tree().Path("ZEB2/control/SPK.list");
    }
    EXPECT_EQ(looked, c.sdkListLooked) << Describe(c);

    // The code must not depend on whether the caller wants the text.
    EXPECT_EQ(data.CheckSPKCodeZEB(nullptr), c.result) << Describe(c) << " without a message";
  }
}

TEST(SPKCode, WithoutSDKTableNothingIsAsked) {
  for (bool folder : {false, true}) {
    InstallFixture fixture;
    fixture.WriteMain(PresentText({3}));
    fixture.MarkPendingMain();
    if (folder) fixture.MakeSDKFolder();  // an SDK folder without PRESENT
    fixture.PointAtMain();
    DataProbe data;
    ASSERT_EQ(data.Init(nullptr), 0);
    // A value no level can have: if the check fetched the level, it would be overwritten with 3.
    data.SPLevel = -7;
    KOVUnicodeString message("before");
    RecordingFileSystem fs;
    EXPECT_EQ(data.CheckSPKCodeZEB(&message), 1);
    EXPECT_STREQ(message.ConvertToChar(), "before");
    EXPECT_EQ(data.SPLevel, -7) << "GetSPLevel not called";
    EXPECT_TRUE(fs.exists.empty()) << "IsSPK not called";
  }
  // An object on which Init never ran has no SDK table either and gets the same answer, 1.
  DataProbe fresh;
  EXPECT_EQ(fresh.CheckSPKCodeZEB(nullptr), 1);
}

TEST(SPKCode, CatalogWithoutTheKeysGivesTheFixedText) {
  InstallFixture fixture;
  fixture.UseCatalog("Other.Key = \"other\";\n");
  fixture.WriteMain(PresentText({3}));
  fixture.WriteSDK(PresentText({1}));
  fixture.MarkPendingSDK();
  fixture.PointAtMain();
  KOVInsData data;
  ASSERT_EQ(data.Init(nullptr), 0);
  KOVUnicodeString message;
  EXPECT_EQ(data.CheckSPKCodeZEB(&message), -1);
  // Main level 3 against SDK level 1 with a pack pending on the SDK calls for two messages, as in
  // the last row of kCases. Each falls back to the fixed text with its trailing blank, hence the
  // repetition.
  EXPECT_STREQ(message.ConvertToChar(), "No default message No default message ");
}

}  // namespace
}  // namespace kovtest
