// kovinst make-sp --sign: a payload signed with the vendor's key verifies;
// a key that cannot sign fails before anything is written, and its content
// is never shown.
#include <sys/stat.h>

#include "Fixtures.h"
#include "ToolTest.h"

namespace kovtest {
namespace {

class SignTest : public ToolTest {
 protected:
  void SetUp() override {
    for (const char* side : {"old", "new"}) {
      tree_.Write(std::string(side) + "/win/control/PRESENT", side);
      tree_.Write(std::string(side) + "/win/bin/same.dll", "same");
    }
    tree_.Write("old/win/bin/core.dll", "core 3");
    tree_.Write("new/win/bin/core.dll", "core 4");
    tree_.Write("keys/vendor.pem", Fixture("vendor.pem"));
    tree_.Write("vendor.key.pem", Fixture("vendor.key.pem"));
    ::chmod(tree_.Path("vendor.key.pem").c_str(), 0600);
  }
  ProcessResult MakeSigned(const std::string& key, const std::string& out, bool json = false) {
    std::vector<std::string> args = {"make-sp",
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
                                     "--sign",
                                     key,
                                     tree_.Path(out)};
    if (json) args.insert(args.begin(), "--json");
    return Kovinst(args);
  }
};

TEST_F(SignTest, ASignedPayloadVerifiesWithTheTrustedKey) {
  ScopedEnv trusted("KOVTrustedKeys", tree_.Path("keys").c_str());
  const ProcessResult made = MakeSigned(tree_.Path("vendor.key.pem"), "out");
  ExpectCleanRun(made, "make-sp --sign");
  ASSERT_EQ(made.exit_status, 0) << made.err;
  EXPECT_TRUE(Contains(made.out, std::string("  signed by the key ") + kVendorKeyId + "\n"))
      << made.out;
  EXPECT_TRUE(Contains(tree_.Read("out/payload.sig"),
                       std::string("KOVINS-SIGNATURE 1\nkey ") + kVendorKeyId + "\n"));
  EXPECT_FALSE(tree_.Exists("out/payload.sig.tmp"));
  const ProcessResult verified = Kovinst({"verify-payload", tree_.Path("out")});
  EXPECT_EQ(verified.exit_status, 0) << verified.out << verified.err;

  const ProcessResult json = MakeSigned(tree_.Path("vendor.key.pem"), "out2", true);
  ASSERT_EQ(json.exit_status, 0) << json.err;
  EXPECT_EQ(Json(json)["signed_by"], kVendorKeyId);
}

// A private key that others can read still signs, with a warning.
TEST_F(SignTest, AKeyOthersCanReadIsAWarning) {
  ::chmod(tree_.Path("vendor.key.pem").c_str(), 0640);
  const ProcessResult made = MakeSigned(tree_.Path("vendor.key.pem"), "out");
  EXPECT_EQ(made.exit_status, 0) << made.err;
  EXPECT_TRUE(Contains(made.err, "warning: the private key " + tree_.Path("vendor.key.pem") +
                                     " is readable by others than its owner"))
      << made.err;
  EXPECT_TRUE(tree_.Exists("out/payload.sig"));
}

TEST_F(SignTest, AKeyThatCannotSignFailsBeforeAnythingIsWritten) {
  tree_.Write("secret.pem",
              "-----BEGIN PRIVATE KEY-----\nU0VDUkVUU0VDUkVU\n-----END PRIVATE KEY-----\n");
  tree_.Write("garbage", "SECRET-BYTES-OF-NO-KEY");
  tree_.MakeFolder("folder.pem");
  ASSERT_EQ(::mkfifo(tree_.Path("fifo.pem").c_str(), 0600), 0);
  struct Case {
    std::string key;
    const char* error;
  } cases[] = {
      {FixturePath("vendor.pem"), "cannot sign: no \"-----BEGIN PRIVATE KEY-----\" line"},
      {tree_.Path("secret.pem"), "cannot sign"},
      {tree_.Path("garbage"), "cannot sign"},
      {tree_.Path("missing.pem"), "cannot read the key"},
      {tree_.Path("folder.pem"), "is not a regular file"},
      {tree_.Path("fifo.pem"), "is not a regular file"},  // refused, never waited on
  };
  for (const Case& c : cases) {
    const ProcessResult result = MakeSigned(c.key, "out", true);
    ExpectCleanRun(result, c.key);
    EXPECT_EQ(result.exit_status, 1) << c.key;
    EXPECT_TRUE(Contains(result.err, c.key)) << result.err;
    EXPECT_TRUE(Contains(result.err, c.error)) << c.key << ": " << result.err;
    for (const char* secret : {"U0VDUkVU", "SECRET-BYTES"}) {
      EXPECT_FALSE(Contains(result.out + result.err, secret)) << c.key;
    }
    EXPECT_EQ(Json(result)["result"], 22) << c.key;
    EXPECT_FALSE(tree_.Exists("out")) << c.key;
  }
}

}  // namespace
}  // namespace kovtest
