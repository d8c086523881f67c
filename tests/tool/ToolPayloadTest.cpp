// kovinst make-sp and make-hotfix: the payload they write, their text and
// JSON, and their refusals.
#include <filesystem>

#include "ToolTest.h"

namespace kovtest {
namespace {

// Builds an OLD and a NEW installation tree, runs the payload commands on the pair, and compares
// the report, the manifest and the copied files with the known differences. Make supplies the
// options the cases share, and each test adds its products and output folder. Some tests first
// rewrite OLD's table of contents or add a file to OLD, which decides whether the command is
// accepted. The last test looks at the payload inside the demo instead.
class PayloadTest : public ToolTest {
 protected:
  void SetUp() override {
    for (const char* side : {"old", "new"}) {
      // PRESENT and LevelSPK.txt differ between the sides, yet the expected reports count neither
      // as changed: the delivered files are core.dll and r.dll alone.
      tree_.Write(std::string(side) + "/win/control/PRESENT", side);
      tree_.Write(std::string(side) + "/win/LevelSPK.txt", side);
      tree_.Write(std::string(side) + "/win/bin/same.dll", "same");
    }
    tree_.Write("old/win/bin/core.dll", "core 3");
    tree_.Write("new/win/bin/core.dll", "core 4");
    tree_.Write("new/win/render/r.dll", "render");
  }
  // The command has to come first and the caller's arguments last, so that a caller can end its
  // list with the output folder, the one argument without an option name. Level 4 and the name SP4
  // are fixed here, which is why packages come out as product plus ".SP4".
  std::vector<std::string> Make(const std::string& command, std::vector<std::string> more) const {
    std::vector<std::string> args = {
        command,  "--from", tree_.Path("old/win"), "--to", tree_.Path("new/win"), "--level", "4",
        "--name", "SP4"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};

TEST_F(PayloadTest, MakeSpWritesThePayloadAndSaysWhatItDelivers) {
  const ProcessResult result =
      Kovinst(Make("make-sp", {"--product", "DesignCore", "--new-product", "Rendering", "--map",
                               "render=Rendering.SP4", tree_.Path("out")}));
  ExpectCleanRun(result, "make-sp");
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::vector<std::string> lines = Lines(WithLineFeeds(result.out));
  // The whole list is compared, so an extra line or another order fails too. The 12 bytes are
  // "core 4" and "render" at 6 each, and same.dll is the one unchanged file. The map sends the
  // render folder to Rendering.SP4, while core.dll, under no mapped folder, goes to
  // DesignCore.SP4.
  const std::vector<std::string> expected = {
      "Service pack SP4 (level 4) for the installation win written to " + tree_.Path("out"),
      "  2 files delivered (1 added, 1 changed; 1 unchanged), 12 bytes",
      "  package DesignCore.SP4 (DesignCore): 1 file",
      "  package Rendering.SP4 (Rendering): 1 file, adds product Rendering",
      "  added   win/render/r.dll",
      "  changed win/bin/core.dll",
  };
  EXPECT_EQ(lines, expected);
  // The new product's item line must come straight after its package line and before its files;
  // the 6 is the size of "render".
  EXPECT_TRUE(Contains(tree_.Read("out/payload.manifest"),
                       "package Rendering.SP4 Rendering\nitem product Rendering\n"
                       "file win/render/r.dll 6 "));
  EXPECT_EQ(tree_.Read("out/files/win/bin/core.dll"), "core 4");
}

TEST_F(PayloadTest, MakeHotfixForTheSdkInJson) {
  // OLD's table names the level the hot fix is made against.
  tree_.Write("old/win/control/PRESENT",
              "KOVINS-PRESENT 1\ntoc GA R2026\nitem product DesignCore\ntoc SP 3 SP3\n"
              "item package DesignCore.SP3 DesignCore\n");
  const ProcessResult result = Kovinst(
      Make("make-hotfix", {"--product", "DesignCore", "--sdk", "--json", tree_.Path("out")}));
  ExpectCleanRun(result, "make-hotfix");
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const nlohmann::json json = Json(result);
  EXPECT_EQ(json["command"], "make-hotfix");
  EXPECT_EQ(json["result"], 0);
  // With --sdk the target changes and the paths below lose their leading "win/": render/r.dll
  // here, win/render/r.dll in the service pack test.
  EXPECT_EQ(json["target"], "sdk");
  EXPECT_EQ(json["kind"], "hf");
  EXPECT_EQ(json["level"], 4);
  EXPECT_EQ(json["packages"][0]["name"], "DesignCore.SP4");
  // No --map is given, so the added and the changed file both land in the one package.
  EXPECT_EQ(json["packages"][0]["files"], 2);
  EXPECT_EQ(json["added"], nlohmann::json::array({"render/r.dll"}));
  EXPECT_EQ(json["changed"], nlohmann::json::array({"bin/core.dll"}));
  EXPECT_EQ(json["unchanged"], 1);
  EXPECT_EQ(json["exit_status"], 0);
}

TEST_F(PayloadTest, RefusalsFailWithOneLineAndBadOptionsAreUsageErrors) {
  // A file that only OLD has causes the refusal in the first case. It stays there for the others,
  // so their status 2 also shows that a bad option is reported ahead of a refused path.
  tree_.Write("old/win/bin/gone.dll", "x");
  struct Case {
    std::vector<std::string> args;
    int exit_status;
    const char* says;
    const char* out;  // a part of standard output
  } cases[] = {
      {Make("make-sp", {"--product", "P", tree_.Path("out")}), 1, "1 refused path",
       "refused OLD bin/gone.dll (missing in NEW"},
      {Make("make-sp", {"--product", "P", "--map", "bin", tree_.Path("out")}), 2,
       "--map takes FOLDER=PACKAGE", ""},
      {Make("make-hotfix", {"--product", "P", "--new-product", "Q", tree_.Path("out")}), 2,
       "--new-product", ""},
      {{"make-sp", "--to", tree_.Path("new/win"), "--level", "4", "--name", "SP4", "out"},
       2,
       "--from",
       ""},
      {Make("make-sp", {"--product", "P"}), 2, "OUT", ""},
      {Make("make-sp", {"--product", "P", "--sign", "", tree_.Path("out")}), 2,
       "option '--sign' is empty", ""},
  };
  for (const Case& c : cases) {
    const ProcessResult result = Kovinst(c.args);
    ExpectCleanRun(result, c.says);
    EXPECT_EQ(result.exit_status, c.exit_status) << c.says << ": " << result.err;
    EXPECT_TRUE(Contains(result.err, c.says)) << c.says << ": " << result.err;
    EXPECT_TRUE(Contains(result.out, c.out)) << c.says << ": " << result.out;
    EXPECT_FALSE(tree_.Exists("out"));
  }
}

// OLD's table of contents against the products named: a package for a
// product it has not, and for a service pack a product of it that no package
// brings, are refused with nothing written; --new-product adds one.
TEST_F(PayloadTest, TheProductsMustBeThoseOfOldsTable) {
  tree_.Write("old/win/control/PRESENT",
              "KOVINS-PRESENT 1\ntoc GA R1\nitem product DesignCore\nitem product Drafting\n");
  const std::string present = tree_.Path("old/win/control/PRESENT");
  struct Case {
    std::string command;
    std::vector<std::string> products;
    int exit_status;
    std::string says;
  } cases[] = {
      {"make-sp",
       {"--product", "DesignCore", "--product", "Other"},
       1,
       "OLD's table of contents " + present + " has no product Other: name a product it has"},
      {"make-sp",
       {"--product", "DesignCore"},
       1,
       "no package brings OLD's products Drafting to level 4"},
      {"make-hotfix", {"--product", "Other"}, 1, "has no product Other: a hot fix's packages"},
      {"make-sp",
       {"--product", "DesignCore", "--product", "Drafting", "--new-product", "Other"},
       0,
       ""},
      {"make-hotfix", {"--product", "Drafting"}, 0, ""},
  };
  // The table holds DesignCore and Drafting. A service pack for DesignCore alone fails because
  // Drafting would stay behind, whereas a hot fix for Drafting alone passes, as it may leave
  // products out.
  for (const Case& c : cases) {
    std::vector<std::string> more = c.products;
    more.push_back(tree_.Path("out"));
    const ProcessResult result = Kovinst(Make(c.command, more));
    SCOPED_TRACE(c.command + " " + c.products.back());
    ExpectCleanRun(result, c.command);
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    EXPECT_TRUE(Contains(result.err, c.says)) << result.err;
    // Ties the manifest to the status in both directions: written on 0, absent on a refusal.
    EXPECT_EQ(tree_.Exists("out/payload.manifest"), c.exit_status == 0);
    // Without this, the payload of the fourth case would still be there for the fifth, whose
    // manifest check could then pass on the old file. After a refusal there is nothing to remove,
    // which is no error.
    std::filesystem::remove_all(tree_.Path("out"));
  }
}

// The demo's payload is what make-sp makes of the demo installation and a
// service pack 4 of it; the copy it was made from is gone.
TEST_F(PayloadTest, TheDemoCarriesAServicePackFourPayload) {
  MakeDemo();
  const Files files = DemoFiles();
  // Stops the test here if the manifest is absent, since at() below would throw.
  ASSERT_EQ(files.count("SP4/payload.manifest"), 1u);
  const std::string manifest = files.at("SP4/payload.manifest");
  // Each part is searched for by itself, so order is fixed only within a part, such as A4.dwt
  // directly after the Drafting package line.
  for (const char* part :
       {"KOVINS-PAYLOAD 2\ntarget main win\nsp 4 SP4\npackage DesignCore.SP4 DesignCore\n",
        "\nfile win/bin/DesignCore.dll ", "\nfile win/bin/DesignCoreCloud.dll ",
        "\npackage Drafting.SP4 Drafting\nfile win/templates/A4.dwt "}) {
    EXPECT_TRUE(Contains(manifest, part)) << part << "\n" << manifest;
  }
  EXPECT_EQ(files.at("SP4/files/win/bin/DesignCore.dll"), "demo DesignCore.dll, service pack 4\n");
  for (const auto& file : files) {
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // path begins with the working copy's name.
    EXPECT_NE(file.first.rfind(".SP4-new", 0), 0u) << file.first;
  }
}

}  // namespace
}  // namespace kovtest
