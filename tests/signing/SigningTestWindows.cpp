// Windows only: the trusted keys are the machine's, under ProgramData, and a
// folder whose DACL lets everyone write it is not used.
#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>

#include <cerrno>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "KOVFilePermissions.h"
#include "KOVInsSignature.h"
#include "TempTree.h"

namespace {

TEST(TrustedKeys, WindowsDefaultIsUnderProgramData) {
  kovtest::ScopedEnv unset("KOVTrustedKeys", nullptr);
  struct Case {
    const char* program_data;
    const char* folder;
  } cases[] = {
      {"D:\\Data", "D:\\Data\\qxinstdata\\trusted-keys"},
      {"D:\\Data\\", "D:\\Data\\qxinstdata\\trusted-keys"},
      {nullptr, "C:\\ProgramData\\qxinstdata\\trusted-keys"},
  };
  for (const Case& c : cases) {
    kovtest::ScopedEnv data("ProgramData", c.program_data);
    const std::vector<std::string> expected = {c.folder};
    EXPECT_EQ(KOVInsTrustedKeyFolders(), expected) << (c.program_data ? c.program_data : "unset");
  }
}

// Gives Everyone the right to write the folder `path` (ASCII).
bool LetEveryoneWrite(const std::string& path) {
  const std::wstring wide(path.begin(), path.end());
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  BYTE everyone[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof everyone;
  CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size);
  EXPLICIT_ACCESSW access = {};
  access.grfAccessPermissions = FILE_GENERIC_WRITE | FILE_GENERIC_READ;
  access.grfAccessMode = GRANT_ACCESS;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone);
  PACL wider = nullptr;
  bool set = SetEntriesInAclW(1, &access, dacl, &wider) == ERROR_SUCCESS &&
             SetNamedSecurityInfoW(const_cast<LPWSTR>(wide.c_str()), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION, nullptr, nullptr, wider,
                                   nullptr) == ERROR_SUCCESS;
  LocalFree(wider);
  LocalFree(descriptor);
  return set;
}

TEST(TrustedKeys, WindowsRefusesAFolderEveryoneCanWrite) {
  kovtest::TempTree tree;
  tree.Write("keys/vendor.pem", kovtest::Fixture("vendor.pem"));
  kovtest::ScopedEnv env("KOVTrustedKeys", tree.Path("keys").c_str());
  const std::string signature = kovtest::Fixture("vendor.sig");
  const std::string manifest = kovtest::Fixture("payload.manifest");
  KOVFilePermissions access;
  ASSERT_EQ(KOVGetFilePermissions(tree.Path("keys").c_str(), &access), 0);
  ASSERT_EQ(access.others_write, "") << "a fresh folder is writable by others";
  EXPECT_EQ(KOVInsCheckSignature(manifest, &signature).answer, KOVInsTrust::kVerified);

  ASSERT_TRUE(LetEveryoneWrite(tree.Path("keys")));
  ASSERT_EQ(KOVGetFilePermissions(tree.Path("keys").c_str(), &access), 0);
  if (access.others_write.empty()) GTEST_SKIP() << "this file system keeps no DACL";
  EXPECT_EQ(access.others_write, "Everyone");
  const KOVInsTrust trust = KOVInsCheckSignature(manifest, &signature);
  EXPECT_EQ(trust.answer, KOVInsTrust::kUnknownKey);
  const std::string note =
      "trusted keys in " + tree.Path("keys") + " are writable by Everyone: not used";
  EXPECT_EQ(KOVInsTrustedKeyWarnings(), std::vector<std::string>{note});
  EXPECT_NE(trust.reason.find(note), std::string::npos) << trust.reason;
}

}  // namespace
