// The integrity check against a real folder tree.
#include <gtest/gtest.h>

#include <exception>
#include <sstream>
#include <string>

#include "KOVSystem.h"
#include "TempTree.h"
#include "TocTestSupport.h"

namespace {

using kovtest::SampleToc;
using kovtest::Sep;
using kovtest::TempTree;
using kovtest::TextToc;

// The sample installation in `tree`'s folder "win": every .toc file that the
// check asks for, less those named in `missing`.
void LayOut(const TempTree& tree, std::initializer_list<const char*> missing = {}) {
  // The hot fix has a single .toc file under its own name, HF3_7. Its item HF3_7.DesignCore gets
  // none, and the check still passes.
  for (const char* name :
       {"DesignCore", "Drafting", "DesignSuite", "DesignCore.SP2", "Drafting.SP2", "DesignCore.SP3",
        "Drafting.SP3", "Rendering", "Rendering.SP3", "HF3_7"}) {
    bool skip = false;
    for (const char* gone : missing) skip = skip || std::string(gone) == name;
    if (!skip) tree.Write(std::string("win/control/") + name + ".toc", "");
  }
}

struct Check {
  // 1 when all is well, 0 when something is missing, 2 when a product lies below the current
  // service-pack level.
  int result;
  std::string lines;
};

Check CheckTree(const KOVINSToc& toc, const std::string& folder) {
  std::ostringstream out;
  const int result = toc.CheckIntegrity(out, folder.c_str(), 0, 0);
  return Check{result, out.str()};
}

TEST(TocIntegrity, AllWellAnswersOneAndWritesNothing) {
  TempTree tree;
  LayOut(tree);
  TextToc toc(SampleToc());
  const Check check = CheckTree(toc, tree.Path("win"));
  EXPECT_EQ(check.result, 1);
  EXPECT_EQ(check.lines, "");
  std::ostringstream out;
  EXPECT_EQ(toc.CheckIntegrity(out, tree.Path("win").c_str(), 7, 0), 1)
      << "other modes check the same";
}

TEST(TocIntegrity, MissingFolderControlOrTocFileAnswersZero) {
  TempTree tree;
  LayOut(tree, {"Drafting.SP3", "HF3_7"});
  tree.Write("file/control", "a file in the control folder's place");
  TextToc toc(SampleToc());
  const std::string control = tree.Path("win/control") + Sep();
  // A missing installation or control folder ends the check with one line, without a further line
  // for each .toc file. When only .toc files are missing, both are listed, in table order.
  const struct {
    const char* title;
    std::string folder;
    std::string lines;
  } cases[] = {
      {"no folder", tree.Path("gone"), "Missing installation folder " + tree.Path("gone") + "\n"},
      {"no control folder", tree.root(), "Missing control folder " + tree.Path("control") + "\n"},
      {"a file as control folder", tree.Path("file"),
       "Missing control folder " + tree.Path("file/control") + "\n"},
      {"two .toc files missing", tree.Path("win"),
       "Missing file " + control + "Drafting.SP3.toc\nMissing file " + control + "HF3_7.toc\n"},
  };
  for (const auto& c : cases) {
    const Check check = CheckTree(toc, c.folder);
    EXPECT_EQ(check.result, 0) << c.title;
    EXPECT_EQ(check.lines, c.lines) << c.title;
  }
  std::ostringstream out;
  EXPECT_EQ(toc.CheckIntegrity(out, nullptr, 0, 0), 0);
}

TEST(TocIntegrity, RemovedItemsNeedNoTocFile) {
  TempTree tree;
  LayOut(tree, {"HF3_7"});
  TextToc toc(SampleToc());
  // Shows first that the missing file counts, so the 1 further down can only come from the
  // removal.
  EXPECT_EQ(CheckTree(toc, tree.Path("win")).result, 0);
  toc.Remove("HF3_7", 0);
  EXPECT_EQ(CheckTree(toc, tree.Path("win")).result, 1);
}

TEST(TocIntegrity, ProductBelowTheCurrentLevelAnswersTwo) {
  TempTree tree;
  // With all the .toc files in place nothing answers 0, which leaves the levels to decide.
  LayOut(tree);
  TextToc toc(SampleToc());
  toc.Remove("Drafting.SP3", 0);  // Drafting stays at SP2
  // SP3 keeps Rendering's records and SP2 keeps Drafting.SP2, so both tables stay and the current
  // level is still 3. Rendering itself is at 3 and gets no line.
  toc.Remove("DesignCore.SP3", 0);
  toc.Remove("DesignCore.SP2", 0);  // DesignCore stays at GA
  const Check check = CheckTree(toc, tree.Path("win"));
  EXPECT_EQ(check.result, 2);
  EXPECT_EQ(check.lines,
            "Product DesignCore is at service-pack level 0, not at the current level 3\n"
            "Product Drafting is at service-pack level 2, not at the current level 3\n");
}

TEST(TocIntegrity, PackagesOfOtherTablesOrUnknownProductsCountNothing) {
  TempTree tree;
  for (const char* name : {"A", "B", "P.SP1", "Q.SP2", "HF1"}) {
    tree.Write(std::string("win/control/") + name + ".toc", "");
  }
  // The last field of a package record names its product, so P.SP1 puts A at level 1. B has no
  // package; its own record in SP 2 puts it at 2.
  const Check atLevel =
      CheckTree(TextToc("KOVINS-PRESENT 1\ntoc GA R1\nitem product A\ntoc SP 1 SP1\n"
                        "item package P.SP1 A\ntoc SP 2 SP2\nitem package Q.SP2 Nobody\n"
                        "item product B\n"),
                tree.Path("win"));
  EXPECT_EQ(atLevel.result, 2);  // A at 1, B at 2: the package of Nobody is passed over
  EXPECT_EQ(atLevel.lines, "Product A is at service-pack level 1, not at the current level 2\n");
  // A is at 1, the highest service pack here. The hot fix raises no level, though its package
  // names A too.
  const Check hotFix =
      CheckTree(TextToc("KOVINS-PRESENT 1\ntoc GA R1\nitem product A\ntoc SP 1 SP1\n"
                        "item package P.SP1 A\ntoc HF 1 HF1\nitem package HF1.A A\n"),
                tree.Path("win"));
  EXPECT_EQ(hotFix.result, 1) << hotFix.lines;  // the hot fix's own items need no .toc file
}

TEST(TocIntegrity, TocPathThatDoesNotFitCountsAsMissing) {
  TempTree tree;
  // A folder whose control path fits the platform's limit but whose .toc
  // paths do not.
  const std::string folder = kovtest::FolderOfLength(tree, KOVPathLimit - 40);
  const std::string control = tree.Path(folder + "/control");
  // control + separator + name + ".toc" is one past the longest path
  const std::string name(KOVPathLimit - 1 - control.size(), 'n');
  try {
    tree.Write(folder + "/control/" + name.substr(0, 4) + ".toc", "");
  } catch (const std::exception& e) {
    GTEST_SKIP() << "the temporary folder holds no path this long: " << e.what();
  }
  TextToc toc("KOVINS-PRESENT 1\ntoc GA R1\nitem product " + name + "\n");
  const Check check = CheckTree(toc, tree.Path(folder));
  EXPECT_EQ(check.result, 0);
  EXPECT_EQ(check.lines,
            "Missing file " + name + ".toc: its path in " + control + " is too long\n");
}

}  // namespace
