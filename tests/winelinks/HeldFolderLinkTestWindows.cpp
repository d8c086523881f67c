// A held folder's entries that are links made by the host (make-links.sh),
// which Wine follows even where a link itself is asked for: a step on such
// an entry would act on what it leads to, so each is refused, and the folder
// a folder link leads to out of the tree is never held.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "KOVFileSystem.h"
#include "TempTree.h"

namespace kovtest {
namespace {

TEST(HeldFolderLinkTest, AStepOnALinkOutOfTheFolderIsRefusedAndWhatItLeadsToStays) {
  const std::string links = KOV_WINE_LINKS;
  TempTree tree(links + "\\tree-4");
  TempTree victim(links + "\\victim-4");
  victim.Write("level.txt", "7");  // LevelHFX.txt leads here
  ASSERT_EQ("7", tree.Read("Tree/win/LevelHFX.txt"));
  const std::vector<std::string> before = victim.Snapshot();

  std::unique_ptr<KOVBeneathFolder> folder;
  ASSERT_EQ(
      0, KOVOpenFolderBeneath(KOVFileSystem::Default(), tree.root().c_str(), "Tree\\win", &folder));
  KOVEntryType type = KOVEntryType::kFile;
  EXPECT_EQ(0, folder->Type("LevelHFX.txt", &type));
  EXPECT_EQ(KOVEntryType::kOther, type);
  struct Case {
    const char* what;
    int (*step)(KOVBeneathFolder*);
  } cases[] = {
      {"rename", [](KOVBeneathFolder* f) { return f->Rename("LevelHFX.txt", "moved.txt"); }},
      {"remove", [](KOVBeneathFolder* f) { return f->Remove("LevelHFX.txt"); }},
      {"reset", [](KOVBeneathFolder* f) { return f->ResetAttributes("LevelHFX.txt"); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KOVErrNotRegularFile, c.step(folder.get())) << c.what;
    EXPECT_EQ(before, victim.Snapshot()) << c.what;
    EXPECT_EQ("7", tree.Read("Tree/win/LevelHFX.txt")) << c.what;
    EXPECT_FALSE(tree.Exists("Tree/win/moved.txt")) << c.what;
  }

  std::unique_ptr<KOVBeneathFolder> out;
  EXPECT_EQ(EXDEV, KOVOpenFolderBeneath(KOVFileSystem::Default(), tree.root().c_str(),
                                        "Tree\\win\\code\\bin", &out));
}

}  // namespace
}  // namespace kovtest
