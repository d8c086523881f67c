// Signing is not available on Windows, and says so; the trusted keys are the
// machine's, under ProgramData.
#include <gtest/gtest.h>

#include <cerrno>

#include "Fixtures.h"
#include "KOVInsSignature.h"
#include "TempTree.h"

namespace {

TEST(Signing, WindowsRefusesWithAReason) {
  std::string text = "untouched", reason;
  EXPECT_EQ(KOVInsSignManifest("m", kovtest::Fixture("vendor.key.pem"), &text, &reason), ENOSYS);
  EXPECT_EQ(text, "untouched");
  EXPECT_NE(reason.find("Linux"), std::string::npos) << reason;
}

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

}  // namespace
