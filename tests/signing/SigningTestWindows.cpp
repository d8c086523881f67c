// Windows only: the trusted keys are the machine's, under ProgramData.
#include <gtest/gtest.h>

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

}  // namespace
