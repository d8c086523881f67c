// The fixture of the kovinst --dry-run tests: the demo tree, and the tree as
// a dry run's changes would leave it, to compare with the real run's.
#ifndef KOV_TESTS_TOOL_DRYRUNTEST_H
#define KOV_TESTS_TOOL_DRYRUNTEST_H

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ToolTest.h"

namespace kovtest {

class DryRunTest : public ToolTest {
 protected:
  void SetUp() override { MakeDemo(); }

  // Runs kovinst with its whole argument list.
  using Runner = std::function<ProcessResult(const std::vector<std::string>&)>;

  // A new demo tree in place of the one there, with no payload made from it.
  void Fresh() {
    for (const auto& entry : std::filesystem::directory_iterator(tree_.root())) {
      std::filesystem::remove_all(entry.path());
    }
    MakeDemo();
  }

  // The demo's own service pack 3 committed and its hot fix removed: a tree
  // that takes a service pack or a hot fix.
  void Settle() {
    ASSERT_EQ(OnDemo({"commit"}).exit_status, 0);
    ASSERT_EQ(OnDemo({"remove-hotfix"}).exit_status, 0);
  }

  // A payload `out` below the demo folder, made by `make` ("make-sp",
  // "make-hotfix") with `args` from the installation as it is to the
  // installation with `files` (path '/' -> content) written over it.
  void MakePayload(const std::string& make, const std::string& out,
                   const std::vector<std::pair<std::string, std::string>>& files,
                   const std::vector<std::string>& args) {
    const std::string to = tree_.Path("new-" + out + "/win");
    std::filesystem::create_directories(tree_.Path("new-" + out));
    std::filesystem::copy(install_path_, to, std::filesystem::copy_options::recursive);
    for (const auto& file : files) tree_.Write("new-" + out + "/win/" + file.first, file.second);
    std::vector<std::string> all = {make, "--from", install_path_, "--to", to};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(DemoPath(out));
    const ProcessResult made = Kovinst(all);
    ASSERT_EQ(made.exit_status, 0) << made.out << made.err;
  }

  // `command` on the demo as a dry run, then for real, each through `run`:
  // the dry run leaves the tree as it was and answers the real run's exit
  // status, result and messages, and its changes (its working files
  // included), applied to the tree before, give the tree the real run
  // leaves.
  void ExpectTheRealRunsOutcome(const std::string& what, const std::vector<std::string>& command,
                                const Runner& run) {
    const Files before = DemoFiles();
    // With its working files: a record that the real run keeps shows.
    std::vector<std::string> args = {"--install-path", install_path_, "--json", "--dry-run",
                                     "--verbose"};
    args.insert(args.end(), command.begin(), command.end());
    const ProcessResult dry = run(args);
    EXPECT_EQ(DemoFiles(), before) << what << ": the dry run changed the tree";
    args.erase(args.begin() + 3, args.begin() + 5);
    const ProcessResult real = run(args);
    EXPECT_EQ(dry.exit_status, real.exit_status) << what << "\n" << dry.out << "\n" << real.out;
    const nlohmann::json dry_doc = Json(dry), real_doc = Json(real);
    EXPECT_EQ(dry_doc["result"], real_doc["result"]) << what;
    EXPECT_EQ(dry_doc["messages"], real_doc["messages"]) << what;
    EXPECT_EQ(dry_doc.value("service_pack", nlohmann::json()),
              real_doc.value("service_pack", nlohmann::json()))
        << what;
    const Files after = DemoFiles();
    EXPECT_EQ(Sized(Apply(before, dry_doc["changes"]), after), after) << what;
  }

  // `files` with the dry run's changes applied. A written file's content is
  // unknown: it becomes "<N bytes>".
  Files Apply(Files files, const nlohmann::json& changes) const {
    for (const nlohmann::json& change : changes) {
      const std::string op = change["op"];
      if (op == "delete") {
        EXPECT_EQ(files.erase(Relative(change["path"])), 1u) << change;
      } else if (op == "rename") {
        const std::string from = Relative(change["from"]);
        EXPECT_EQ(files.count(from), 1u) << change;
        files[Relative(change["to"])] = files[from];
        files.erase(from);
      } else if (op == "write") {
        files[Relative(change["path"])] =
            "<" + std::to_string(change["bytes"].get<long long>()) + " bytes>";
      } else if (op != "create-folder") {  // a folder holds no file of its own
        ADD_FAILURE() << "a transaction that does " << change;
      }
    }
    return files;
  }

  // Written files compare by size.
  static Files Sized(Files expected, const Files& actual) {
    for (auto& file : expected) {
      const auto it = actual.find(file.first);
      if (file.second.rfind("<", 0) == 0 && it != actual.end()) {
        file.second = "<" + std::to_string(it->second.size()) + " bytes>" == file.second
                          ? it->second
                          : file.second;
      }
    }
    return expected;
  }
};

}  // namespace kovtest

#endif  // KOV_TESTS_TOOL_DRYRUNTEST_H
