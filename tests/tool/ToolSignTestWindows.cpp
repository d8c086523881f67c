// kovinst make-sp --sign on Windows: the payload is signed through CNG with
// the same PKCS#8 key that Linux reads, and verifies with the trusted key.
// (openssl_signature_test.py checks the same signature with openssl.)
#include "Fixtures.h"
#include "ToolTest.h"

namespace kovtest {
namespace {

class SignTest : public ToolTest {};

TEST_F(SignTest, ASignedPayloadVerifiesWithTheTrustedKey) {
  tree_.Write("old/win/control/PRESENT", "old");
  tree_.Write("new/win/control/PRESENT", "new");
  tree_.Write("new/win/bin/core.dll", "core 4");
  tree_.Write("keys/vendor.pem", Fixture("vendor.pem"));
  ScopedEnv trusted("KOVTrustedKeys", tree_.Path("keys").c_str());
  const ProcessResult made =
      Kovinst({"make-sp", "--from", tree_.Path("old/win"), "--to", tree_.Path("new/win"), "--level",
               "4", "--name", "SP4", "--product", "P", "--sign", FixturePath("vendor.key.pem"),
               tree_.Path("out")});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  // The fixture key is readable by Everyone (under Wine, as its POSIX mode
  // lets others read it): signed all the same, with the warning alone.
  EXPECT_TRUE(made.err.empty() ||
              WithLineFeeds(made.err) == "kovinst: warning: the private key " +
                                             FixturePath("vendor.key.pem") +
                                             " is readable by others than its owner: make it "
                                             "its owner's alone (chmod 600)\n")
      << made.err;
  EXPECT_TRUE(Contains(made.out, std::string("  signed by the key ") + kVendorKeyId + "\n"))
      << made.out;
  const ProcessResult verified = Kovinst({"verify-payload", tree_.Path("out")});
  EXPECT_EQ(verified.exit_status, 0) << verified.out << verified.err;
}

}  // namespace
}  // namespace kovtest
