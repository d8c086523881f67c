// The answers of a loaded table: levels, filters, lists, and Remove.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "TocTestSupport.h"

namespace {

using kovtest::SampleToc;
using kovtest::TakeInfoMsg;
using kovtest::TextToc;
using kovtest::Written;

// Copies the names into a vector, so that lists compare in order and print whole on a failure.
std::vector<std::string> Names(const KOVINSStockNameInst& list) {
  std::vector<std::string> names;
  for (unsigned i = 0; i < list.GetNbName(); ++i) names.push_back(list.GetName(i));
  return names;
}

// The sample's text without the records named one of `gone`.
std::string SampleWithout(std::initializer_list<const char*> gone) {
  std::istringstream in(SampleToc());
  std::string result;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    // Fields that a line lacks stay empty, so the GA record, which ends after its level, has no
    // fourth field and is kept.
    std::string record, kind, third, fourth;
    fields >> record >> kind >> third >> fourth;
    // An item's name is the third field, as in "item product Rendering"; a table's is the fourth,
    // as in "toc SP 3 SP3".
    const std::string& name = record == "item" ? third : fourth;
    bool keep = true;
    // Only whole names match: "SP3" takes out the table's record but leaves "DesignCore.SP3", so
    // callers name each item as well.
    for (const char* g : gone) keep = keep && name != g;
    if (keep) result += line + "\n";
  }
  return result;
}

// The sample has four tables: the GA, SP 2, SP 3 and hot fix 7. GetSPKLevel(1) gives the highest
// service-pack level and GetSPKLevel(0) the next one below it.
TEST(TocAnswers, LevelsAndHotFixOfTheSample) {
  TextToc toc(SampleToc());
  EXPECT_EQ(toc.GetNbToc(), 4);
  EXPECT_STREQ(toc.GetGALevel(), "R2026");
  EXPECT_EQ(toc.GetSPKLevel(1), 3);
  EXPECT_EQ(toc.GetSPKLevel(0), 2);
  EXPECT_EQ(toc.GetHFXLevel(), 7);
  EXPECT_STREQ(toc.GetHFXName(), "HF3_7");
}

TEST(TocAnswers, LevelsFollowTheTablesPresentAcrossRemoveAndReload) {
  // The messages are shared by all tables, so one left by an earlier test would show up in
  // TakeInfoMsg below.
  KOVINSToc::sResetInfoMsg();
  TextToc toc(SampleToc());
  EXPECT_EQ(toc.Remove("SP3", 0), 1);
  EXPECT_EQ(TakeInfoMsg(), "");
  EXPECT_EQ(toc.GetSPKLevel(1), 2);
  // With SP2 alone there is no level below the current one, hence 0.
  EXPECT_EQ(toc.GetSPKLevel(0), 0);
  EXPECT_EQ(toc.GetNbToc(), 3);
  TextToc reloaded(Written(toc));
  EXPECT_EQ(reloaded.GetSPKLevel(1), 2);
  EXPECT_EQ(reloaded.GetSPKLevel(0), 0);
  EXPECT_EQ(reloaded.GetNbToc(), 3);
  // Rendering came as a product with SP3 and goes with it, as do the three packages named below.
  EXPECT_EQ(reloaded.IsInstalled("Rendering", 0), 0);
  EXPECT_EQ(Written(reloaded),
            SampleWithout({"SP3", "DesignCore.SP3", "Drafting.SP3", "Rendering", "Rendering.SP3"}));

  // Levels count by number and not by their order in the text: 9, 2, 5 gives 9 as the current and
  // 5 as the last one. A hot fix is no service pack and leaves both at 0.
  const struct {
    const char* text;
    int current, last;
  } cases[] = {
      {"KOVINS-PRESENT 1\ntoc GA R1\n", 0, 0},
      {"KOVINS-PRESENT 1\ntoc GA R1\ntoc SP 4 SP4\n", 4, 0},
      {"KOVINS-PRESENT 1\ntoc GA R1\ntoc SP 9 SP9\ntoc SP 2 SP2\ntoc SP 5 SP5\n", 9, 5},
      {"KOVINS-PRESENT 1\ntoc GA R1\ntoc HF 3 HF3\nitem package P\n", 0, 0},
  };
  for (const auto& c : cases) {
    TextToc levels(c.text);
    EXPECT_EQ(levels.GetSPKLevel(1), c.current) << c.text;
    EXPECT_EQ(levels.GetSPKLevel(0), c.last) << c.text;
  }
}

TEST(TocAnswers, FiltersCoverTheirTables) {
  TextToc toc(SampleToc());
  const struct {
    const char* name;
    // Filter 0 covers all tables, 1 the service packs and hot fixes, 4 the GA and the service
    // packs; other stands for 2 and -1, which cover none. So an SP item is found under both 1 and
    // 4, a GA item under 4 but not 1, and a hot-fix item under 1 but not 4.
    int all, delivered, released, other;
  } cases[] = {
      {"DesignCore", 1, 0, 1, 0},        // GA
      {"DesignCore.SP2", 1, 1, 1, 0},    // SP
      {"Rendering", 1, 1, 1, 0},         // a product that came with an SP
      {"HF3_7.DesignCore", 1, 1, 0, 0},  // HF
      {"SP2", 0, 0, 0, 0},               // a table of contents is no item
      {"HF3_7", 0, 0, 0, 0},
      {"R2026", 0, 0, 0, 0},  // the GA level is no name
      {"Nothing", 0, 0, 0, 0},
      {"designcore", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toc.IsInstalled(c.name, 0), c.all) << c.name;
    EXPECT_EQ(toc.IsInstalled(c.name, 1), c.delivered) << c.name;
    EXPECT_EQ(toc.IsInstalled(c.name, 4), c.released) << c.name;
    EXPECT_EQ(toc.IsInstalled(c.name, 2), c.other) << c.name;
    // All bits of -1 are set and still it covers nothing, so a filter counts as a whole value and
    // not bit by bit.
    EXPECT_EQ(toc.IsInstalled(c.name, -1), c.other) << c.name;
  }
  EXPECT_EQ(toc.IsInstalled(nullptr, 0), 0);
}

TEST(TocAnswers, PackageListsInTableOrderAppended) {
  TextToc toc(SampleToc());
  using V = std::vector<std::string>;
  // Kinds are whole values as well: product and config joined by | find nothing, although the
  // sample has both.
  const struct {
    int kind, type;
    V names;
  } cases[] = {
      {KOVINSPkgProduct, 0, V{"DesignCore", "Drafting", "Rendering"}},
      {KOVINSPkgProduct, 4, V{"DesignCore", "Drafting", "Rendering"}},
      {KOVINSPkgProduct, 1, V{"Rendering"}},
      {KOVINSPkgConfig, 0, V{"DesignSuite"}},
      {KOVINSPkgConfig, 1, V{}},
      {KOVINSPkgComponent, 0, V{}},
      {KOVINSPkgPackage, 1,
       V{"DesignCore.SP2", "Drafting.SP2", "DesignCore.SP3", "Drafting.SP3", "Rendering.SP3",
         "HF3_7.DesignCore"}},
      {KOVINSPkgPackage, 4,
       V{"DesignCore.SP2", "Drafting.SP2", "DesignCore.SP3", "Drafting.SP3", "Rendering.SP3"}},
      {KOVINSPkgProduct, 2, V{}},
      {KOVINSPkgProduct | KOVINSPkgConfig, 0, V{}},
  };
  for (const auto& c : cases) {
    // The list starts with one name to show that the call appends. The result is what was added
    // and not the list's length: three products give 3 while the list holds four names.
    KOVINSStockNameInst list;
    list.AddName("Earlier");
    EXPECT_EQ(toc.GetPackageInst(c.kind, c.type, &list, 1), static_cast<int>(c.names.size()))
        << c.kind << "/" << c.type;
    V expected{"Earlier"};
    expected.insert(expected.end(), c.names.begin(), c.names.end());
    EXPECT_EQ(Names(list), expected) << c.kind << "/" << c.type;
  }
  // Without a list the answer is 0, although the sample has three products.
  EXPECT_EQ(toc.GetPackageInst(KOVINSPkgProduct, 0, nullptr, 1), 0);
}

TEST(TocAnswers, RemoveTakesWhatTheFilterCovers) {
  // Removing a table takes its items along, and a service pack or hot fix goes with its last item.
  // A name outside the filter is refused with a message, while an unknown name, a null name or the
  // GA level gives 0 without one.
  const struct {
    const char* title;
    const char* name;
    int type;
    int result;
    const char* message;  // a part of the message, or "" for none
    // Holds the whole text expected afterwards, so a change to any other record fails the case.
    std::string written;
  } cases[] = {
      {"SP item", "Drafting.SP2", 0, 1, "", SampleWithout({"Drafting.SP2"})},
      {"SP item, delivered", "Drafting.SP2", 1, 1, "", SampleWithout({"Drafting.SP2"})},
      {"SP item, released", "Drafting.SP2", 4, 1, "", SampleWithout({"Drafting.SP2"})},
      {"GA item", "DesignSuite", 0, 1, "", SampleWithout({"DesignSuite"})},
      {"whole SP", "SP2", 1, 1, "", SampleWithout({"SP2", "DesignCore.SP2", "Drafting.SP2"})},
      {"whole SP, released", "SP2", 4, 1, "",
       SampleWithout({"SP2", "DesignCore.SP2", "Drafting.SP2"})},
      {"whole HF", "HF3_7", 0, 1, "", SampleWithout({"HF3_7", "HF3_7.DesignCore"})},
      {"last item of the HF", "HF3_7.DesignCore", 1, 1, "",
       SampleWithout({"HF3_7", "HF3_7.DesignCore"})},
      {"GA item, delivered only", "DesignCore", 1, 0, "cannot remove the item DesignCore of the GA",
       SampleToc()},
      {"HF, released only", "HF3_7", 4, 0, "cannot remove the HF table of contents HF3_7",
       SampleToc()},
      {"HF item, released only", "HF3_7.DesignCore", 4, 0, "item type 4", SampleToc()},
      {"other item type", "SP2", 2, 0, "item type 2", SampleToc()},
      {"GA level", "R2026", 0, 0, "", SampleToc()},
      {"unknown name", "Nothing", 0, 0, "", SampleToc()},
      {"null name", nullptr, 0, 0, "", SampleToc()},
  };
  for (const auto& c : cases) {
    TextToc toc(SampleToc());
    KOVINSToc::sResetInfoMsg();
    EXPECT_EQ(toc.Remove(c.name, c.type), c.result) << c.title;
    const std::string message = TakeInfoMsg();
    if (*c.message) {
      EXPECT_EQ(message.compare(0, 9, "PRESENT: "), 0) << c.title << ": " << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << c.title << ": " << message;
    } else {
      EXPECT_EQ(message, "") << c.title;
    }
    EXPECT_EQ(Written(toc), c.written) << c.title;
    // A repeated removal is harmless: nothing changes, no message.
    EXPECT_EQ(toc.Remove(c.name, c.type), 0) << c.title;
    const std::string again = TakeInfoMsg();
    // Only a successful removal must be silent the second time; a refused one may repeat its
    // message.
    if (c.result == 1) {
      EXPECT_EQ(again, "") << c.title;
    }
    EXPECT_EQ(Written(toc), c.written) << c.title;
  }
}

TEST(TocAnswers, RemovedTablesAndItemsLeaveTheAnswers) {
  TextToc toc(SampleToc());
  toc.Remove("HF3_7", 1);
  EXPECT_EQ(toc.GetHFXLevel(), 0);
  EXPECT_EQ(toc.GetHFXName(), nullptr);
  EXPECT_EQ(toc.IsInstalled("HF3_7.DesignCore", 0), 0);
  EXPECT_EQ(toc.GetNbToc(), 3);
  toc.Remove("DesignCore.SP2", 0);
  toc.Remove("Drafting.SP2", 0);  // the last item of SP2 takes SP2
  // The GA and SP3 are left, so there is no service pack below level 3.
  EXPECT_EQ(toc.GetNbToc(), 2);
  EXPECT_EQ(toc.GetSPKLevel(1), 3);
  EXPECT_EQ(toc.GetSPKLevel(0), 0);
  KOVINSStockNameInst list;
  toc.GetPackageInst(KOVINSPkgPackage, 0, &list, 1);
  EXPECT_EQ(Names(list),
            (std::vector<std::string>{"DesignCore.SP3", "Drafting.SP3", "Rendering.SP3"}));
}

TEST(TocAnswers, GaTableStaysWhenItsLastItemGoes) {
  TextToc toc(SampleToc());
  for (const char* name : {"DesignCore", "Drafting", "DesignSuite"})
    EXPECT_EQ(toc.Remove(name, 0), 1);
  // Unlike a service pack or hot fix, the GA table remains without items and still carries its
  // level.
  EXPECT_EQ(toc.GetNbToc(), 4);
  EXPECT_STREQ(toc.GetGALevel(), "R2026");
  EXPECT_EQ(Written(toc), SampleWithout({"DesignCore", "Drafting", "DesignSuite"}));
  // The text of a GA table without items must load again too.
  TextToc reloaded(Written(toc));
  EXPECT_EQ(reloaded.GetNbToc(), 4);
}

TEST(TocAnswers, TextsHandedOutStayValidAfterRemove) {
  TextToc toc(SampleToc());
  const char* ga = toc.GetGALevel();
  const char* hotFix = toc.GetHFXName();
  toc.Remove("HF3_7", 0);
  for (const char* name : {"DesignCore", "Drafting", "DesignSuite"}) toc.Remove(name, 0);
  EXPECT_STREQ(hotFix, "HF3_7");
  EXPECT_STREQ(ga, "R2026");
  // Compares the addresses and not the texts: the same string is handed out before and after the
  // removals.
  EXPECT_EQ(toc.GetGALevel(), ga);
}

}  // namespace
