// The integrity check of the main installation and of the SDK.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../data/DataFixtures.h"

namespace kovtest {
namespace {

// Runs CheckIntegrity and CheckIntegrityZEB2 on temporary installation trees and compares both the
// return code and the text collected meanwhile. A case writes the trees, points KOVInstallPath at
// the main one, loads a probe with Init, opens a collection with InitDataMsg, calls a check and
// takes the text with Collected. The expected codes are -1 without a table for the installation
// checked, 1 when it is complete, 0 when a .toc file is missing and 2 when a product lags behind
// the service-pack level.
const char kReinstall4[] =
    "Some Components you have just installed are not at the correct level\n"
    "  You must re-install Service Pack 4 \n";

// The array from GetDataMsg belongs to the caller, so owned deletes it after Text has copied it
// into the returned string. A null pointer comes back as "(null)", distinct from an empty
// collection.
std::string Collected(KOVInsData& data) {
  char* text = nullptr;
  data.GetDataMsg(text);
  std::unique_ptr<char[]> owned(text);
  return Text(text);
}

// The size test comes first because the unsigned subtraction would wrap round for a text shorter
// than the end.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(Integrity, WithoutTablesNothingIsChecked) {
  DataProbe data;
  data.InitDataMsg();
  EXPECT_EQ(data.CheckIntegrity(0), -1);
  EXPECT_EQ(data.CheckIntegrityZEB2(0), -1);
  EXPECT_EQ(Collected(data), "");

  InstallFixture fixture;  // no SDK
  fixture.Install("win", PresentText({4}));
  fixture.PointAtMain();
  DataProbe noSDK;
  ASSERT_EQ(noSDK.Init(nullptr), 0);
  noSDK.InitDataMsg();
  EXPECT_EQ(noSDK.CheckIntegrityZEB2(0), -1);
  EXPECT_EQ(noSDK.CheckIntegrity(0), 1);
  EXPECT_EQ(Collected(noSDK), "");
}

// Each answer of the table library, on the main installation and on the SDK,
// with and without an open collection.
TEST(Integrity, AnswersOfTheLibraryOnTrees) {
  struct Case {
    const char* name;
    std::string present;  // of the installation checked
    bool tocs;            // its .toc files are all there
    int result;
  } cases[] = {
      {"complete", PresentText({2, 4}), true, 1},
      {"a .toc file missing", PresentText({2, 4}), false, 0},
      {"Draft below level 4", PresentText({2, 4}, 0, true), true, 2},
  };
  InstallFixture catalogs;
  // This catalog lacks the message's key, so the built-in kReinstall4 is expected. Its own fixture
  // outlives the loops, which keeps the catalog path set while the inner fixtures come and go.
  catalogs.UseCatalog("Other.Key = \"other\";\n");
  for (const Case& c : cases) {
    for (bool sdk : {false, true}) {
      for (bool open : {true, false}) {
        InstallFixture fixture;
        // An SDK case needs a complete main installation too, or Init would fail before the SDK is
        // looked at.
        if (sdk) fixture.Install("win", PresentText({2, 4}));
        const std::string folder = sdk ? "ZEB2" : "win";
        fixture.tree().Write(folder + "/control/PRESENT", c.present);
        // Skipping "" matches no item, so every file is written; skipping "Core.SP4" leaves out
        // just that .toc file.
        fixture.WriteTocs(folder, c.present, c.tocs ? "" : "Core.SP4");
        fixture.PointAtMain();
        DataProbe data;
        ASSERT_EQ(data.Init(nullptr), 0) << c.name;
        if (open) data.InitDataMsg();
        const int result = sdk ? data.CheckIntegrityZEB2(0) : data.CheckIntegrity(0);
        EXPECT_EQ(result, c.result) << c.name << " sdk " << sdk << " open " << open;
        const std::string text = Collected(data);
        if (!open) {
          EXPECT_EQ(text, "(null)");
        } else if (c.result == 1) {
          EXPECT_EQ(text, "") << c.name;
        } else if (c.result == 0) {
          EXPECT_NE(text, "") << c.name << ": the library's findings";
          EXPECT_EQ(text.find("re-install"), std::string::npos) << c.name;
        } else {
          // The library's findings, then the message and an end of line.
          EXPECT_TRUE(EndsWith(text, std::string(kReinstall4) + "\n")) << text;
          // The sizeof counts the terminating zero, which stands in for the added end of line, so
          // a greater size means at least one character of findings.
          EXPECT_GT(text.size(), sizeof kReinstall4) << "the findings come first: " << text;
        }
      }
    }
  }
}

TEST(Integrity, SDKMessageNamesTheMainLevel) {
  InstallFixture fixture;
  fixture.UseCatalog("CheckIntegrity.ErrReinstallSPK = \"reinstall SP {1}\";\n");
  fixture.Install("win", PresentText({4}));
  // The SDK's own highest level is 2 and the main one is 4, so the 4 in the message can come only
  // from the main table.
  fixture.Install("ZEB2", PresentText({1, 2}, 0, true));
  fixture.PointAtMain();
  DataProbe data;
  ASSERT_EQ(data.Init(nullptr), 0);
  data.InitDataMsg();
  EXPECT_EQ(data.CheckIntegrityZEB2(0), 2);
  EXPECT_TRUE(EndsWith(Collected(data), "reinstall SP 4\n"));
  EXPECT_EQ(data.SPLevel, 0) << "the level is not stored";

  // Without the main table the message names level 0.
  data.ReplaceTable(10, nullptr);
  // Collected has already taken the first text, and later output would not reach it, so a new
  // collection is opened.
  data.InitDataMsg();
  EXPECT_EQ(data.CheckIntegrityZEB2(0), 2);
  EXPECT_TRUE(EndsWith(Collected(data), "reinstall SP 0\n"));
  EXPECT_EQ(data.CheckIntegrity(0), -1);
}

}  // namespace
}  // namespace kovtest
