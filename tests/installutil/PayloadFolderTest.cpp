/*
 * Makes a payload from two small trees on disk, loads its manifest back and checks the delivered
 * files against it, first untouched and then damaged. SetUp builds the trees and runs
 * KOVInsMakePayload; the tests then pass what KOVInsLoadPayload reads from out to
 * KOVInsCheckPayloadFiles, which returns the number of findings and lists them. The manifest
 * itself is damaged last, since the file check needs a payload that loaded.
 */
#include "KOVInsPayload.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FaultFileSystem.h"
#include "ScopedFileSystem.h"
#include "TempTree.h"

namespace {

using kovtest::TempTree;

void Remove(const std::string& path) { std::filesystem::remove(std::filesystem::u8path(path)); }

// A payload made from two small trees, then damaged one way per case.
class PayloadFolderTest : public ::testing::Test {
 protected:
  // The two control/PRESENT files differ, yet the payload lists three files: the changed bin/a.dll
  // and the new bin/b.dll and top.txt. The damage test also calls this by hand, so it must build
  // everything from nothing.
  void SetUp() override {
    tree_ = std::make_unique<TempTree>();
    tree_->Write("old/win/control/PRESENT", "old");
    tree_->Write("new/win/control/PRESENT", "new");
    tree_->Write("old/win/bin/a.dll", "a 3");
    tree_->Write("new/win/bin/a.dll", "a 4");
    tree_->Write("new/win/bin/b.dll", "b");
    tree_->Write("new/win/top.txt", "top");
    KOVInsPayloadSpec request;
    request.old_folder = tree_->Path("old/win");
    request.new_folder = tree_->Path("new/win");
    request.out_folder = tree_->Path("out");
    request.level = 4;
    request.name = "SP4";
    request.products = {"DesignCore"};
    KOVInsPayloadReport report;
    ASSERT_EQ(KOVInsMakePayload(request, &report), 0) << report.error;
  }
  std::unique_ptr<TempTree> tree_;
};

TEST_F(PayloadFolderTest, LoadsTheManifestAndFindsEveryFileAsListed) {
  KOVInsPayload payload;
  KOVInsPayloadError error;
  ASSERT_EQ(KOVInsLoadPayload(tree_->Path("out"), &payload, &error), 0) << error.reason;
  ASSERT_EQ(payload.packages.size(), 1u);
  EXPECT_EQ(payload.packages[0].files.size(), 3u);
  std::vector<std::string> findings;
  EXPECT_EQ(KOVInsCheckPayloadFiles(tree_->Path("out"), payload, &findings), 0);
  EXPECT_TRUE(findings.empty());
}

TEST_F(PayloadFolderTest, TellsEachDamagedFileAndAnUnreadableManifest) {
  struct Case {
    const char* what;
    std::function<void(TempTree&)> damage;
    std::vector<std::string> findings;
  } cases[] = {
      {"a changed byte",
       [](TempTree& t) { t.Write("out/files/win/bin/a.dll", "a 5"); },
       {"win/bin/a.dll: SHA-256 "}},
      {"a longer file",
       [](TempTree& t) { t.Write("out/files/win/bin/b.dll", "bb"); },
       {"win/bin/b.dll: size 2 or more, listed 1"}},
      {"a missing file",
       [](TempTree& t) { Remove(t.Path("out/files/win/top.txt")); },
       {"win/top.txt: missing"}},
      {"a folder in a file's place",
       [](TempTree& t) {
         // The file has to go first, as a folder cannot be made under a name that a file holds.
         Remove(t.Path("out/files/win/top.txt"));
         t.MakeFolder("out/files/win/top.txt");
       },
       {"win/top.txt: not a regular file"}},
      {"a missing folder",
       [](TempTree& t) {
         // std::filesystem::remove takes a folder only when it is empty, so both files go before
         // bin.
         Remove(t.Path("out/files/win/bin/a.dll"));
         Remove(t.Path("out/files/win/bin/b.dll"));
         Remove(t.Path("out/files/win/bin"));
       },
       {"win/bin/a.dll: missing", "win/bin/b.dll: missing"}},
  };
  for (const Case& c : cases) {
    // A new tree replaces the one gtest's own SetUp call or the last case left, so damage never
    // adds up.
    SetUp();
    c.damage(*tree_);
    KOVInsPayload payload;
    KOVInsPayloadError error;
    ASSERT_EQ(KOVInsLoadPayload(tree_->Path("out"), &payload, &error), 0) << c.what;
    std::vector<std::string> findings;
    EXPECT_EQ(KOVInsCheckPayloadFiles(tree_->Path("out"), payload, &findings),
              static_cast<int>(c.findings.size()))
        << c.what;
    ASSERT_EQ(findings.size(), c.findings.size()) << c.what;
    for (std::size_t i = 0; i < findings.size(); ++i) {
      // The finding must begin with the listed text; the rest, such as the digests after "SHA-256
      // ", is left open.
      EXPECT_EQ(findings[i].rfind(c.findings[i], 0), 0u) << c.what << ": " << findings[i];
    }
  }

  // The manifest: malformed, or not readable at all.
  tree_->Write("out/payload.manifest", "KOVINS-PAYLOAD 4\n");
  KOVInsPayload payload;
  KOVInsPayloadError error;
  EXPECT_EQ(KOVInsLoadPayload(tree_->Path("out"), &payload, &error), EINVAL);
  EXPECT_EQ(error.line, 1);
  EXPECT_NE(error.reason.find("payload.manifest: not a payload manifest"), std::string::npos)
      << error.reason;
  // Declared before scoped, so it is still alive when scoped is destroyed.
  kovtest::FaultFileSystem faults;
  faults.DenyRead(tree_->Path("out/payload.manifest"), EACCES);
  kovtest::ScopedFileSystem scoped(&faults);
  EXPECT_EQ(KOVInsLoadPayload(tree_->Path("out"), &payload, &error), EACCES);
  EXPECT_EQ(error.line, 0);
  EXPECT_NE(error.reason.find("cannot read "), std::string::npos) << error.reason;
}

}  // namespace
