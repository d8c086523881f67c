// Folders opened beneath a base folder, with the kernel's openat2
// (RESOLVE_BENEATH) and, where it is unavailable (the test presets
// no-openat2-enosys and no-openat2-eperm), with the walk a component at a
// time: both answer alike. A link that stays beneath the base is followed;
// an absolute link, a link or ".." that leads above the base is refused;
// a loop of links ends.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "KOVFileSystem.h"
#include "TempTree.h"

namespace {

TEST(OpenBeneathPosixTest, ALinkIsFollowedOnlyWhileItStaysBeneathTheBase) {
  kovtest::TempTree tree;
  tree.MakeFolder("outside");
  tree.MakeFolder("base/a/b");
  tree.MakeFolder("base/c");
  const auto link = [&tree](const std::string& target, const std::string& at) {
    ASSERT_EQ(0, ::symlink(target.c_str(), tree.Path(at).c_str())) << at;
  };
  link("b", "base/a/tob");                       // beside
  link("../c", "base/a/toc");                    // up and down again
  link("tob", "base/a/totob");                   // a link to a link
  link("../../outside", "base/a/out");           // above the base
  link(tree.Path("base/c"), "base/a/absolute");  // absolute, though beneath
  link("loop2", "base/a/loop1");
  link("loop1", "base/a/loop2");
  link("gone", "base/a/dangling");
  tree.Write("base/a/file", "");
  link("file", "base/a/tofile");
  struct Case {
    const char* relative;
    int error;
    const char* is;  // the folder opened, below the tree's root
  } cases[] = {
      {"a/b", 0, "base/a/b"},
      {"a/tob", 0, "base/a/b"},
      {"a/toc", 0, "base/c"},
      {"a/totob", 0, "base/a/b"},
      {"a/tob/../../c", 0, "base/c"},
      {"a/./b", 0, "base/a/b"},
      {"a/..", 0, "base"},
      {"..", EXDEV, nullptr},
      {"a/../../outside", EXDEV, nullptr},
      {"a/out", EXDEV, nullptr},
      {"a/absolute", EXDEV, nullptr},
      {"a/loop1", ELOOP, nullptr},
      {"a/dangling", ENOENT, nullptr},
      {"a/none", ENOENT, nullptr},
      {"a/file", ENOTDIR, nullptr},
      {"a/tofile", ENOTDIR, nullptr},
  };
  for (const Case& c : cases) {
    std::unique_ptr<KOVBeneathFolder> folder;
    const int error = KOVOpenFolderBeneath(KOVFileSystem::Default(), tree.Path("base").c_str(),
                                           c.relative, &folder);
    EXPECT_EQ(c.error, error) << c.relative;
    if (error != 0 || !c.is) continue;
    ASSERT_TRUE(folder) << c.relative;
    std::uint64_t device = 0, file = 0;
    ASSERT_EQ(0, folder->Identity(&device, &file)) << c.relative;
    struct stat st;
    ASSERT_EQ(0, ::stat(tree.Path(c.is).c_str(), &st)) << c.is;
    EXPECT_EQ(static_cast<std::uint64_t>(st.st_ino), file) << c.relative << " is not " << c.is;
  }
}

}  // namespace
