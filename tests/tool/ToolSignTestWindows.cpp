// kovinst make-sp --sign on Windows: the payload is signed through CNG with
// the same PKCS#8 key that Linux reads, and verifies with the trusted key.
// (openssl_signature_test.py checks the same signature with openssl.)
#include <windows.h>

#include <aclapi.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Fixtures.h"
#include "KOVFilePermissions.h"
#include "ToolTest.h"

namespace kovtest {
namespace {

class SignTest : public ToolTest {
 protected:
  // OLD and NEW of a service pack, and the vendor's key trusted.
  void SetUp() override {
    tree_.Write("old/win/control/PRESENT", "old");
    tree_.Write("new/win/control/PRESENT", "new");
    tree_.Write("new/win/bin/core.dll", "core 4");
    tree_.Write("keys/vendor.pem", Fixture("vendor.pem"));
    trusted_ = std::make_unique<ScopedEnv>("KOVTrustedKeys", tree_.Path("keys").c_str());
  }

  ProcessResult MakeSigned(const std::string& key, const std::string& out) const {
    return Kovinst({"make-sp", "--from", tree_.Path("old/win"), "--to", tree_.Path("new/win"),
                    "--level", "4", "--name", "SP4", "--product", "P", "--sign", key, out});
  }

  std::unique_ptr<ScopedEnv> trusted_;
};

TEST_F(SignTest, ASignedPayloadVerifiesWithTheTrustedKey) {
  const ProcessResult made = MakeSigned(FixturePath("vendor.key.pem"), tree_.Path("out"));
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

// Gives `path` (ASCII) a DACL of its own, not inherited: full access to the
// user running the test, and read access to Everyone when `everyone_reads`.
bool SetKeyAccess(const std::string& path, bool everyone_reads) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof user;
  const bool have_user = GetTokenInformation(token, TokenUser, user, size, &size);
  CloseHandle(token);
  if (!have_user) return false;
  BYTE everyone[SECURITY_MAX_SID_SIZE];
  size = sizeof everyone;
  if (!CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size)) return false;
  EXPLICIT_ACCESSW access[2] = {};
  access[0].grfAccessPermissions = GENERIC_ALL;
  access[0].grfAccessMode = SET_ACCESS;
  access[0].Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access[0].Trustee.ptstrName =
      reinterpret_cast<LPWSTR>(reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
  access[1].grfAccessPermissions = FILE_GENERIC_READ;
  access[1].grfAccessMode = SET_ACCESS;
  access[1].Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access[1].Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone);
  PACL dacl = nullptr;
  if (SetEntriesInAclW(everyone_reads ? 2 : 1, access, nullptr, &dacl) != ERROR_SUCCESS) {
    return false;
  }
  std::wstring wide(path.begin(), path.end());
  const bool set =
      SetNamedSecurityInfoW(&wide[0], SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
  LocalFree(dacl);
  return set;
}

// The key's DACL decides the warning, as its mode does on POSIX.
TEST_F(SignTest, AKeyEveryoneMayReadIsWarnedOfAndAKeyOfItsOwnerIsNot) {
  struct Case {
    const char* what;
    bool everyone_reads;
  } cases[] = {
      {"read by Everyone", true},
      {"its owner's alone", false},
  };
  int k = 0;
  int shown = 0;
  for (const Case& c : cases) {
    const std::string key = "key-" + std::to_string(k) + ".pem";
    const std::string out = "out-" + std::to_string(k++);
    tree_.Write(key, Fixture("vendor.key.pem"));
    ASSERT_TRUE(SetKeyAccess(tree_.Path(key), c.everyone_reads)) << c.what;
    KOVFilePermissions access;
    ASSERT_EQ(0, KOVGetFilePermissions(tree_.Path(key).c_str(), &access)) << c.what;
    if (access.others_read != c.everyone_reads) {
      // Wine keeps no DACL of its own: it shows the POSIX mode, which its
      // Windows side cannot narrow.
      std::printf("%s: not shown here, the file system keeps no DACL\n", c.what);
      continue;
    }
    ++shown;
    const ProcessResult made = MakeSigned(tree_.Path(key), tree_.Path(out));
    ASSERT_EQ(made.exit_status, 0) << c.what << "\n" << made.err;
    const std::string warning = "kovinst: warning: the private key " + tree_.Path(key) +
                                " is readable by others than its owner: make it its owner's "
                                "alone (chmod 600)\n";
    EXPECT_EQ(c.everyone_reads ? warning : "", WithLineFeeds(made.err)) << c.what;
    const ProcessResult verified = Kovinst({"verify-payload", tree_.Path(out)});
    EXPECT_EQ(verified.exit_status, 0) << c.what << "\n" << verified.out << verified.err;
  }
  if (shown == 0) GTEST_SKIP() << "this file system keeps no DACL";
}

}  // namespace
}  // namespace kovtest
