#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "FaultFileSystem.h"
#include "KOVInsPayload.h"
#include "ScopedFileSystem.h"
#include "TempTree.h"

namespace {

// A link in either tree could deliver, or back up, what lies outside it; a
// set-user-ID file would run as its owner wherever it is installed.
TEST(MakePayloadPosixTest, LinksAndSpecialFilesInEitherTreeAreRefused) {
  enum Kind { kLink, kFifo, kSetUser };
  struct Case {
    const char* side;
    Kind kind;
    const char* refused;
  } cases[] = {
      {"new", kLink, "NEW bin/link (a symbolic link)"},
      {"old", kLink, "OLD bin/link (a symbolic link)"},
      {"new", kFifo, "NEW bin/link (not a regular file)"},
      {"new", kSetUser, "NEW bin/link (a set-user-ID, set-group-ID or sticky bit)"},
  };
  for (const Case& c : cases) {
    kovtest::TempTree tree;
    tree.Write("old/win/bin/a", "1");
    tree.Write("new/win/bin/a", "2");
    tree.Write("secret", "outside");
    const std::string link = tree.Path(std::string(c.side) + "/win/bin/link");
    if (c.kind == kSetUser) {
      tree.Write(std::string(c.side) + "/win/bin/link", "runs as its owner");
      ASSERT_EQ(::chmod(link.c_str(), 04755), 0);
    } else {
      ASSERT_EQ(c.kind == kFifo ? ::mkfifo(link.c_str(), 0600)
                                : ::symlink(tree.Path("secret").c_str(), link.c_str()),
                0);
    }
    KOVInsPayloadSpec request;
    request.old_folder = tree.Path("old/win");
    request.new_folder = tree.Path("new/win");
    request.out_folder = tree.Path("out");
    request.level = 4;
    request.name = "SP4";
    request.products = {"P"};
    KOVInsPayloadReport report;
    EXPECT_EQ(KOVInsMakePayload(request, &report), EINVAL) << c.refused;
    ASSERT_EQ(report.refused.size(), 1u) << c.refused;
    EXPECT_EQ(report.refused[0], c.refused);
    EXPECT_FALSE(tree.Exists("out"));
  }
}

// A delivered file that became a link or a FIFO is a finding, never read: a
// FIFO would block the check, a link would hash what it points at.
TEST(MakePayloadPosixTest, ACheckOfThePayloadReadsNoLinkAndNoFifo) {
  for (const bool fifo : {false, true}) {
    kovtest::TempTree tree;
    tree.Write("old/win/bin/a", "1");
    tree.Write("new/win/bin/a", "2");
    KOVInsPayloadSpec request;
    request.old_folder = tree.Path("old/win");
    request.new_folder = tree.Path("new/win");
    request.out_folder = tree.Path("out");
    request.level = 4;
    request.name = "SP4";
    request.products = {"P"};
    KOVInsPayloadReport report;
    ASSERT_EQ(KOVInsMakePayload(request, &report), 0) << report.error;
    const std::string file = tree.Path("out/files/win/bin/a");
    // Both mkfifo and symlink fail on a name that exists, so the delivered file has to go first.
    ASSERT_EQ(::unlink(file.c_str()), 0);
    // The link leads to the very file that was delivered, with the same size and digest. A check
    // that followed it would find no difference; only the file type gives it away.
    ASSERT_EQ(fifo ? ::mkfifo(file.c_str(), 0600)
                   : ::symlink(tree.Path("new/win/bin/a").c_str(), file.c_str()),
              0);
    std::vector<std::string> findings;
    // Uses the payload description that the making run put into the report, so the manifest need
    // not be read back.
    EXPECT_EQ(KOVInsCheckPayloadFiles(tree.Path("out"), report.payload, &findings), 1);
    EXPECT_EQ(findings, std::vector<std::string>{"win/bin/a: not a regular file"});
  }
}

// Two paths of NEW that are one where names are compared without case
// (Windows) are refused before OUT is touched: nothing is copied, nothing
// is made.
TEST(MakePayloadPosixTest, PathsOfOneFoldingAreRefusedBeforeAnyWrite) {
  kovtest::TempTree tree;
  for (const char* side : {"old", "new"}) tree.Write(std::string(side) + "/win/bin/a", side);
  tree.Write("new/win/bin/Core.dll", std::string(100000, 'c'));
  tree.Write("new/win/BIN/core.dll", "other");
  KOVInsPayloadSpec request;
  request.old_folder = tree.Path("old/win");
  request.new_folder = tree.Path("new/win");
  request.out_folder = tree.Path("out");
  request.level = 4;
  request.name = "SP4";
  request.products = {"DesignCore"};
  kovtest::FaultFileSystem counter;
  KOVInsPayloadReport report;
  int result;
  {
    kovtest::ScopedFileSystem scoped(&counter);
    result = KOVInsMakePayload(request, &report);
  }
  EXPECT_EQ(result, EINVAL);
  EXPECT_NE(report.error.find("comes twice"), std::string::npos) << report.error;
  EXPECT_EQ(counter.changes(), 0) << report.error;
  EXPECT_FALSE(tree.Exists("out"));
}

}  // namespace
