// kovinst status, products, configs on the demo tree.
#include <algorithm>
#include <cstdio>

#include "ToolTest.h"

namespace kovtest {
namespace {

// Each test gets a fixture object of its own and so a freshly written demo tree, which is why one
// test can delete a file of the SDK without disturbing the others.
class StatusTest : public ToolTest {
 protected:
  void SetUp() override { MakeDemo(); }
};

TEST_F(StatusTest, JsonHoldsEveryQuerysAnswer) {
  const ProcessResult result = OnDemo({"--json", "status"});
  ExpectCleanRun(result, "status --json");
  ASSERT_EQ(result.exit_status, 0);
  const nlohmann::json doc = Json(result);
  EXPECT_EQ(doc["command"], "status");
  EXPECT_EQ(doc["result"], 0);
  EXPECT_EQ(doc["exit_status"], 0);
  EXPECT_TRUE(doc["messages"].is_array());

  const nlohmann::json& main = doc["installation"];
  EXPECT_EQ(main["folder"], install_path_);
  EXPECT_EQ(main["parent_folder"], DemoPath("Product"));
  EXPECT_EQ(main["tables"], 4);
  // Level 3 is still pending over level 2; the text form shows the same three values as "3
  // (pending, last 2)".
  EXPECT_EQ(main["ga_level"], "R2026");
  EXPECT_EQ(main["service_pack"],
            (nlohmann::json{{"level", 3}, {"last_level", 2}, {"pending", true}}));
  EXPECT_EQ(main["hot_fix"], (nlohmann::json{{"name", "HF2_7"}, {"level", 7}}));
  EXPECT_EQ(main["products"], (nlohmann::json{"DesignCore", "Drafting"}));
  EXPECT_EQ(main["configurations"], (nlohmann::json{"DesignSuite"}));
  // This has to stop the test when it fails, because the conversion to std::string below throws on
  // a JSON value that is not a string.
  ASSERT_TRUE(main["languages"].is_string()) << main;
  const std::string languages = main["languages"];
  // The languages come as one comma-separated string, not as an array, so two commas mean three
  // entries.
  EXPECT_EQ(std::count(languages.begin(), languages.end(), ','), 2) << languages;
  EXPECT_TRUE(main["fonts"].is_string()) << main;

  const nlohmann::json& sdk = doc["sdk"];
  EXPECT_EQ(sdk["folder"], DemoPath("Product/ZEB2"));
  EXPECT_EQ(sdk["installed"], true);
  EXPECT_EQ(sdk["tables"], 2);
  EXPECT_EQ(sdk["ga_level"], "R2026");
  // A last level of 0 means there is no earlier pack to name: the text form then prints "2
  // (pending)" without a "last" part.
  EXPECT_EQ(sdk["service_pack"],
            (nlohmann::json{{"level", 2}, {"last_level", 0}, {"pending", true}}));
  EXPECT_EQ(sdk["products"], (nlohmann::json{"DesignCoreSDK"}));
  EXPECT_EQ(sdk["configurations"], (nlohmann::json{"DesignSDK"}));
}

TEST_F(StatusTest, TextShowsOneRowAQuestion) {
  const ProcessResult result = OnDemo({"status"});
  ExpectCleanRun(result, "status");
  ASSERT_EQ(result.exit_status, 0);
  // Literals are wrapped in std::string because the loop's braced list needs a single element
  // type, and the rows built from paths are already std::string.
  for (const std::string& row : {
           "Installation          " + install_path_,
           "Parent folder         " + DemoPath("Product"),
           std::string("GA level              R2026"),
           std::string("Service pack          3 (pending, last 2)"),
           std::string("  Tables of contents  2"),
           std::string("Hot fix               HF2_7 (level 7)"),
           std::string("Products              DesignCore, Drafting"),
           std::string("Configurations        DesignSuite"),
           "SDK                   " + DemoPath("Product/ZEB2"),
           std::string("  Service pack        2 (pending)"),
           std::string("  Products            DesignCoreSDK"),
       }) {
    // The added line feed pins the end of the row, so a row with something extra after the
    // expected value, such as a third product, does not pass.
    EXPECT_TRUE(Contains(result.out, row + "\n")) << row << "\n" << result.out;
  }
}

TEST_F(StatusTest, ProductsAndConfigsOfTheInstallationAndOfTheSdk) {
  struct Case {
    std::vector<std::string> args;
    const char* key;
    std::vector<std::string> names;
  } cases[] = {
      {{"products"}, "products", {"DesignCore", "Drafting"}},
      {{"products", "--sdk"}, "products", {"DesignCoreSDK"}},
      {{"configs"}, "configurations", {"DesignSuite"}},
      {{"configs", "--sdk"}, "configurations", {"DesignSDK"}},
  };
  for (const Case& c : cases) {
    const std::string what = c.args.size() > 1 ? c.args[0] + " --sdk" : c.args[0];
    ProcessResult result = OnDemo(c.args);
    ExpectCleanRun(result, what);
    EXPECT_EQ(result.exit_status, 0) << what;
    // The plain form prints one bare name per line. The comparison is of whole vectors, so a
    // heading, an extra name or another order fails.
    EXPECT_EQ(Lines(result.out), c.names) << what;
    std::vector<std::string> json_args = {"--json"};
    json_args.insert(json_args.end(), c.args.begin(), c.args.end());
    result = OnDemo(json_args);
    EXPECT_EQ(Json(result)[c.key], nlohmann::json(c.names)) << what;
  }
}

TEST_F(StatusTest, TheSdksListsNeedAnSdk) {
  // Without its PRESENT file the SDK counts as not installed, even though its folder remains. The
  // removal must succeed, or the rest would run against an installed SDK.
  ASSERT_EQ(std::remove(DemoPath("Product/ZEB2/control/PRESENT").c_str()), 0);
  ProcessResult result = OnDemo({"products", "--sdk"});
  ExpectCleanRun(result, "products --sdk without the SDK's PRESENT");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(Contains(result.err, DemoPath("Product/ZEB2"))) << result.err;
  result = OnDemo({"--json", "status"});
  // The whole object is compared, so a missing SDK reports just these two fields: no table count,
  // level or product list may appear beside them.
  EXPECT_EQ(Json(result)["sdk"],
            (nlohmann::json{{"folder", DemoPath("Product/ZEB2")}, {"installed", false}}));
}

}  // namespace
}  // namespace kovtest
