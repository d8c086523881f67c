// KOVInsCheckZEBDir: the SDK folder beside the product, and the limit of the
// caller's 260-character buffer; KOVInsFindZEBDir, the platform's limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KOVFileSystem.h"
#include "KOVInsUtil.h"
#include "KOVSystem.h"
#include "ScopedFileSystem.h"
#include "TempTree.h"

namespace {

const char kUntouched[] = "untouched";

// What KOVInsCheckZEBDir answers for `parent`, and the buffer's text after it.
struct Answer {
  int result;
  std::string buffer;
};

Answer Check(const std::string& parent) {
  char buffer[260];
  std::strcpy(buffer, kUntouched);
  std::string copy = parent;  // the call takes a char*
  const int result = KOVInsCheckZEBDir(&copy[0], buffer);
  return {result, buffer};
}

TEST(CheckZEBDir, OnlyAFolderNamedZEB2BesideTheProductCounts) {
  kovtest::TempTree tree;
  tree.MakeFolder("with/ZEB2");
  tree.Write("file/ZEB2", "not a folder");
  tree.MakeFolder("without");
  struct Case {
    const char* parent;
    int result;
  } cases[] = {{"with", 1}, {"file", 0}, {"without", 0}, {"missing", 0}};
  for (const Case& c : cases) {
    const Answer answer = Check(tree.Path(c.parent));
    EXPECT_EQ(answer.result, c.result) << c.parent;
    EXPECT_EQ(answer.buffer,
              c.result == 1 ? tree.Path(std::string(c.parent) + "/ZEB2") : kUntouched)
        << c.parent;
  }
}

// Every path is a folder, and the paths looked at are kept.
class EverythingIsAFolder : public KOVFileSystemWrapper {
 public:
  EverythingIsAFolder() : KOVFileSystemWrapper(KOVFileSystem::Current()) {}
  int Stat(const char* path, KOVFileInfo* info) override {
    looked.push_back(path);
    *info = KOVFileInfo();
    info->exists = true;
    info->is_directory = true;
    return 0;
  }
  std::vector<std::string> looked;
};

// A folder path of 259 characters fits the buffer with its NUL; one of 260 is
// no SDK, is never looked at, and leaves the buffer as it was.
TEST(CheckZEBDir, APathThatDoesNotFitTheBufferIsNoSDK) {
  const std::string tail = kovtest::Sep() + "ZEB2";
  struct Case {
    std::size_t length;  // of the SDK folder's path
    int result;
  } cases[] = {{259, 1}, {260, 0}, {1000, 0}};
  for (const Case& c : cases) {
    const std::string parent(c.length - tail.size(), 'p');
    EverythingIsAFolder fs;
    kovtest::ScopedFileSystem inPlace(&fs);
    const Answer answer = Check(parent);
    EXPECT_EQ(answer.result, c.result) << c.length;
    EXPECT_EQ(answer.buffer, c.result == 1 ? parent + tail : kUntouched) << c.length;
    EXPECT_EQ(fs.looked.size(), c.result == 1 ? 1u : 0u) << c.length;
  }
}

// KOVInsFindZEBDir holds what the platform takes: past the public buffer's
// 259 characters up to KOVPathLimit - 1; a longer one is never looked at.
TEST(CheckZEBDir, FindTakesPathsAsLongAsThePlatformAllows) {
  const std::string tail = kovtest::Sep() + "ZEB2";
  struct Case {
    std::size_t length;  // of the SDK folder's path
    int result;
  } cases[] = {{259, 1}, {260, 1}, {KOVPathLimit - 1, 1}, {KOVPathLimit, 0}};
  for (const Case& c : cases) {
    const std::string parent(c.length - tail.size(), 'p');
    EverythingIsAFolder fs;
    kovtest::ScopedFileSystem inPlace(&fs);
    std::string found = kUntouched;
    EXPECT_EQ(KOVInsFindZEBDir(parent.c_str(), &found), c.result) << c.length;
    EXPECT_EQ(found, c.result == 1 ? parent + tail : kUntouched) << c.length;
    EXPECT_EQ(fs.looked.size(), c.result == 1 ? 1u : 0u) << c.length;
  }
  std::string found = kUntouched;
  EXPECT_EQ(KOVInsFindZEBDir(nullptr, &found), 0);
  EXPECT_EQ(found, kUntouched);
}

TEST(CheckZEBDir, NullArgumentsAreNoSDK) {
  char buffer[260] = "untouched";
  char parent[] = "anywhere";
  EXPECT_EQ(KOVInsCheckZEBDir(nullptr, buffer), 0);
  EXPECT_STREQ(buffer, kUntouched);
  EXPECT_EQ(KOVInsCheckZEBDir(parent, nullptr), 0);
}

}  // namespace
