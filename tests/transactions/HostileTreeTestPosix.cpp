// Hostile trees (HostileTreeCases.h) made by the test itself: the links and
// FIFOs are made as each case asks, and each is checked to be there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "EndsWithin.h"
#include "HostileTreeCases.h"

namespace kovtest {
namespace {

// Keeps references to both trees, so they must outlive it. Every `at` is a path below the tree
// under test, and what stood there is unlinked first, because symlink and mkfifo fail with EEXIST
// on a taken name.
class PosixPlanter : public Planter {
 public:
  PosixPlanter(const TempTree& tree, const TempTree& victim) : tree_(tree), victim_(victim) {}

  void LinkOut(const std::string& at, const std::string& file) override {
    Link(victim_.Path(file), tree_.Path(at));
  }
  // The text goes into the link unresolved: a relative one is read from the link's own folder, not
  // from the tree's root.
  void LinkWithin(const std::string& at, const std::string& text) override {
    Link(text, tree_.Path(at));
  }
  void Fifo(const std::string& at) override {
    const std::string path = tree_.Path(at);
    ::unlink(path.c_str());
    ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)) << path;
  }

 private:
  static void Link(const std::string& target, const std::string& at) {
    ::unlink(at.c_str());
    // A failed ASSERT leaves only this function, so the test has to ask HasFatalFailure once the
    // case is set up.
    ASSERT_EQ(0, ::symlink(target.c_str(), at.c_str())) << at;
    struct stat st;
    // lstat looks at the link itself; stat would follow it and fail on a dangling one.
    ASSERT_EQ(0, ::lstat(at.c_str(), &st));
    ASSERT_TRUE(S_ISLNK(st.st_mode)) << at;  // no case passes without its link
  }

  const TempTree& tree_;
  const TempTree& victim_;
};

// Opens every FIFO below `folder` for writing and closes it: an open for
// reading that waits on one returns, so that a hung run ends with the test.
void ReleaseFifos(const std::string& folder) {
  namespace fs = std::filesystem;
  // With an error code the iterator's constructor does not throw: a folder that cannot be opened
  // gives an empty loop.
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
    if (entry.is_fifo(ignored)) {
      // O_WRONLY with O_NONBLOCK would fail with ENXIO on a FIFO without a reader.
      int fd = ::open(entry.path().c_str(), O_RDWR | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }
}

TEST(HostileTreeTest, TransactionsStayInTheTreeAndEnd) {
  for (const Case& c : kCases) {
    for (int op = 0; op < kOperations; ++op) {
      const Operation operation = static_cast<Operation>(op);
      const std::string label = std::string(c.what) + ", " + kOperationNames[op];
      TempTree tree;
      TempTree victim;
      victim.Write("keep.txt", "victim");
      InstallTreeBuilder builder(tree);
      builder.Standard();
      tree.Write(Main("NLS.txt"), "en\n");
      ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
      PosixPlanter plant(tree, victim);
      c.setUp(Where{tree, victim, plant});
      if (::testing::Test::HasFatalFailure()) return;
      // Taken after setUp, so that what a case itself puts in the victim does not count as a
      // change.
      const std::vector<std::string> victimBefore = victim.Snapshot();

      // Captured by value below, so the closure shares ownership of both objects.
      auto data = std::make_shared<KOVInsData>();
      auto text = std::make_shared<std::string>();
      const bool ended = EndsWithin(
          std::chrono::seconds(60), label,
          [&builder, data, text, operation] {
            builder.Init(*data);
            data->InitDataMsg();
            RunOperation(*data, operation);
            char* messages = nullptr;
            data->GetDataMsg(messages);
            if (messages) *text = messages;
            delete[] messages;
          },
          [&tree] { ReleaseFifos(tree.root()); });
      if (!ended) continue;
      EXPECT_EQ(victimBefore, victim.Snapshot()) << label;
      for (const std::string& file : c.keep)
        EXPECT_TRUE(tree.Exists(file)) << label << ": " << file;
      bool says = false;
      // Operations not listed in `says` still had to pass the checks above; only their messages go
      // unchecked.
      for (Operation o : c.says) says = says || o == operation;
      if (says) {
        EXPECT_NE(std::string::npos, text->find(c.reason)) << label << "\n" << *text;
      }
    }
  }
}

}  // namespace
}  // namespace kovtest
