// kovinst check integrity, check sdk, check prereq, check catalog.
#include <cstdio>
#include <regex>

#include "ToolTest.h"

namespace kovtest {
namespace {

class CheckTest : public ToolTest {
 protected:
  // Runs before each test, so every test can delete or change parts of the demo without affecting
  // the others.
  void SetUp() override { MakeDemo(); }
};

TEST_F(CheckTest, IntegrityOfTheDemoIsWholeUntilATocFileGoes) {
  for (const char* sdk : {"", "--sdk"}) {
    std::vector<std::string> args = {"--json", "check", "integrity"};
    // The empty string stands for the main installation and adds no argument; otherwise the tool
    // would receive an empty one.
    if (*sdk) args.push_back(sdk);
    const ProcessResult result = OnDemo(args);
    ExpectCleanRun(result, std::string("check integrity ") + sdk);
    EXPECT_EQ(result.exit_status, 0) << sdk << result.out;
    EXPECT_EQ(Json(result)["result"], 1) << sdk;
    EXPECT_EQ(Json(result)["messages"], nlohmann::json::array()) << sdk;
  }
  // Takes away one .toc file of the main installation, which turns result 1 into 0 and exit status
  // 0 into 1. The message in the JSON names the file, and standard error names the installation.
  ASSERT_EQ(std::remove(DemoPath("Product/win/control/Drafting.toc").c_str()), 0);
  const ProcessResult result = OnDemo({"--json", "check", "integrity"});
  ExpectCleanRun(result, "check integrity without Drafting.toc");
  EXPECT_EQ(result.exit_status, 1);
  const nlohmann::json doc = Json(result);
  EXPECT_EQ(doc["result"], 0);
  EXPECT_TRUE(Contains(doc["messages"].dump(), "Drafting.toc")) << doc;
  EXPECT_TRUE(Contains(result.err, install_path_)) << result.err;
}

TEST_F(CheckTest, IntegrityOfAMissingSdkFails) {
  // Without PRESENT the SDK counts as not installed, which gives -1, distinct from the 0 of an
  // installation that is there but incomplete.
  ASSERT_EQ(std::remove(DemoPath("Product/ZEB2/control/PRESENT").c_str()), 0);
  const ProcessResult result = OnDemo({"--json", "check", "integrity", "--sdk"});
  ExpectCleanRun(result, "check integrity --sdk without an SDK");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(Json(result)["result"], -1);
  EXPECT_TRUE(Contains(result.err, DemoPath("Product/ZEB2"))) << result.err;
}

// The steps build on one another in the same demo, so their order matters: the rollback takes the
// main installation from 3 to 2, and only then does committing the SDK leave nothing to do.
TEST_F(CheckTest, SdkTellsTheStepThatTheSdkNeeds) {
  struct Step {
    std::vector<std::string> before;  // a command to run first; empty for none
    int result;
    int exit_status;
  } steps[] = {
      {{}, -1, 3},                  // main at 3 pending, SDK at 2 pending
      {{"rollback"}, -3, 3},        // both at 2, the SDK's pending
      {{"commit", "--sdk"}, 1, 0},  // both at 2, nothing pending
  };
  for (const Step& step : steps) {
    std::string what = "demo";
    for (const std::string& arg : step.before) what += " " + arg;
    // The first step has no command and checks the demo as it was made.
    if (!step.before.empty()) {
      ASSERT_EQ(OnDemo(step.before).exit_status, 0) << what;
    }
    const ProcessResult result = OnDemo({"--json", "check", "sdk"});
    ExpectCleanRun(result, "check sdk after " + what);
    EXPECT_EQ(result.exit_status, step.exit_status) << what;
    const nlohmann::json doc = Json(result);
    EXPECT_EQ(doc["result"], step.result) << what;
    // Messages must be empty exactly when the result is 1; any other result has to explain itself.
    EXPECT_EQ(doc["messages"].empty(), step.result == 1) << what << doc;
  }
  // Runs after the last step, so the text output shows both installations at service pack 2.
  const ProcessResult text = OnDemo({"check", "sdk"});
  EXPECT_TRUE(Contains(text.out, "Main installation: service pack 2\n")) << text.out;
  EXPECT_TRUE(Contains(text.out, "SDK: service pack 2\n")) << text.out;
  EXPECT_TRUE(Contains(text.out, "Result: 1 (nothing to do)\n")) << text.out;
}

TEST_F(CheckTest, SdkWithoutAnSdkHasNothingToDo) {
  // The same removal that makes check integrity --sdk fail is no error here: a missing SDK cannot
  // lag behind, so the result is 1 and the sdk entry is null.
  ASSERT_EQ(std::remove(DemoPath("Product/ZEB2/control/PRESENT").c_str()), 0);
  const ProcessResult result = OnDemo({"--json", "check", "sdk"});
  ExpectCleanRun(result, "check sdk without an SDK");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(Json(result)["result"], 1);
  EXPECT_TRUE(Json(result)["sdk"].is_null());
}

TEST_F(CheckTest, PrereqFailsWhenTheMachineLacksWhatIsRequired) {
  // The figure is in bytes: 10^18 is about 888 PiB, more than any test machine has, yet still
  // within a signed 64-bit integer.
  tree_.Write("huge.prereq", "KOVINS-PREREQ 1\nmemory 1000000000000000000\n");
  ScopedEnv requirements("KOVPrereqFile", tree_.Path("huge.prereq").c_str());
  const ProcessResult result = Kovinst({"--json", "check", "prereq"});
  ExpectCleanRun(result, "check prereq");
  EXPECT_EQ(result.exit_status, 1);
  const nlohmann::json doc = Json(result);
  EXPECT_EQ(doc["result"], -17);
  EXPECT_FALSE(doc["messages"].empty());

  // Whatever the machine, the exit status follows the result.
  tree_.Write("small.prereq", "KOVINS-PREREQ 1\nmemory 1\n");
  // Overrides the same variable while the first guard is still alive; at the end of the test this
  // one is undone first, then the outer one.
  ScopedEnv small("KOVPrereqFile", tree_.Path("small.prereq").c_str());
  const ProcessResult any = Kovinst({"--json", "check", "prereq", "--ddraw-required"});
  ExpectCleanRun(any, "check prereq --ddraw-required");
  // The requirement of 1 byte is always met, but the graphics part depends on the machine, so only
  // the link between result and exit status is checked.
  EXPECT_EQ(any.exit_status, Json(any)["result"] == 0 ? 0 : 1) << any.out;
  EXPECT_EQ(Json(any)["ddraw_required"], true);
}

TEST_F(CheckTest, PrereqWithARequirementsFileThatCannotBeUsedSaysWhyAndChecksNothing) {
  tree_.Write("bad.prereq", "KOVINS-PREREQ 1\nmemory 1\nbogus record\n");
  tree_.Write("other.txt", "hello\n");
  tree_.MakeFolder("folder.prereq");
  struct Case {
    std::string file;
    std::string says;  // the error line
  } cases[] = {
      {"bad.prereq", "the requirements file " + tree_.Path("bad.prereq") + ", line 3: "},
      {"other.txt",
       "the requirements file " + tree_.Path("other.txt") + ", line 1: not a requirements file"},
      {"missing.prereq", "cannot read the requirements file " + tree_.Path("missing.prereq")},
      {"folder.prereq", "cannot read the requirements file " + tree_.Path("folder.prereq")},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so each case sets the variable for its own runs, both text and
    // JSON, and restores it afterwards.
    ScopedEnv requirements("KOVPrereqFile", tree_.Path(c.file).c_str());
    const ProcessResult result = Kovinst({"check", "prereq"});
    ExpectCleanRun(result, c.file);
    EXPECT_EQ(result.exit_status, 1) << c.file;
    // rfind with position 0 matches only at the very start, so nothing may be printed ahead of the
    // error line.
    EXPECT_EQ(result.err.rfind("kovinst: " + c.says, 0), 0u) << result.err;
    // A file that cannot be used must not lead to a verdict on the machine; in the JSON below the
    // result is null rather than a number.
    EXPECT_FALSE(Contains(result.out + result.err, "does not meet")) << result.out;
    const nlohmann::json doc = Json(Kovinst({"--json", "check", "prereq"}));
    EXPECT_EQ(doc["result"], nullptr) << c.file;
    EXPECT_EQ(doc["requirements"], tree_.Path(c.file));
  }
}

TEST_F(CheckTest, PrereqShowsTheMemoryInUnitsBesideTheBytes) {
  // 1048576 is 1024 * 1024, which must be shown as exactly 1.0 MiB.
  tree_.Write("mib.prereq", "KOVINS-PREREQ 1\nmemory 1048576\n");
  ScopedEnv requirements("KOVPrereqFile", tree_.Path("mib.prereq").c_str());
  const ProcessResult result = Kovinst({"check", "prereq"});
  EXPECT_TRUE(Contains(result.out, " available, 1.0 MiB (1048576 bytes) required\n")) << result.out;
  // The machine's own memory varies, so only its form is matched: a number, a binary unit, then
  // the bytes in brackets.
  EXPECT_TRUE(
      std::regex_search(result.out, std::regex("Memory: [0-9.]+ [KMGT]iB \\([0-9]+ bytes\\)")))
      << result.out;
  EXPECT_EQ(Json(Kovinst({"--json", "check", "prereq"}))["memory"]["required"], 1048576);
}

TEST_F(CheckTest, CatalogListsItsMalformedLines) {
  // A comment and a blank line must not count as malformed.
  tree_.Write("good.msg", "# a comment\n\nKey = \"text {1}\";\n");
  tree_.Write("bad.msg", "Good = \"a\";\nno equals sign\nOpen = \"no closing quote;\n");
  tree_.MakeFolder("folder.msg");
  struct Case {
    const char* file;
    int exit_status;
    std::vector<int> lines;
    const char* says;
  } cases[] = {
      {"good.msg", 0, {}, "No malformed line in "},
      {"bad.msg", 1, {2, 3}, "2 malformed lines in "},
      {"folder.msg", 1, {}, "cannot read the catalog "},
      {"missing.msg", 1, {}, "cannot read the catalog "},
  };
  for (const Case& c : cases) {
    const std::string path = tree_.Path(c.file);
    const ProcessResult result = Kovinst({"check", "catalog", path});
    ExpectCleanRun(result, c.file);
    EXPECT_EQ(result.exit_status, c.exit_status) << c.file;
    // Each text ends just where the path starts, so joining the two also checks that the message
    // names the right catalog.
    EXPECT_TRUE(Contains(result.out + result.err, c.says + path))
        << c.file << ": " << result.out << result.err;
    for (int line : c.lines) {
      EXPECT_TRUE(Contains(result.out, path + ":" + std::to_string(line) + ": "))
          << c.file << result.out;
    }
    // A failing case without line numbers is a catalog that could not be read, so there is no list
    // of problems to compare.
    if (c.lines.empty() && c.exit_status != 0) continue;
    const nlohmann::json doc = Json(Kovinst({"--json", "check", "catalog", path}));
    // Asserted rather than expected, because the loop below indexes the problems by the number of
    // expected lines.
    ASSERT_EQ(doc["problems"].size(), c.lines.size()) << c.file;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(doc["problems"][i]["line"], c.lines[i]) << c.file;
      EXPECT_FALSE(doc["problems"][i]["reason"].get<std::string>().empty()) << c.file;
    }
  }
}

}  // namespace
}  // namespace kovtest
