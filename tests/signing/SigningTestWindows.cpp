// Signing is not available on Windows, and says so.
#include <gtest/gtest.h>

#include <cerrno>

#include "Fixtures.h"
#include "KOVInsSignature.h"

namespace {

TEST(Signing, WindowsRefusesWithAReason) {
  std::string text = "untouched", reason;
  EXPECT_EQ(KOVInsSignManifest("m", kovtest::Fixture("vendor.key.pem"), &text, &reason), ENOSYS);
  EXPECT_EQ(text, "untouched");
  EXPECT_NE(reason.find("Linux"), std::string::npos) << reason;
}

}  // namespace
