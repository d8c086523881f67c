// kovinst --dry-run: the tree stays byte for byte as it was, and the changes
// listed are the ones the real run then makes.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DryRunTest.h"

namespace kovtest {
namespace {

// The parameter is the command to run. Each instance gets its own demo tree from SetUp, so the
// real run of one command does not affect the next.
class DryRunOf : public DryRunTest, public ::testing::WithParamInterface<const char*> {};

// Runs the command three times on one tree: dry with JSON, dry as text, then for real. The order
// matters, since only the last run may change the tree, and `before` is the starting point for
// replaying the listed changes.
TEST_P(DryRunOf, ListsTheChangesThatTheRealRunMakesAndChangesNothing) {
  const std::string command = GetParam();
  const Files before = DemoFiles();
  const ProcessResult dry = OnDemo({"--json", "--dry-run", command});
  ExpectCleanRun(dry, "--dry-run " + command);
  ASSERT_EQ(dry.exit_status, 0) << dry.out;
  const nlohmann::json doc = Json(dry);
  EXPECT_EQ(doc["dry_run"], true);
  EXPECT_EQ(doc["result"], 0);
  ASSERT_TRUE(doc["changes"].is_array());
  EXPECT_FALSE(doc["changes"].empty());
  EXPECT_EQ(DemoFiles(), before) << "the dry run changed the tree";

  const ProcessResult text = OnDemo({"--dry-run", command});
  ExpectCleanRun(text, "--dry-run " + command + " as text");
  EXPECT_EQ(Lines(text.out).back(), "Dry run: nothing was changed.");
  EXPECT_TRUE(Contains(text.out, "\nChanges that kovinst " + command + " would make:\n"))
      << text.out;
  // The expected text lines are built from the JSON list, so both forms must name the same
  // changes. A rename has "from" and "to"; the other operations have "path". Only the start of a
  // line is matched, so a size printed after the path does not matter.
  for (const nlohmann::json& change : doc["changes"]) {
    const std::string op = change["op"];
    const std::string line = op == "rename" ? "  rename " + change["from"].get<std::string>() +
                                                  " -> " + change["to"].get<std::string>()
                                            : "  " + op + " " + change["path"].get<std::string>();
    EXPECT_TRUE(Contains(text.out, line)) << line << "\n" << text.out;
  }
  // Compared again because the text run came after the first comparison.
  EXPECT_EQ(DemoFiles(), before);

  const ProcessResult real = OnDemo({"--json", command});
  ASSERT_EQ(real.exit_status, 0) << real.out;
  EXPECT_EQ(Json(real)["result"], doc["result"]);
  EXPECT_EQ(Json(real)["messages"], doc["messages"]);
  // value() gives null when the key is absent, so a command that reports no service pack compares
  // null with null, but a key present in just one of the documents fails.
  EXPECT_EQ(Json(real).value("service_pack", nlohmann::json()),
            doc.value("service_pack", nlohmann::json()));
  const Files after = DemoFiles();
  // Apply cannot know what was written, only how much. A file listed as "<120 bytes>" takes the
  // real content if the real file has 120 bytes; otherwise the placeholder stays and the
  // comparison fails.
  EXPECT_EQ(Sized(Apply(before, doc["changes"]), after), after);
}

INSTANTIATE_TEST_SUITE_P(Transactions, DryRunOf,
                         ::testing::Values("rollback", "commit", "remove-hotfix"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // GoogleTest allows no '-' in a test name, so "remove-hotfix" becomes
                           // "removehotfix".
                           std::string name = info.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

TEST_F(DryRunTest, AFailingDryRunFailsAsTheRealRunAndChangesNothing) {
  // Taken away before the snapshot, so that `before` describes the broken tree. Without this file
  // the rollback is expected to end with -8, dry or real.
  ASSERT_EQ(std::remove(DemoPath("Product/win/control/Drafting.SP3").c_str()), 0);
  const Files before = DemoFiles();
  const ProcessResult dry = OnDemo({"--json", "--dry-run", "rollback"});
  ExpectCleanRun(dry, "a failing dry run");
  EXPECT_EQ(dry.exit_status, 1);
  EXPECT_EQ(Json(dry)["result"], -8);
  EXPECT_EQ(DemoFiles(), before);
  const ProcessResult real = OnDemo({"--json", "rollback"});
  EXPECT_EQ(real.exit_status, 1);
  EXPECT_EQ(Json(real)["result"], -8);
  EXPECT_EQ(Json(real)["messages"], Json(dry)["messages"]);
}

// The cases share one demo tree without a reset between them, which works because they are all dry
// runs: the commit case still finds the service pack that the rollback case only spoke of.
TEST_F(DryRunTest, SpeaksOfWhatWouldBeDoneAndShowsItsWorkingFilesOnlyWhenAskedTo) {
  // The verbose case cuts the 7 letters of "PRESENT" off this path. What is left is the control
  // folder with its separator, so a rename of any file in that folder matches.
  const std::string present = DemoPath("Product/win/control/PRESENT");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> says;
    bool working_files;  // the transaction's record shows among the changes
  } cases[] = {
      {{"--dry-run", "rollback"},
       {"Dry run: service pack 3 of " + install_path_ + " would be rolled back\n",
        "Result: 0 (the service pack would be rolled back)\n", "  write " + present + " ("},
       false},
      {{"--dry-run", "--verbose", "rollback"},
       {"  rename " + present.substr(0, present.size() - 7)},
       true},
      {{"--dry-run", "commit"},
       {"would be committed\n", "Result: 0 (the service pack would be committed)\n"},
       false},
      {{"--dry-run", "remove-hotfix"},
       {"Dry run: hot fix HF2_7 (level 7) would be removed from " + install_path_ + "\n",
        "Result: 0 (the hot fix would be removed)\n"},
       false},
      {{"--dry-run", "rollback", "--sdk"}, {"Service pack: 2 (pending) -> none\n"}, false},
  };
  for (const Case& c : cases) {
    const ProcessResult result = OnDemo(c.args);
    ExpectCleanRun(result, c.args.back());
    EXPECT_EQ(result.exit_status, 0) << c.args.back();
    for (const std::string& part : c.says) {
      EXPECT_TRUE(Contains(result.out, part)) << part << "\n" << result.out;
    }
    // Checked both ways: the record must show with --verbose and must stay hidden without it.
    EXPECT_EQ(Contains(result.out, ".kovtxn"), c.working_files) << result.out;
    // The real run's progress wording must not be mixed with the conditional wording of a dry run.
    EXPECT_FALSE(Contains(result.out, "would be rolled back") && Contains(result.out, "Rolling"));
  }
}

// status is not a transaction, so the option is refused with exit status 2 rather than ignored.
TEST_F(DryRunTest, GoesOnlyWithTheTransactions) {
  const ProcessResult result = OnDemo({"--dry-run", "status"});
  ExpectCleanRun(result, "--dry-run status");
  EXPECT_EQ(result.exit_status, 2);
}

}  // namespace
}  // namespace kovtest

namespace kovtest {
namespace {

// An install as a dry run: the tree stays as it was, and the real install
// then makes the changes listed, new folders included.
TEST_F(DryRunTest, AnInstallListsTheChangesThatTheRealRunMakes) {
  struct Case {
    const char* what;
    const char* make;  // the payload's maker, null for the demo's SP4
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    std::vector<std::string> shown;  // changes listed (relative paths, '/')
  } cases[] = {
      {"the demo's service pack 4", nullptr, {}, {}, {"Product/win/bin/DesignCoreCloud.dll"}},
      {"a service pack with new folders",
       "make-sp",
       {{"plugins/Render.dll", "render"},
        {"plugins/deep/x.dll", "x"},
        {"templates/A4.dwt", "A4 of service pack 4"}},
       {"--level", "4", "--name", "SP4", "--product", "DesignCore", "--product", "Drafting",
        "--map", "templates=Drafting.SP4"},
       {"Product/win/plugins/Render.dll", "Product/win/plugins/deep/x.dll"}},
      {"a hot fix with a new folder",
       "make-hotfix",
       {{"plugins/hf/Fix.dll", "fix"}, {"bin/DesignCore.dll", "DesignCore of HF3_8"}},
       {"--level", "8", "--name", "HF3_8", "--product", "DesignCore"},
       {"Product/win/plugins/hf/Fix.dll", "Product/win/bin/DesignCore.dll.beforeSPK"}},
  };
  for (const Case& c : cases) {
    // The case before ended with a real install, so the tree is made anew. This also removes that
    // case's payload and its "new-payload" folder, whose names the next MakePayload uses again.
    // Settle must follow, as the fresh demo has a pending service pack and a hot fix.
    Fresh();
    Settle();
    std::string payload = DemoPath("SP4");
    if (c.make != nullptr) {
      MakePayload(c.make, "payload", c.files, c.args);
      payload = DemoPath("payload");
    }
    // The null test comes first because a std::string must not be built from null. The demo's own
    // SP4 and a "make-sp" payload both go to install-sp.
    const std::string command =
        c.make && std::string(c.make) == "make-hotfix" ? "install-hotfix" : "install-sp";
    const ProcessResult dry = OnDemo({"--json", "--dry-run", command, "--allow-unsigned", payload});
    ExpectCleanRun(dry, c.what);
    EXPECT_EQ(dry.exit_status, 3) << c.what << "\n" << dry.out;  // the unsigned payload's warning
    const nlohmann::json doc = Json(dry);
    std::set<std::string> listed;
    for (const nlohmann::json& change : doc["changes"]) {
      // A rename counts under its target, the other changes under their path. That is how a backup
      // such as DesignCore.dll.beforeSPK is found, being the new name of the replaced file.
      listed.insert(Relative(change.value("to", change.value("path", ""))));
    }
    for (const std::string& path : c.shown) {
      EXPECT_EQ(listed.count(path), 1u) << c.what << ": " << path << "\n" << dry.out;
    }
    // This makes a dry run of its own before the real one, which it can do because the run above
    // left the tree alone. The runner gets the whole argument list, --install-path included, so it
    // calls Kovinst directly.
    ExpectTheRealRunsOutcome(
        c.what, {command, "--allow-unsigned", payload},
        [this](const std::vector<std::string>& args) { return Kovinst(args); });
  }
}

// A payload with deltas: the dry run says which files the install would
// rebuild from their deltas (those whose installed file is the base) and
// which it would copy, and the real run does what it said.
TEST_F(DryRunTest, AnInstallOfDeltasSaysWhichFilesAreRebuiltAndWhichCopied) {
  Fresh();
  Settle();
  std::string big;
  // The multiplied counter makes each line different, so the text does not merely repeat itself.
  for (int i = 0; big.size() < 60000; ++i) big += "function " + std::to_string(i * 7919) + ";\n";
  // Must be in the installation before MakePayload, which copies the installation and makes the
  // payload from the difference. The installed file is then the base that the delta needs.
  tree_.Write("demo/Product/win/bin/Big.dll", big);
  MakePayload("make-sp", "payload",
              {{"bin/Big.dll", big.substr(0, 30000) + "a new function;\n" + big.substr(30000)},
               {"bin/DesignCore.dll", "DesignCore of service pack 4"}},
              {"--level", "4", "--name", "SP4", "--product", "DesignCore", "--product", "Drafting",
               "--delta"});
  const std::string payload = DemoPath("payload");
  // Stops here if no delta was made for Big.dll, since the checks below would then say nothing
  // about rebuilding.
  ASSERT_TRUE(tree_.Exists("demo/payload/deltas/win/bin/Big.dll"));
  const ProcessResult dry = OnDemo({"--dry-run", "install-sp", "--allow-unsigned", payload});
  ExpectCleanRun(dry, "dry run");
  // The labels are padded to one width, that of "rebuilt from its delta", hence the run of spaces
  // after "copied" in the next check.
  EXPECT_TRUE(Contains(dry.out, "  rebuilt from its delta win/bin/Big.dll\n")) << dry.out;
  EXPECT_TRUE(Contains(dry.out, "  copied                 win/bin/DesignCore.dll\n")) << dry.out;
  const nlohmann::json doc =
      Json(OnDemo({"--json", "--dry-run", "install-sp", "--allow-unsigned", payload}));
  std::map<std::string, std::string> from;
  for (const nlohmann::json& delivery : doc["deliveries"]) {
    from[delivery["path"].get<std::string>()] = delivery["from"].get<std::string>();
  }
  // A path missing from the deliveries reads as "" here, so it fails the comparison instead of
  // throwing.
  EXPECT_EQ(from["win/bin/Big.dll"], "delta");
  EXPECT_EQ(from["win/bin/DesignCore.dll"], "copy");
  // The rebuilt Big.dll must have the size that the dry run listed for it.
  ExpectTheRealRunsOutcome("deltas", {"install-sp", "--allow-unsigned", payload},
                           [this](const std::vector<std::string>& args) { return Kovinst(args); });
}

}  // namespace
}  // namespace kovtest
