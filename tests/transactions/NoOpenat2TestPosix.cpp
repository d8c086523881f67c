// Where a test preset makes the kernel's openat2 unavailable
// (KOV_NO_OPENAT2 names the error it answers), it is so: the pass tests the
// walk that opens folders beneath the base folder without it, not the
// kernel's own resolution.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace kovtest {
namespace {

TEST(NoOpenat2Test, TheKernelsCallIsUnavailableWhereThePresetSaysSo) {
  const char* expected = std::getenv("KOV_NO_OPENAT2");
  if (!expected) GTEST_SKIP() << "openat2 as the kernel has it";
  struct open_how how = {};
  how.flags = O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH;
  errno = 0;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
  if (fd >= 0) ::close(static_cast<int>(fd));
  EXPECT_EQ(-1, fd);
  EXPECT_EQ(std::string(expected) == "EPERM" ? EPERM : ENOSYS, errno) << expected;
}

}  // namespace
}  // namespace kovtest
