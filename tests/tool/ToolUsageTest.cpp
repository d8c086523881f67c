// kovinst's command line: help, version, bad usage, no installation, and the
// message command.
#include "ToolTest.h"

namespace kovtest {
namespace {

class UsageTest : public ToolTest {};

TEST_F(UsageTest, HelpAndVersion) {
  ProcessResult result = Kovinst({"--help"});
  EXPECT_EQ(result.exit_status, 0);
  for (const char* part : {"Examples:", "kovinst demo", "rollback --dry-run", "Exit status:",
                           "rollback        0 -> 0; 1 -> 3", "remove-hotfix", "check"}) {
    EXPECT_TRUE(Contains(result.out, part)) << part << "\n" << result.out;
  }
  result = Kovinst({"--version"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out.rfind("kovinst ", 0), 0u) << result.out;
  EXPECT_EQ(Lines(result.out).size(), 1u) << result.out;
}

TEST_F(UsageTest, BadUsageSaysWhatInOneLineAndExitsWith2) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--bogus", "status"}, "--bogus"},
      {{"status", "--bogus"}, "--bogus"},
      {{"frobnicate"}, "unknown command \"frobnicate\""},
      {{"check", "frob"}, "unknown command \"check frob\""},
      {{}, "a command is required: status, products"},
      {{"check"}, "check needs one of: integrity, prereq, sdk, catalog"},
      {{"check", "catalog"}, "FILE"},
      {{"demo"}, "DIR"},
      {{"message", "KOVInsData"}, "KEY"},
      {{"rollback", "--sdk", "--selector", "15"}, "excludes"},
      {{"commit", "--selector", "ten"}, "ten"},
      {{"--dry-run", "check", "integrity"}, "--dry-run"},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& arg : c.args) what += arg + " ";
    const ProcessResult result = Kovinst(c.args);
    ExpectCleanRun(result, what);
    EXPECT_EQ(result.exit_status, 2) << what;
    EXPECT_TRUE(Contains(result.err, c.says)) << what << ": " << result.err;
    EXPECT_EQ(result.out, "") << what;
  }
}

TEST_F(UsageTest, NoInstallationFound) {
  tree_.MakeFolder("empty");
  ScopedEnv unset("KOVInstallPath", nullptr);
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"status"}, "KOVInstallPath is not set"},
      {{"--install-path", "", "rollback"}, "KOVInstallPath is not set"},
      {{"--install-path", tree_.Path("empty"), "status"}, "\"" + tree_.Path("empty") + "\""},
      {{"--install-path", tree_.Path("none") + ";" + tree_.Path("empty"), "commit"},
       tree_.Path("none") + ";" + tree_.Path("empty")},
  };
  for (const Case& c : cases) {
    const ProcessResult result = Kovinst(c.args);
    ExpectCleanRun(result, c.says);
    EXPECT_EQ(result.exit_status, 1) << c.says;
    EXPECT_TRUE(Contains(result.err, "no installation found")) << result.err;
    EXPECT_TRUE(Contains(result.err, c.says)) << result.err;
  }
  std::vector<std::string> args = {"--json", "status"};
  const nlohmann::json doc = Json(Kovinst(args));
  EXPECT_EQ(doc["result"], -2);
  EXPECT_EQ(doc["exit_status"], 1);
  EXPECT_TRUE(Contains(doc["error"], "KOVInstallPath")) << doc;
}

TEST_F(UsageTest, InstallPathFromTheEnvironmentAndADamagedTableOfContents) {
  MakeDemo();
  {
    ScopedEnv env("KOVInstallPath", (tree_.Path("none") + ";" + install_path_).c_str());
    const ProcessResult result = Kovinst({"--json", "status"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(Json(result)["installation"]["folder"], install_path_);
  }
  tree_.Write("demo/Product/win/control/PRESENT", "KOVINS-PRESENT 1\nnonsense record\n");
  const ProcessResult result = OnDemo({"status"});
  ExpectCleanRun(result, "a damaged PRESENT");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(Contains(
      result.err, "cannot load the table of contents " + DemoPath("Product/win/control/PRESENT")))
      << result.err;
}

TEST_F(UsageTest, MessageFromACatalogWithItsDefaultAndLanguage) {
  tree_.Write("catalogs/Demo.msg",
              "Greeting = \"Hello {1}, you have {2} files\";\nBlank = \"\";\n");
  tree_.Write("catalogs/fr/Demo.msg", "Greeting = \"Bonjour {1}\";\n");
  tree_.MakeFolder("catalogs/Broken.msg");
  ScopedEnv path("KOVMsgCatalogPath", tree_.Path("catalogs").c_str());
  struct Case {
    std::vector<std::string> args;
    int exit_status;
    std::string text;  // JSON "result"
  } cases[] = {
      {{"message", "Demo", "Greeting", "Ann", "3"}, 0, "Hello Ann, you have 3 files"},
      {{"message", "Demo", "Greeting", "Ann"}, 0, "Hello Ann, you have {2} files"},
      {{"--lang", "fr", "message", "Demo", "Greeting", "Ann"}, 0, "Bonjour Ann"},
      {{"message", "Demo", "Missing", "--default", "Fallback"}, 0, "Fallback"},
      {{"message", "Demo", "Blank"}, 0, "No default message "},
      {{"message", "NoSuchCatalog", "Greeting", "--default", "D"}, 0, "D"},
      {{"message", "NoSuchCatalog", "Greeting"}, 0, "No default message"},
      {{"message", "Broken", "Greeting", "--default", "D"}, 1, "No message"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = Kovinst(c.args);
    ExpectCleanRun(result, c.text);
    EXPECT_EQ(result.exit_status, c.exit_status) << c.text;
    std::string trimmed = c.text;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    EXPECT_EQ(result.out, trimmed + "\n") << c.text;
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Json(Kovinst(args))["result"], c.text);
  }
}

}  // namespace
}  // namespace kovtest
