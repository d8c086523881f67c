// Installs over hostile trees: a folder of a delivered file linked out of the
// tree, a link planted where the install makes a folder, a link, a dangling
// link or a FIFO at a target, a backup or a temporary name. Each is refused
// before the first change: nothing changes inside the tree nor in a victim
// folder beside it, the run ends, and the message names the path's reason.
// So is a link inside the tree that leads a delivery into the control folder
// or makes two delivered paths one file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "EndsWithin.h"
#include "InstallFixture.h"

namespace kovtest {
namespace {

void Link(const std::string& target, const std::string& at) {
  ::unlink(at.c_str());
  ASSERT_EQ(0, ::symlink(target.c_str(), at.c_str())) << at;
  struct stat st;
  ASSERT_EQ(0, ::lstat(at.c_str(), &st));
  ASSERT_TRUE(S_ISLNK(st.st_mode)) << at;  // no case passes without its link
}

// A delivered file of OLD in a folder two deep (bin/x64, res/fr).
std::string DeepDelivered(const Files& oldFiles, const Files& newFiles) {
  for (const auto& file : newFiles) {
    auto old = oldFiles.find(file.first);
    if (old != oldFiles.end() && old->second != file.second &&
        std::count(file.first.begin(), file.first.end(), '/') == 2) {
      return file.first;
    }
  }
  return "";
}

TEST_F(InstallTest, HostileTreesAreRefusedWithNothingChanged) {
  struct Where {
    TempTree& tree;
    TempTree& victim;
    const std::string deep;  // a delivered file of OLD two folders deep
  };
  struct Case {
    const char* what;
    std::function<void(const Where&)> setUp;
    const char* reason;
  } cases[] = {
      {"a delivered file's folder linked out of the tree",
       [](const Where& w) {
         std::filesystem::rename(w.tree.Path("P/win/bin"), w.victim.Path("bin"));
         Link(w.victim.Path("bin"), w.tree.Path("P/win/bin"));
       },
       "lies out of the installation through a link"},
      {"a deeper folder linked out of the tree",
       [](const Where& w) {
         const std::string folder = "P/win/" + w.deep.substr(0, w.deep.rfind('/'));
         std::filesystem::rename(w.tree.Path(folder), w.victim.Path("deep"));
         Link(w.victim.Path("deep"), w.tree.Path(folder));
       },
       "lies out of the installation through a link"},
      {"a link out of the tree where the install makes a folder",
       [](const Where& w) {
         w.victim.MakeFolder("add");
         Link(w.victim.Path("add"), w.tree.Path("P/win/add"));
       },
       "lies out of the installation through a link"},
      {"a dangling link at a target",
       [](const Where& w) { Link(w.victim.Path("missing"), w.tree.Path("P/win/bin/empty.dat")); },
       "it is a link"},
      {"a link at a target",
       [](const Where& w) { Link(w.victim.Path("keep.txt"), w.tree.Path("P/win/" + w.deep)); },
       "it is a link"},
      {"a FIFO at a target",
       [](const Where& w) {
         const std::string at = w.tree.Path("P/win/bin/empty.dat");
         ::unlink(at.c_str());
         ASSERT_EQ(0, ::mkfifo(at.c_str(), 0600));
       },
       "it is not a regular file"},
      {"a link at the temporary name",
       [](const Where& w) {
         Link(w.victim.Path("keep.txt"), w.tree.Path("P/win/" + w.deep + ".Temp"));
       },
       "it exists"},
      {"a dangling link at the backup name",
       [](const Where& w) {
         Link(w.victim.Path("backup"), w.tree.Path("P/win/" + w.deep + ".beforeSPK"));
       },
       "it exists"},
  };
  for (const Case& c : cases) {
    Clear();
    Make(Seed());
    const std::string deep = DeepDelivered(oldFiles, newFiles);
    ASSERT_NE("", deep) << "the generated tree has no delivered file two folders deep";
    TempTree victim;
    victim.Write("keep.txt", "victim");
    c.setUp(Where{tree, victim, deep});
    if (::testing::Test::HasFatalFailure()) return;
    const std::vector<std::string> treeBefore = tree.Snapshot();
    const std::vector<std::string> victimBefore = victim.Snapshot();
    int code = 0;
    const bool ended = EndsWithin(
        std::chrono::seconds(60), c.what, [this, &code] { code = Install(); },
        [this] {
          // An open for writing releases a reader waiting on the FIFO.
          const int fd = ::open(tree.Path("P/win/bin/empty.dat").c_str(), O_RDWR | O_NONBLOCK);
          if (fd >= 0) ::close(fd);
        });
    if (!ended) continue;
    EXPECT_EQ(-28, code) << c.what << ": " << messages;
    EXPECT_NE(std::string::npos, messages.find(c.reason)) << c.what << ": " << messages;
    EXPECT_EQ("", Diff(treeBefore, tree.Snapshot())) << c.what;
    EXPECT_EQ(victimBefore, victim.Snapshot()) << c.what;
    EXPECT_FALSE(tree.Exists("P/win/control/.kovtxn")) << c.what;
  }
}

// Links that stay inside the tree but lead a delivered path into the control
// folder, or make two delivered paths one file: refused before the first
// change, while two folders that are one with distinct names in them install.
TEST_F(InstallTest, LinksInsideTheTreeThatMisleadADeliveryAreRefused) {
  struct Case {
    const char* what;
    Files added;                                             // to NEW, and so delivered
    std::vector<std::pair<const char*, const char*>> links;  // P/win/<at> -> <target>
    int code;
    const char* reason;
  } cases[] = {
      {"a folder linked to the control folder, over a control file",
       {{"docs/Core.toc", "forged"}},
       {{"docs", "control"}},
       -41,
       "it is a control folder or lies in one"},
      {"a folder linked to the control folder, a folder made in it",
       {{"docs/sub/x.dat", "forged"}},
       {{"docs", "control"}},
       -41,
       "it is a control folder or lies in one"},
      {"a folder linked below the control folder",
       {{"docs/x.dat", "forged"}},
       {{"docs", "control/.kovhash"}},
       -41,
       "it is a control folder or lies in one"},
      {"two folders that are one, one name in both",
       {{"a/f.dat", "first"}, {"b/f.dat", "second"}},
       {{"a", "b"}},
       -41,
       "reached through a link"},
      {"two folders that are one, names of one folding",
       {{"a/F.dat", "first"}, {"b/f.dat", "second"}},
       {{"a", "b"}},
       -41,
       "reached through a link"},
      {"two folders that are one, a folder made in both",
       {{"a/new/f.dat", "first"}, {"b/new/f.dat", "second"}},
       {{"a", "b"}},
       -41,
       "reached through a link"},
      {"two folders that are one, distinct names",
       {{"a/f.dat", "first"}, {"b/g.dat", "second"}},
       {{"a", "b"}},
       1,  // installed, unsigned
       ""},
  };
  for (const Case& c : cases) {
    Clear();
    Make(Seed(), false, 60, c.added);
    if (::testing::Test::HasFatalFailure()) return;
    tree.MakeFolder("P/win/b");
    tree.MakeFolder("P/win/control/.kovhash");
    for (const auto& link : c.links)
      Link(link.second, tree.Path("P/win/" + std::string(link.first)));
    if (::testing::Test::HasFatalFailure()) return;
    const std::vector<std::string> before = tree.Snapshot();
    const int code = Install();
    EXPECT_EQ(c.code, code) << c.what << ": " << messages;
    if (c.code == 1) {
      EXPECT_EQ("first", tree.Read("P/win/b/f.dat")) << c.what;
      EXPECT_EQ("second", tree.Read("P/win/b/g.dat")) << c.what;
      continue;
    }
    EXPECT_NE(std::string::npos, messages.find(c.reason)) << c.what << ": " << messages;
    EXPECT_EQ("", Diff(before, tree.Snapshot())) << c.what;
    EXPECT_FALSE(tree.Exists("P/win/control/.kovtxn")) << c.what;
  }
}

}  // namespace
}  // namespace kovtest
