#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "KOVFileSystem.h"
#include "TempTree.h"

namespace {

// Only a regular file opens for reading: a FIFO would make the open wait for
// a writer forever, and a device is no file of a tree. Both are refused at
// once, also behind a symbolic link.
TEST(OpenReadPosixTest, OnlyRegularFilesOpenAndNothingWaits) {
  kovtest::TempTree tree;
  tree.Write("file", "12345");
  tree.MakeFolder("dir");
  ASSERT_EQ(::mkfifo(tree.Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(tree.Path("fifo").c_str(), tree.Path("fifo-link").c_str()), 0);
  ASSERT_EQ(::symlink(tree.Path("file").c_str(), tree.Path("file-link").c_str()), 0);
  struct Case {
    std::string path;
    int error;
  } cases[] = {{tree.Path("file"), 0},           {tree.Path("file-link"), 0},
               {tree.Path("dir"), EISDIR},       {tree.Path("fifo"), EINVAL},
               {tree.Path("fifo-link"), EINVAL}, {"/dev/null", EINVAL},
               {tree.Path("missing"), ENOENT}};
  for (const Case& c : cases) {
    std::unique_ptr<KOVReadFile> file;
    EXPECT_EQ(KOVFileSystem::Default()->OpenRead(c.path.c_str(), &file), c.error) << c.path;
    EXPECT_EQ(file != nullptr, c.error == 0) << c.path;
    if (!file) continue;
    char buffer[16];
    int error = 0;
    EXPECT_EQ(file->Read(buffer, sizeof buffer, &error), 5) << c.path;
  }
}

}  // namespace
