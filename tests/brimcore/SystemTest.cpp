/*
 * Checks the small system functions for files, paths and environment variables. The file functions
 * run on a real temporary tree; one test puts a recorder in as the current file system to see
 * which operations they turn into. The path and environment tests need no files and look at
 * limits: a buffer filled to its last byte, names that are refused, and how long a returned text
 * stays valid.
 */
#include "KOVSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "FaultFileSystem.h"
#include "ScopedFileSystem.h"
#include "TempTree.h"

namespace {

using kovtest::FaultFileSystem;
using kovtest::ScopedFileSystem;
using kovtest::TempTree;

TEST(SystemTest, FileFunctionsAnswerOnARealTree) {
  TempTree tree;
  tree.Write("file", "x");
  tree.MakeFolder("folder");
  struct Case {
    const char* path;
    int access0, access4;
    bool deleted;
    // -1 stands for any error, as the platforms do not agree on the code for deleting a folder as
    // a file.
    int delete_error;  // when not deleted; a folder gives some error
  } cases[] = {
      {"file", 0, 0, true, 0},
      {"missing", -1, -1, false, ENOENT},
      {"folder", 0, 0, false, -1},
  };
  for (const Case& c : cases) {
    std::string path = tree.Path(c.path);
    EXPECT_EQ(KOVFileAccess(path.c_str(), 0), c.access0) << c.path;
    EXPECT_EQ(KOVFileAccess(path.c_str(), 4), c.access4) << c.path;
    // Both access checks come first, since this call may take the file away.
    int result = KOVDeleteFile(path.c_str());
    if (c.deleted) {
      EXPECT_EQ(result, 0) << c.path;
    } else if (c.delete_error > 0) {
      EXPECT_EQ(result, c.delete_error) << c.path;
    } else {
      EXPECT_NE(result, 0) << c.path;
    }
    // A path is there afterwards only if it was there before and was not deleted: true for the
    // folder, false for the missing file.
    EXPECT_EQ(tree.Exists(c.path), !c.deleted && c.access0 == 0) << c.path;
  }
  EXPECT_EQ(KOVFileAccess(nullptr, 0), -1);
  EXPECT_EQ(KOVDeleteFile(nullptr), EINVAL);
}

TEST(SystemTest, RenameAndResetGoThroughTheCurrentFileSystem) {
  TempTree tree;
  tree.Write("a", "A");
  FaultFileSystem recorder;
  // From here on the functions reach the recorder, which logs the calls and still lets them act on
  // the real files, as the last two checks show.
  ScopedFileSystem scope(&recorder);
  std::string a = tree.Path("a"), b = tree.Path("b");

  EXPECT_EQ(KOVResetFileAttributes(a.c_str()), 0);
  EXPECT_EQ(KOVRenameFile(a.c_str(), b.c_str()), 0);
  EXPECT_EQ(KOVDeleteFile(b.c_str()), 0);
  EXPECT_EQ(KOVFileAccess(b.c_str(), 0), -1);
  // The access check is counted but not logged, so the log holds just the three changes, in the
  // order they were made.
  EXPECT_EQ(recorder.Log(),
            (std::vector<std::string>{"reset " + a, "rename " + a + " -> " + b, "remove " + b}));
  EXPECT_EQ(recorder.Count("access"), 1);
  EXPECT_FALSE(tree.Exists("a"));
  EXPECT_FALSE(tree.Exists("b"));
}

TEST(SystemTest, ResetAttributesLetsAReadOnlyFileBeDeleted) {
  TempTree tree;
  tree.Write("ro", "x");
  std::string path = tree.Path("ro");
  // Read-only, set outside the seam (the read-only attribute on Windows).
  namespace fs = std::filesystem;
  fs::permissions(fs::u8path(path),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Windows refuses to delete a read-only file, so there the deletion below depends on this call.
  EXPECT_EQ(KOVResetFileAttributes(path.c_str()), 0);
  EXPECT_EQ(KOVDeleteFile(path.c_str()), 0);
  EXPECT_FALSE(tree.Exists("ro"));
  // POSIX makes no call at all, so a missing file is no error there.
  int missing = KOVResetFileAttributes(tree.Path("missing").c_str());
  EXPECT_EQ(missing, KOVPathSeparator == '\\' ? ENOENT : 0);
}

TEST(SystemTest, ComposePathFitsOrLeavesTheBufferEmpty) {
  // With the separator, 250 + 1 + 8 = 259 characters, and the NUL makes 260. The last name gives
  // 250 + 1 + 13 = 264.
  const std::string folder(250, 'd');
  struct Case {
    const char* name;
    std::size_t total;  // characters of folder + separator + name
    int fits;
  } cases[] = {
      {"12345678", 259, 1},   // 259 characters and the NUL: exactly the buffer
      {"123456789", 260, 0},  // one more: refused, never cut
      {"1234567890123", 264, 0},
  };
  for (const Case& c : cases) {
    char buffer[KOV_MAX_PATH];
    // Filled with other characters first, so an empty result shows that the refusal wrote the NUL
    // itself.
    std::memset(buffer, 'x', sizeof buffer);
    int result =
        KOVComposePath(buffer, sizeof buffer, "%s%c%s", folder.c_str(), KOVPathSeparator, c.name);
    EXPECT_EQ(result, c.fits) << c.total;
    if (c.fits) {
      EXPECT_EQ(std::strlen(buffer), c.total) << c.total;
      EXPECT_EQ(std::string(buffer), folder + KOVPathSeparator + c.name) << c.total;
    } else {
      EXPECT_STREQ(buffer, "") << c.total;
    }
  }
  // A buffer of one byte holds just the NUL, so the empty text fits. With size 0 there is no room
  // even for that, and a null buffer is refused whatever its size.
  char one[1] = {'x'};
  EXPECT_EQ(KOVComposePath(one, sizeof one, "%s", ""), 1);
  EXPECT_EQ(KOVComposePath(one, 0, "%s", ""), 0);
  EXPECT_EQ(KOVComposePath(nullptr, 10, "%s", ""), 0);
}

TEST(SystemTest, EnvironmentSetGetAndUnset) {
  const char* name = "KOV_SYSTEMTEST_VARIABLE";
  // The variable starts out unset, whatever the environment of the test run holds.
  kovtest::ScopedEnv restore(name, nullptr);
  EXPECT_EQ(KOVGetEnv(name), nullptr);

  struct Case {
    // The second value has characters of two and three bytes in UTF-8 and must come back byte for
    // byte.
    const char* value;
  } cases[] = {{"plain"}, {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"}, {"a;b;c"}};
  for (const Case& c : cases) {
    ASSERT_EQ(KOVSetEnv(name, c.value), 0) << c.value;
    const char* got = KOVGetEnv(name);
    ASSERT_NE(got, nullptr) << c.value;
    EXPECT_STREQ(got, c.value) << c.value;
  }
  // The C runtime sees the same value.
  ASSERT_EQ(KOVSetEnv(name, "runtime"), 0);
  // Read past the library's own getter, so a value kept only inside the library would not pass.
  const char* runtime = std::getenv(name);
  ASSERT_NE(runtime, nullptr);
  EXPECT_STREQ(runtime, "runtime");

  // A text handed out stays valid while other variables are asked for.
  const char* kept = KOVGetEnv(name);
  // Setting and reading a second variable must not reuse the memory that the first text lies in.
  kovtest::ScopedEnv other("KOV_SYSTEMTEST_OTHER", "other");
  EXPECT_STREQ(KOVGetEnv("KOV_SYSTEMTEST_OTHER"), "other");
  EXPECT_STREQ(kept, "runtime");

  // A null value unsets the variable, and both ways of reading it must then find nothing.
  EXPECT_EQ(KOVSetEnv(name, nullptr), 0);
  EXPECT_EQ(KOVGetEnv(name), nullptr);
  EXPECT_EQ(std::getenv(name), nullptr);
  EXPECT_EQ(KOVSetEnv(name, nullptr), 0);  // unsetting twice is fine

  // An equals sign parts name and value in the environment, so a name cannot hold one.
  for (const char* bad : {"", "A=B"}) {
    EXPECT_EQ(KOVSetEnv(bad, "x"), EINVAL) << bad;
  }
  EXPECT_EQ(KOVSetEnv(nullptr, "x"), EINVAL);
  // Reading has no error code: a bad name looks the same as a variable that is not set.
  EXPECT_EQ(KOVGetEnv(nullptr), nullptr);
  EXPECT_EQ(KOVGetEnv(""), nullptr);
}

}  // namespace
