// kovinst check files on a tree installed from payloads: the planted faults,
// each with its path, expected and found size and hash, and the exit status.
#include <filesystem>

#include "PayloadInstaller.h"
#include "ToolTest.h"

namespace kovtest {
namespace {

namespace fs = std::filesystem;

// Installs a small tree, a GA and then service pack 1 on top, and runs the check on it as
// delivered, after damage, and without its records. SetUp runs anew before each test, so no damage
// carries over. Status and JSON result are tested apart: 1 with status 0 for a whole tree, 2 with
// status 3 for findings, 0 with status 3 when records are absent.
class FilesTest : public ToolTest {
 protected:
  void SetUp() override {
    installer_.Ga({"DesignCore"});
    installer_.ServicePack(1, "SP1",
                           {{"DesignCore.SP1",
                             "DesignCore",
                             {{"win/bin/a.dll", "a 1"}, {"win/bin/b.dll", "b 1", true}}}},
                           true);
  }
  ProcessResult Check() const {
    return Kovinst({"--json", "--install-path", installer_.installPath(), "check", "files"});
  }
  // Built from the base class's tree_, which the language constructs before this member.
  PayloadInstaller installer_{tree_};
};

TEST_F(FilesTest, AnUntouchedTreeIsAsDelivered) {
  const ProcessResult result = Check();
  ExpectCleanRun(result, "check files");
  EXPECT_EQ(result.exit_status, 0) << result.out;
  const nlohmann::json doc = Json(result);
  EXPECT_EQ(doc["result"], 1);
  EXPECT_EQ(doc["findings"], nlohmann::json::array());
  EXPECT_EQ(doc["unrecorded"], nlohmann::json::array());
  const ProcessResult text =
      Kovinst({"--install-path", installer_.installPath(), "check", "files"});
  EXPECT_EQ(text.exit_status, 0);
  EXPECT_TRUE(Contains(text.out, "all files are as their packages delivered them")) << text.out;
}

TEST_F(FilesTest, EachFindingCarriesWhatWasDeliveredAndWhatIsFound) {
  // The delivered "a 1" has 3 bytes and "a 22" has 4, so size and hash both change.
  tree_.Write(installer_.Below("win/bin/a.dll"), "a 22");
  SetReadOnly(tree_.Path(installer_.Below("win/bin/b.dll")), false);  // Windows keeps it else
  fs::remove(fs::u8path(tree_.Path(installer_.Below("win/bin/b.dll"))));
  const ProcessResult result = Check();
  ExpectCleanRun(result, "check files");
  EXPECT_EQ(result.exit_status, 3);
  const nlohmann::json doc = Json(result);
  EXPECT_EQ(doc["result"], 2);
  // An assertion that stops the test, because indexing a const JSON array past its end below would
  // be undefined.
  ASSERT_EQ(doc["findings"].size(), 2u) << doc;
  const nlohmann::json& modified = doc["findings"][0];
  EXPECT_EQ(modified["kind"], "modified");
  EXPECT_EQ(modified["list"], "DesignCore.SP1");
  EXPECT_EQ(modified["path"], "win/bin/a.dll");
  EXPECT_EQ(modified["expected"]["size"], 3);
  EXPECT_EQ(modified["found"]["size"], 4);
  EXPECT_EQ(modified["found"]["sha256"],
            "2eecc65263ee623f3855c0502ff0b79f80a4dd1a116091a90acd64d395b4ac6b");
  EXPECT_NE(modified["expected"]["sha256"], modified["found"]["sha256"]);
  const nlohmann::json& missing = doc["findings"][1];
  EXPECT_EQ(missing["kind"], "missing");
  EXPECT_EQ(missing["path"], "win/bin/b.dll");
  // The expected side keeps the read-only flag that SetUp gave b.dll, although the file is gone
  // and its found side is null.
  EXPECT_EQ(missing["expected"]["read_only"], true);
  EXPECT_EQ(missing["found"], nullptr);
  EXPECT_EQ(doc["messages"].size(), 2u);
}

TEST_F(FilesTest, ATreeWithoutRecordsNeedsAction) {
  // The delivered files stay untouched; only the records go, so the package turns up as unrecorded
  // and not as a finding.
  fs::remove_all(fs::u8path(tree_.Path(installer_.install() + "/control/.kovhash")));
  const ProcessResult result = Check();
  ExpectCleanRun(result, "check files");
  EXPECT_EQ(result.exit_status, 3);
  const nlohmann::json doc = Json(result);
  EXPECT_EQ(doc["result"], 0);
  EXPECT_EQ(doc["unrecorded"], nlohmann::json::array({"DesignCore.SP1"}));
}

}  // namespace
}  // namespace kovtest
