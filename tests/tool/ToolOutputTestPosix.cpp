// kovinst's standard output on POSIX: output lost to a full device is a
// failure; a reader that went away stops the tool with SIGPIPE, as with any
// program in a pipeline.
#include <cstdio>

#include "KOVFileSystem.h"
#include "ToolTest.h"

namespace kovtest {
namespace {

class OutputTest : public ToolTest {
 protected:
  // Runs `command` under the shell, where "KOVINST" stands for the tool.
  ProcessResult Shell(const std::string& command) const {
    std::string line = command;
    const std::string word = "KOVINST";
    for (std::size_t at = line.find(word); at != std::string::npos; at = line.find(word, at)) {
      line.replace(at, word.size(), "'" + std::string(KOVINST_EXE) + "'");
    }
    return RunProcess("/bin/sh", {"-c", line});
  }
};

TEST_F(OutputTest, AFullDeviceIsAWriteErrorAndAClosedPipeStopsTheTool) {
  MakeDemo();
  const std::string on = "KOVINST --install-path '" + install_path_ + "' ";
  const std::string log = tree_.Path("kovinst.log");
  struct Case {
    std::string command;
    int exit_status;
    std::string err;
    std::string logged;  // in the log's closing block ("" for no log)
  } cases[] = {
      {on + "status >/dev/full", 1, "kovinst: write error: No space left on device\n", ""},
      {on + "--json status >/dev/full", 1, "kovinst: write error: No space left on device\n", ""},
      {"KOVINST --help >/dev/full", 1, "kovinst: write error: No space left on device\n", ""},
      {"KOVINST --version >/dev/full", 1, "kovinst: write error: No space left on device\n", ""},
      // The transaction's own outcome is said where its report could not be.
      {on + "--log '" + log + "' rollback --dry-run >/dev/full", 1,
       "kovinst: the dry run of rollback was done, nothing was changed; writing its report "
       "failed: No space left on device\n",
       "kovinst rollback: writing its report failed (No space left on device), exit status 1; "
       "the command's own status was 0\n"},
      {on + "--log '" + log + "' rollback >/dev/full", 1,
       "kovinst: the rollback was done; writing its report failed: No space left on device\n",
       "kovinst rollback: writing its report failed (No space left on device), exit status 1; "
       "the command's own status was 0\n"},
      {on + "--json commit >/dev/full", 1,
       "kovinst: the commit changed nothing; writing its report failed: No space left on "
       "device\n",
       ""},
      {on + "status >/dev/null", 0, "", ""},
      // The reader is gone before the tool writes.
      {"{ sleep 0.3; " + on + "status; echo \"exit $?\" >&2; } | true", 0, "exit 141\n", ""},
      // With a log, the tool still ends by SIGPIPE, once the log says so; a
      // transaction is not cut short by it.
      {"{ sleep 0.3; " + on + "--log '" + log + "' status; echo \"exit $?\" >&2; } | true", 0,
       "exit 141\n",
       "kovinst status: output cut (closed pipe), exit status 141; the command's own status was "
       "0\n"},
      {"{ sleep 0.3; " + on + "--log '" + log + "' rollback; echo \"exit $?\" >&2; } | true", 0,
       "exit 141\n",
       "kovinst rollback: output cut (closed pipe), exit status 141; the command's own status "
       "was 0\n"},
      {on + "--log '" + log + "' status >/dev/null", 0, "", "kovinst status: exit status 0\n"},
  };
  for (const Case& c : cases) {
    std::remove(log.c_str());
    const ProcessResult result = Shell(c.command);
    EXPECT_EQ(result.exit_status, c.exit_status) << c.command << ": " << result.err;
    EXPECT_EQ(result.err, c.err) << c.command;
    if (c.logged.empty()) continue;
    std::string written;
    ASSERT_EQ(KOVReadWholeFile(log.c_str(), &written), 0) << c.command;
    EXPECT_TRUE(Contains(written, c.logged)) << written;
  }
  // The rollback above finished its work although no one read its output.
  EXPECT_EQ(Json(OnDemo({"--json", "status"}))["installation"]["service_pack"]["level"], 2);
}

// A listed file whose name is not UTF-8 (any bytes on POSIX): the text and
// the log show it quoted, the JSON gives it quoted and, beside, its bytes,
// which name the file.
TEST_F(OutputTest, ANameThatIsNotUtf8IsQuotedAndStillNamesItsFile) {
  MakeDemo();
  const std::string name = "win/bin/caf\xe9\x1b.dll";
  tree_.Write("demo/Product/" + name, "new");
  tree_.Write("demo/Product/" + name + ".beforeSPK", "old");
  const std::string list = "demo/Product/win/control/DesignCore.SP3";
  tree_.Write(list, tree_.Read(list) + ".\\win\\bin\\caf\xe9\x1b.dll 7\n");
  const std::string log = tree_.Path("kovinst.log");

  const ProcessResult text = OnDemo({"rollback", "--dry-run", "--log", log});
  EXPECT_EQ(text.exit_status, 0) << text.out << text.err;
  EXPECT_EQ(text.out.find_first_of("\xe9\x1b"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("caf\\xe9\\x1b.dll.beforeSPK -> "), std::string::npos) << text.out;
  const std::string logged = tree_.Read("kovinst.log");
  EXPECT_EQ(logged.find_first_of("\xe9\x1b"), std::string::npos) << logged;

  const ProcessResult json = OnDemo({"--json", "rollback", "--dry-run"});
  const nlohmann::json doc = Json(json);
  bool named = false;
  for (const nlohmann::json& change : doc["changes"]) {
    if (!change.contains("to_bytes")) continue;
    // Each character U+0000 to U+00FF is one byte: one or two in UTF-8.
    const std::string shown = change["to_bytes"].get<std::string>();
    std::string bytes;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(shown[i]);
      ASSERT_TRUE(c < 0x80 || c == 0xC2 || c == 0xC3) << shown;
      bytes += c < 0x80 ? shown[i] : static_cast<char>((c & 3) << 6 | (shown[++i] & 0x3F));
    }
    EXPECT_EQ(bytes, DemoPath("Product/" + name));
    EXPECT_NE(change["to"].get<std::string>().find("caf\\xe9\\x1b.dll"), std::string::npos);
    named = true;
  }
  EXPECT_TRUE(named) << json.out;
}

}  // namespace
}  // namespace kovtest
