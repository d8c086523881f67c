// Init: its failure rows with their messages and the fields they leave, the
// SDK beside the installation, and a repeated Init.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DataFixtures.h"
#include "KOVInsData.h"

namespace kovtest {
namespace {

// Checks what Init returns, says and stores for broken, missing and complete installations. Each
// row of a table prepares a tree through its setUp function, Init runs on a DataProbe, and Observe
// reduces the opened fields to a Fields value that Describe turns into text for comparison. The
// catalog gives each failure its own short message, so the text also shows which failure was
// reported. A last group runs Init again on the same object, to see that nothing of the first tree
// remains and that a failing search leaves the stored data alone.
const char kCatalog[] =
    "Data.ErrKOVInstallPath = \"no variable\";\n"
    "Data.ErrKOVInstallPathNoPresent = \"no PRESENT\";\n"
    "Data.ErrOpenPresent = \"cannot load {1}: \";\n"
    "Data.ErrPresent = \"cannot read {1}\";\n";

// Main and SDK differ in GA level, service packs and hot fix, so a value read from the wrong table
// shows up.
const std::string kMain = PresentText({2, 3}, 7);
const std::string kSDK = PresentText({1}, 0, false, "Z2026");

// Which fields an Init left set.
struct Fields {
  bool main, toc, gaLevel, sdkFolder, sdkToc, gaLevelZEB2;
  int languages;
};

// The three main paths must be set or null together, and so must the two SDK paths; once that is
// checked, one flag can stand for each group.
Fields Observe(const DataProbe& d) {
  const bool main = d.UnloadDirOS != nullptr;
  EXPECT_EQ(main, d.UnloadDir != nullptr);
  EXPECT_EQ(main, d.PresentPath != nullptr);
  const bool sdk = d.UnloadDirZEB2 != nullptr;
  EXPECT_EQ(sdk, d.PresentPathZEB2 != nullptr);
  return {main,       d.Toc != nullptr,     d.GALevel != nullptr,
          sdk,        d.TocZEB2 != nullptr, d.GALevelZEB2 != nullptr,
          d.Languages};
}

// Fields has no comparison of its own; comparing the text also makes a failure show each flag by
// name.
std::string Describe(const Fields& f) {
  return "main " + std::to_string(f.main) + " toc " + std::to_string(f.toc) + " ga " +
         std::to_string(f.gaLevel) + " sdk " + std::to_string(f.sdkFolder) + " sdkToc " +
         std::to_string(f.sdkToc) + " gaZEB2 " + std::to_string(f.gaLevelZEB2) + " languages " +
         std::to_string(f.languages);
}

TEST(Init, EachFailureGivesItsCodeMessageAndFields) {
  struct Case {
    const char* name;
    // Runs after the catalog is in place and before NLS.txt is written; it decides which PRESENT
    // files exist and whether the variable is set.
    std::function<void(InstallFixture&)> setUp;
    int result;
    // The message; {P} is the main PRESENT path, {Z} the SDK's, {I} the table
    // library's text for the broken file.
    std::string message;
    Fields fields;
  } cases[] = {
      {"variable unset", [](InstallFixture&) {}, -2, "no variable", {}},
      {"variable empty", [](InstallFixture& f) { f.PointAt(""); }, -2, "no variable", {}},
      {"no PRESENT", [](InstallFixture& f) { f.PointAtMain(); }, -2, "no PRESENT", {}},
      {"main PRESENT broken",
       [](InstallFixture& f) {
         f.WriteMain("KOVINS-PRESENT 1\nnonsense\n");
         f.PointAtMain();
       },
       -3,
       "cannot load {P}: {I}",
       {true, true, false, false, false, false, 0}},
      {"main PRESENT unreadable",
       [](InstallFixture& f) {
         // A folder named PRESENT exists, so the search accepts the entry, but it cannot be read
         // as a file. That separates -1 from the -3 of a file with bad content.
         f.tree().MakeFolder("win/control/PRESENT");
         f.PointAtMain();
       },
       -1,
       "cannot read {P}",
       {true, true, false, false, false, false, 0}},
      {"SDK PRESENT broken",
       [](InstallFixture& f) {
         f.WriteMain(kMain);
         f.WriteSDK("KOVINS-PRESENT 1\ntoc SP 1 X\n");
         f.PointAtMain();
       },
       -3,
       "cannot load {Z}: {I}",
       {true, true, true, true, true, false, 4}},
      {"SDK PRESENT unreadable",
       [](InstallFixture& f) {
         f.WriteMain(kMain);
         f.tree().MakeFolder("ZEB2/control/PRESENT");
         f.PointAtMain();
       },
       -1,
       "cannot read {Z}",
       {true, true, true, true, true, false, 4}},
  };
  for (const Case& c : cases) {
    for (bool withMessage : {true, false}) {
      // Created before the fixture and so destroyed after it: a row that sets no variable finds
      // none, whatever the environment holds, and a PointAt in setUp is undone first.
      ScopedEnv unset("KOVInstallPath", nullptr);
      InstallFixture fixture;
      fixture.UseCatalog(kCatalog);
      c.setUp(fixture);
      // The rows where only the SDK fails expect Languages 4 from this file, which shows that the
      // main data is complete before the SDK is loaded.
      fixture.WriteNLS("German\n");  // not read by a failing main load
      std::string expected = c.message;
      // The mark in the message tells which file is broken. Rows without {I} load the main path
      // too, but its text is then not used.
      const std::string broken =
          c.message.find("{Z}") != std::string::npos ? fixture.SDKPresent() : fixture.MainPresent();
      // For the broken main file, "cannot load {P}: {I}" becomes the path of its PRESENT followed
      // by the library's own text. The texts are fetched before Init runs, because LoadInfoMessage
      // resets and clears the library's shared message.
      for (auto [mark, text] : {std::pair<std::string, std::string>{"{P}", fixture.MainPresent()},
                                {"{Z}", fixture.SDKPresent()},
                                {"{I}", LoadInfoMessage(broken)}}) {
        const std::size_t at = expected.find(mark);
        if (at != std::string::npos) expected.replace(at, mark.size(), text);
      }

      DataProbe data;
      KOVUnicodeString message("before");
      EXPECT_EQ(data.Init(withMessage ? &message : nullptr), c.result) << c.name;
      EXPECT_EQ(Text(message.ConvertToChar()), withMessage ? expected : "before") << c.name;
      EXPECT_EQ(Describe(Observe(data)), Describe(c.fields)) << c.name;
      if (c.result == -1) {
        // An unreadable table stays attached to the object and answers -1 for its count, so a
        // non-null Toc does not prove that the load succeeded.
        EXPECT_EQ(c.fields.sdkFolder ? data.GetNbTocZEB2() : data.GetNbToc(), -1) << c.name;
      }
    }
  }
}

TEST(Init, BrokenPresentMessageCarriesTheLibraryText) {
  InstallFixture fixture;
  fixture.UseCatalog(kCatalog);
  // The header and the GA line are well formed; the item name that climbs out of the folder is
  // what the library must report.
  fixture.WriteMain("KOVINS-PRESENT 1\ntoc GA R1\nitem product ../escape\n");
  fixture.PointAtMain();
  const std::string info = LoadInfoMessage(fixture.MainPresent());
  ASSERT_NE(info, "") << "the table library must report the bad name";
  KOVInsData data;
  KOVUnicodeString message;
  EXPECT_EQ(data.Init(&message), -3);
  EXPECT_EQ(Text(message.ConvertToChar()), "cannot load " + fixture.MainPresent() + ": " + info);
}

TEST(Init, SucceedsWithAndWithoutSDK) {
  struct Case {
    const char* name;
    std::function<void(InstallFixture&)> setUp;
    Fields fields;
    const char* gaZEB2;
  } cases[] = {
      {"no SDK folder",
       [](InstallFixture&) {},
       {true, true, true, false, false, false, 4},
       nullptr},
      {"ZEB2 is a file",
       [](InstallFixture& f) { f.tree().Write("ZEB2", "x"); },
       {true, true, true, false, false, false, 4},
       nullptr},
      {"SDK folder without PRESENT",
       [](InstallFixture& f) { f.MakeSDKFolder(); },
       {true, true, true, true, false, false, 4},
       nullptr},
      {"SDK with PRESENT",
       [](InstallFixture& f) { f.WriteSDK(kSDK); },
       {true, true, true, true, true, true, 4},
       "Z2026"},
  };
  for (const Case& c : cases) {
    // No catalog is needed here, since a successful Init leaves the caller's message as it was.
    InstallFixture fixture;
    fixture.WriteMain(kMain);
    fixture.WriteNLS("German\n");
    c.setUp(fixture);
    fixture.PointAtMain();
    DataProbe data;
    KOVUnicodeString message("kept");
    ASSERT_EQ(data.Init(&message), 0) << c.name;
    EXPECT_EQ(Text(message.ConvertToChar()), "kept") << c.name;
    EXPECT_EQ(Describe(Observe(data)), Describe(c.fields)) << c.name;
    EXPECT_EQ(Text(data.GetGALevel()), "R2026") << c.name;
    EXPECT_EQ(Text(data.GetGALevelZEB2()), Text(c.gaZEB2)) << c.name;
    // The answer follows the SDK's table, not its folder: with a ZEB2 folder but no PRESENT, the
    // SDK path is stored and the answer is still 0.
    EXPECT_EQ(data.IsZEB2Installed(), c.gaZEB2 != nullptr ? 1 : 0) << c.name;
    if (c.fields.sdkFolder) {
      EXPECT_EQ(Text(data.GetUnloadDirZEB2()), fixture.SDK()) << c.name;
      EXPECT_EQ(Text(data.PresentPathZEB2), fixture.SDKPresent()) << c.name;
    }
  }
}

// A second Init describes the tree it finds now; what the first stored is
// released (the leak checker of the sanitizer build watches this).
TEST(Init, SecondInitReplacesWhatTheFirstStored) {
  InstallFixture first;
  first.WriteMain(kMain);
  first.WriteSDK(kSDK);
  first.WriteNLS("French\n");
  InstallFixture second;
  second.WriteMain(PresentText({5}, 0, false, "R2030"));
  first.PointAtMain();

  DataProbe data;
  ASSERT_EQ(data.Init(nullptr), 0);
  char* name = nullptr;
  // Looks up hot fix 7 while the first tree is loaded, so that a stale level or name would be
  // noticed after the second Init.
  EXPECT_EQ(data.GetHFXLevel(name), 7);
  ASSERT_EQ(data.IsZEB2Installed(), 1);

  // The second tree has no SDK, hot fix or NLS.txt, so each of those values has to be reset, not
  // merely overwritten.
  second.PointAtMain();
  ASSERT_EQ(data.Init(nullptr), 0);
  EXPECT_EQ(Text(data.GetUnloadDirOS()), second.Main());
  EXPECT_EQ(Text(data.GetGALevel()), "R2030");
  EXPECT_EQ(data.GetSPLevel(10), 5);
  EXPECT_EQ(data.Languages, 127);  // the second tree has no NLS.txt
  EXPECT_EQ(data.IsZEB2Installed(), 0);
  EXPECT_EQ(data.GetUnloadDirZEB2(), nullptr);
  EXPECT_EQ(data.HFXName, nullptr);  // it pointed into the first table
  // The second table has no hot fix, so the level drops from 7 to 0.
  EXPECT_EQ(data.GetHFXLevel(name), 0);

  // A failing search changes nothing.
  ScopedEnv unset("KOVInstallPath", nullptr);
  // The search fails before anything is released, so the object still describes the second tree
  // and its GA level stays R2030.
  EXPECT_EQ(data.Init(nullptr), -2);
  EXPECT_EQ(Text(data.GetGALevel()), "R2030");
}

TEST(Init, ExportedMarker) { EXPECT_EQ(ORVELLA_ZEB2_INTERNAL_QXINSTDATA(), 1); }

}  // namespace
}  // namespace kovtest
