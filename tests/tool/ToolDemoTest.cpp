// kovinst demo DIR: the tree it writes, and the folders it refuses.
#include "ToolTest.h"

namespace kovtest {
namespace {

// Adds no set-up of its own; the tests run the demo command themselves.
class DemoTest : public ToolTest {};

TEST_F(DemoTest, WritesAnInstallationWithAPendingServicePackAndAnSdkOneBehind) {
  const ProcessResult result = Kovinst({"demo", tree_.Path("demo")});
  ExpectCleanRun(result, "demo");
  ASSERT_EQ(result.exit_status, 0);
  // The path must end its line, so a longer path that merely starts the same way does not pass.
  EXPECT_TRUE(Contains(result.out, "KOVInstallPath=" + DemoPath("Product/win") + "\n"))
      << result.out;
  // A line to paste into the shell, and one to try with the tool that ran.
  const std::string export_line =
      Sep() == "/" ? "\nexport KOVInstallPath=" : "\nset KOVInstallPath=";
  EXPECT_TRUE(Contains(result.out, export_line)) << result.out;
  EXPECT_TRUE(Contains(result.out, "\nTry: ")) << result.out;
  std::string tool = KOVINST_EXE;
  // Keeps what follows the last separator of either kind. If there is none, npos + 1 wraps to 0
  // and the whole name is used.
  EXPECT_TRUE(Contains(result.out, tool.substr(tool.find_last_of("/\\") + 1) + " --install-path "))
      << result.out;

  // Taken once after the run; the checks below look up paths and contents in this copy.
  const Files files = DemoFiles();
  const std::string win = "Product/win/", zeb = "Product/ZEB2/";
  struct Case {
    std::string path;
    std::string content;  // "" for any
  } cases[] = {
      {win + "control/PRESENT", ""},
      {win + "control/SPK.list", "DesignCore.SP3\nDrafting.SP3\n"},
      {win + "LevelSPK.txt", "3\n"},
      {win + "LevelSPK.txt.beforeSPK", "2\n"},
      {win + "LevelHFX.txt", "7\n"},
      {win + "NLS.txt", "French\nGerman\nJapanese\nLanguage-indexed fonts\n"},
      {win + "control/DesignCore.SP3", ""},
      {win + "control/HF2_7", ""},
      {win + "control/HF2_7.toc", ""},
      {win + "bin/DesignCore.dll.beforeSPK", ""},
      {win + "bin/DesignCoreExport.dll", ""},
      {win + "bin/Kernel.dll.beforeSPK", ""},
      {zeb + "control/PRESENT", ""},
      {zeb + "control/SPK.list", "DesignCoreSDK.SP2\n"},
      {zeb + "InstallZEB2_SPK.log.beforeSPK", ""},
      {zeb + "LevelSPK.txt", "2\n"},
  };
  for (const Case& c : cases) {
    // Stops the test when a file is absent, since at() below would throw for a missing key. An
    // empty expected content checks presence only.
    ASSERT_EQ(files.count(c.path), 1u) << c.path;
    if (!c.content.empty()) {
      EXPECT_EQ(files.at(c.path), c.content) << c.path;
    }
  }
  // Backups exist just for files that the pending service pack replaced. DesignCoreExport.dll is
  // in the table above without one, while DesignCore.dll and Kernel.dll have theirs.
  EXPECT_EQ(files.count(win + "bin/DesignCoreExport.dll.beforeSPK"), 0u)
      << "a file that the service pack added has no backup";
  // Every item of the GA and SP tables of contents has its .toc file.
  for (const char* toc : {"DesignCore", "Drafting", "DesignSuite", "DesignCore.SP2", "Drafting.SP2",
                          "DesignCore.SP3", "Drafting.SP3"}) {
    EXPECT_EQ(files.count(win + "control/" + toc + ".toc"), 1u) << toc;
  }
  // Control lists: a self entry, ".\" and backslashes, numeric words.
  EXPECT_EQ(files.at(win + "control/Drafting.SP3"),
            "3 3\n.\\win\\control\\Drafting.SP3\n.\\win\\bin\\Drafting.dll " +
                std::to_string(files.at(win + "bin/Drafting.dll").size()) +
                "\n.\\win\\templates\\A4.dwt " +
                std::to_string(files.at(win + "templates/A4.dwt").size()) + "\n");
  // The SDK's base folder is its own installation folder, so its entries start at .\control, where
  // those of the main installation start at .\win.
  EXPECT_TRUE(
      Contains(files.at(zeb + "control/DesignCoreSDK.SP2"), ".\\control\\DesignCoreSDK.SP2\n"));
  // Only the beginning is fixed: the magic line and then the GA table, which comes before those
  // installed later.
  EXPECT_EQ(files.at(win + "control/PRESENT").rfind("KOVINS-PRESENT 1\ntoc GA R2026\n", 0), 0u);
}

TEST_F(DemoTest, RefusesAFolderThatIsNotEmptyOrNotAFolderAndTakesAnEmptyOne) {
  // Sets up three kinds of existing target; the fourth case, new/deeper, is missing together with
  // its parent, so the tool has to create both levels.
  tree_.Write("full/keep.txt", "mine");
  tree_.Write("file", "a file");
  tree_.MakeFolder("empty");
  struct Case {
    const char* folder;
    int exit_status;
    const char* says;
  } cases[] = {
      {"full", 1, "is not empty"},
      {"file", 1, "is not a folder"},
      {"empty", 0, "KOVInstallPath="},
      {"new/deeper", 0, "KOVInstallPath="},
  };
  for (const Case& c : cases) {
    const ProcessResult result = Kovinst({"demo", tree_.Path(c.folder)});
    ExpectCleanRun(result, c.folder);
    EXPECT_EQ(result.exit_status, c.exit_status) << c.folder;
    // Searches both streams together, because refusals go to standard error and the success text
    // to standard output.
    EXPECT_TRUE(Contains(result.out + result.err, c.says))
        << c.folder << ": " << result.out << result.err;
    if (c.exit_status != 0) {
      EXPECT_TRUE(Contains(result.err, tree_.Path(c.folder))) << "names the folder: " << result.err;
    }
  }
  // A refusal must leave what was there untouched and write nothing of the demo beside it.
  EXPECT_EQ(tree_.Read("full/keep.txt"), "mine");
  EXPECT_FALSE(tree_.Exists("full/Product"));
  EXPECT_EQ(tree_.Read("file"), "a file");
  // Shows that the accepted empty folder really received the tree, beyond the success message.
  EXPECT_TRUE(tree_.Exists("empty/Product/win/control/PRESENT"));
}

}  // namespace
}  // namespace kovtest
