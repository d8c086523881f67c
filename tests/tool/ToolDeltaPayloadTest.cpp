// kovinst make-sp --delta and verify-payload over a payload with deltas: the
// deltas made and said, and each delta checked against the manifest.
#include <random>

#include "ToolTest.h"

namespace kovtest {
namespace {

// The standard fixes the sequence of mt19937, so the same size and seed give the same bytes on any
// platform. Random bytes hardly compress, so a small delta has to come from matching the old file.
std::string Random(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

class DeltaPayloadTest : public ToolTest {
 protected:
  // The two trees differ so that exactly two files are delivered: core.dll, which has an old
  // version to make a delta from, and added.dll, which has none. same.dll is equal on both sides
  // and is not counted.
  void SetUp() override {
    const std::string big = Random(100000, 3);
    for (const char* side : {"old", "new"}) {
      tree_.Write(std::string(side) + "/win/control/PRESENT", side);
      tree_.Write(std::string(side) + "/win/bin/same.dll", "same");
    }
    tree_.Write("old/win/bin/core.dll", big);
    // Inserting 7 bytes at 40000 shifts the 60000 bytes after them, so the delta must find content
    // that has moved.
    tree_.Write("new/win/bin/core.dll", big.substr(0, 40000) + "rebuilt" + big.substr(40000));
    tree_.Write("new/win/bin/added.dll", "added");
  }
  std::vector<std::string> Make(const std::string& delta) const {
    return {"make-sp",
            "--from",
            tree_.Path("old/win"),
            "--to",
            tree_.Path("new/win"),
            "--level",
            "4",
            "--name",
            "SP4",
            "--product",
            "P",
            delta,
            tree_.Path("out")};
  }
};

// With --delta the changed file ships as its delta alone; with --delta=full it ships as both, so
// there either copy is damaged in turn and must be reported under its own name.
TEST_F(DeltaPayloadTest, MakeSpWritesDeltasAndVerifyPayloadChecksThem) {
  struct Case {
    const char* option;
    const char* damaged;  // a file of the payload changed after it was made
    int exit_status;
    const char* says;
  } cases[] = {
      {"--delta", nullptr, 3, "All 2 delivered files match the manifest"},
      {"--delta", "deltas/win/bin/core.dll", 1, "win/bin/core.dll (its delta): SHA-256"},
      {"--delta=full", nullptr, 3, "All 2 delivered files match the manifest"},
      {"--delta=full", "files/win/bin/core.dll", 1, "win/bin/core.dll: SHA-256"},
      {"--delta=full", "deltas/win/bin/core.dll", 1, "win/bin/core.dll (its delta): SHA-256"},
  };
  for (const Case& c : cases) {
    // The damage done in the round before must not reach this one's payload.
    std::filesystem::remove_all(std::filesystem::u8path(tree_.Path("out")));
    const ProcessResult made = Kovinst(Make(c.option));
    ExpectCleanRun(made, c.option);
    ASSERT_EQ(made.exit_status, 0) << made.err;
    EXPECT_TRUE(Contains(made.out, "  1 changed files as deltas: ")) << made.out;
    const std::string manifest = tree_.Read("out/payload.manifest");
    EXPECT_EQ(manifest.substr(0, 17), "KOVINS-PAYLOAD 3\n");
    // 100000 is the size of the old core.dll, the delta's base; the new file has 100007 bytes.
    EXPECT_TRUE(Contains(
        manifest, std::string(" 644 ") +
                      (std::string(c.option) == "--delta" ? "delta " : "delta+file ") + "100000 "))
        << manifest;
    if (c.damaged) {
      std::string bytes = tree_.Read(std::string("out/") + c.damaged);
      // Flipping one bit keeps the file's length, so the checksum has to catch the change, not the
      // size.
      bytes[bytes.size() / 2] ^= 1;
      tree_.Write(std::string("out/") + c.damaged, bytes);
    }
    const ProcessResult verified = Kovinst({"verify-payload", tree_.Path("out")});
    ExpectCleanRun(verified, c.option);
    EXPECT_EQ(verified.exit_status, c.exit_status) << c.option << ": " << verified.out;
    EXPECT_TRUE(Contains(verified.out, c.says)) << c.option << ": " << verified.out;
  }
  // In JSON, the deltas' count and sizes.
  std::filesystem::remove_all(std::filesystem::u8path(tree_.Path("out")));
  std::vector<std::string> args = Make("--delta");
  args.insert(args.begin(), "--json");
  const nlohmann::json json = Json(Kovinst(args));
  EXPECT_EQ(json["deltas"]["files"], 1);
  // The rebuilt file's size: 100000 bytes and the 7 of "rebuilt".
  EXPECT_EQ(json["deltas"]["file_size"], 100007);
  EXPECT_LT(json["deltas"]["delta_size"].get<long long>(), 2000);
  // --delta takes nothing but full.
  EXPECT_EQ(Kovinst(Make("--delta=some")).exit_status, 2);
}

}  // namespace
}  // namespace kovtest
