// CheckPrereq on a played machine: the real checker reads a requirements file
// from a temporary tree, and a fake machine probe answers it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FakeMachineProbe.h"
#include "KOVInsData.h"
#include "KOVMsgCatalog.h"
#include "TempTree.h"

namespace {

// The checks compare whole reports, so the blanks and line ends in these texts count, among them
// the blank after the line end in the first.
const char kMemoryOK[] = "Check Memory : OK \n ";
const char kNetworkOK[] = "\nCheck Network adapter : OK\n";
const char kNetworkKO[] = "\nCheck Network adapter : KO\n";
const char kLibrariesOK[] = "\nCheck DLLs : OK \n";
const char kLibrariesKO[] = "\nCheck DLLs : KO \n";

// A library that is not found has an empty version, which leaves two blanks before "Required
// Version".
std::string Problem(const std::string& name, const std::string& found,
                    const std::string& required) {
  return "Required DLL " + name + " Version = " + found + " Required Version = " + required + "\n";
}

// Runs with the shipped English catalog (true) or a catalog without the keys
// (false): both give the same texts, the second through the default texts.
class CheckPrereqTest : public ::testing::TestWithParam<bool> {
 protected:
  // Sets up a machine on which the checks pass, so that a test changes only what it is about.
  CheckPrereqTest()
      : prereq_("KOVPrereqFile", tree_.Path("prereq.txt").c_str()),
        language_("KOVLanguage", "en"),
        probe_(&machine_) {
    // The catalog written here has the name the checker loads but none of its keys, so each text
    // has to fall back to its default.
    if (!GetParam()) {
      tree_.Write("catalog/KOVInsData.msg", "# a catalog without the keys\n");
      catalog_.reset(new kovtest::ScopedEnv("KOVMsgCatalogPath", tree_.Path("catalog").c_str()));
    }
    // The catalog of the run is found: the texts never come from the default
    // texts by accident.
    KOVMsgCatalog catalog;
    EXPECT_EQ(1, catalog.LoadMsgCatalog("KOVInsData", nullptr));
    // 2ull << 30 is 2147483648 bytes, twice the amount required below.
    machine_.memory = 2ull << 30;
    machine_.network = 1;
    machine_.os = "10.0.19045";
    machine_.arch = "x86_64";
    Require("memory 1073741824\n");
  }

  void Require(const std::string& records) {
    // Replaces the whole file, header line included, so records from an earlier call are gone. A
    // test that then gives no memory record has no memory requirement and still expects the memory
    // line to say OK.
    tree_.Write("prereq.txt", "KOVINS-PREREQ 1\n" + records);
  }

  // CheckPrereq with the message stream open; the stream's text.
  std::string Run(int ddrawRequired, int* result) {
    // A new object for each run, so no text is carried over. The stream must be open before the
    // check for its texts to be collected.
    KOVInsData data;
    data.InitDataMsg();
    *result = data.CheckPrereq(ddrawRequired);
    char* text = nullptr;
    data.GetDataMsg(text);
    std::string collected = text != nullptr ? text : "(no text)";
    // GetDataMsg hands over an array that the caller has to free.
    delete[] text;
    data.ClearDataMsg();
    return collected;
  }

  // Declared first because the members below take paths from it. Destruction runs in reverse, so
  // the probe is taken out before the machine it points to, and the variables are put back before
  // the tree goes.
  kovtest::TempTree tree_;
  kovtest::ScopedEnv prereq_;
  kovtest::ScopedEnv language_;
  std::unique_ptr<kovtest::ScopedEnv> catalog_;
  kovtest::FakeMachineProbe machine_;
  kovtest::ScopedMachineProbe probe_;
};

TEST_P(CheckPrereqTest, AllChecksPass) {
  for (const char* libraries : {"", "library a.dll 1.2\nlibrary b.dll 3\n"}) {
    Require(std::string("memory 1073741824\n") + libraries);
    // The parts of a version compare as numbers: 1.10 meets 1.2, though as text it would sort
    // lower. 3.0.0 meets 3.
    machine_.libraries = {{"a.dll", "1.10"}, {"b.dll", "3.0.0"}};
    int result = 99;
    // The extra line end closes the report, whatever the checks found.
    EXPECT_EQ(std::string(kMemoryOK) + kNetworkOK + kLibrariesOK + "\n", Run(0, &result))
        << libraries;
    EXPECT_EQ(0, result) << libraries;
  }
}

// 1, 254 and 255 pass, and -1 to -3 have texts of their own. The other rows lie just beside these
// values and show the number itself. The library check follows even when the network fails.
TEST_P(CheckPrereqTest, EveryNetworkRow) {
  struct Case {
    int status;
    int result;
    std::string texts;
  } cases[] = {
      {1, 0, kNetworkOK},
      {254, 0, kNetworkOK},
      {255, 0, kNetworkOK},
      {-1, -17, std::string(kNetworkKO) + "Network not found\n"},
      {-2, -17, std::string(kNetworkKO) + "Network not accessible\n"},
      {-3, -17, std::string(kNetworkKO) + "Network not identified\n"},
      {0, -17, std::string(kNetworkKO) + "Network error = 0\n"},
      {253, -17, std::string(kNetworkKO) + "Network error = 253\n"},
      {256, -17, std::string(kNetworkKO) + "Network error = 256\n"},
      {-4, -17, std::string(kNetworkKO) + "Network error = -4\n"},
  };
  for (const Case& c : cases) {
    machine_.network = c.status;
    int result = 99;
    EXPECT_EQ(kMemoryOK + c.texts + kLibrariesOK + "\n", Run(0, &result)) << c.status;
    EXPECT_EQ(c.result, result) << c.status;
  }
}

TEST_P(CheckPrereqTest, MemoryShortWithDecimalAmounts) {
  // Where unsigned long has 4 bytes, both amounts of the last row are above 4294967295 and are
  // shown as that value. The result is still -17, so the comparison is made on the full amounts,
  // 5368709120 against 6442450944, and not on the shown ones, which are equal.
  const bool narrow = sizeof(unsigned long) == 4;
  struct Case {
    unsigned long long available;
    const char* required;
    std::string shown;
  } cases[] = {
      {1000, "4096", "Available Memory = 1000 bytes Required Memory = 4096\n"},
      {0, "1", "Available Memory = 0 bytes Required Memory = 1\n"},
      // Above the range of a signed 32-bit long: printed unsigned.
      {3000000000ull, "4000000000",
       "Available Memory = 3000000000 bytes Required Memory = 4000000000\n"},
      {5ull << 30, "6442450944",
       narrow ? "Available Memory = 4294967295 bytes Required Memory = 4294967295\n"
              : "Available Memory = 5368709120 bytes Required Memory = 6442450944\n"},
  };
  for (const Case& c : cases) {
    machine_.memory = c.available;
    Require(std::string("memory ") + c.required + "\n");
    int result = 99;
    // The memory text differs between the outcomes: a small m and no leading blank line when it
    // fails.
    EXPECT_EQ("Check memory : KO\n" + c.shown + kNetworkOK + kLibrariesOK + "\n", Run(1, &result))
        << c.available;
    EXPECT_EQ(-17, result) << c.available;
  }
}

TEST_P(CheckPrereqTest, FailingRecordsInArrayOrder) {
  // b.dll is too old, c.dll has exactly the version asked for and a.dll is not there. The report
  // keeps the order of the file, b before a, and leaves out c.
  machine_.libraries = {{"b.dll", "1.0"}, {"c.dll", "4"}};
  Require("library b.dll 2.0\nlibrary c.dll 4\nlibrary a.dll 3\n");
  int result = 99;
  EXPECT_EQ(std::string(kMemoryOK) + kNetworkOK + kLibrariesKO + Problem("b.dll", "1.0", "2.0") +
                Problem("a.dll", "", "3") + "\n",
            Run(1, &result));
  EXPECT_EQ(-17, result);
}

// Only the value 0 lifts the requirement; -1 asks for the library just as 1 does.
TEST_P(CheckPrereqTest, TheGraphicsLibraryExemption) {
  struct Case {
    const char* records;
    int ddrawRequired;
    int result;
    std::string texts;
  } cases[] = {
      {"library ddraw.dll 5.3\n", 0, 0, kLibrariesOK},
      {"library ddraw.dll 5.3\n", 1, -17, kLibrariesKO + Problem("ddraw.dll", "", "5.3")},
      {"library ddraw.dll 5.3\n", -1, -17, kLibrariesKO + Problem("ddraw.dll", "", "5.3")},
      // Only that exact name is exempt.
      {"library DDRAW.dll 5.3\n", 0, -17, kLibrariesKO + Problem("DDRAW.dll", "", "5.3")},
      {"library ddraw.dll.bak 5.3\n", 0, -17, kLibrariesKO + Problem("ddraw.dll.bak", "", "5.3")},
      // The exemption covers the graphics library alone, not the records after it.
      {"library ddraw.dll 5.3\nlibrary x.dll 2\n", 0, -17,
       kLibrariesKO + Problem("x.dll", "1", "2")},
      {"library x.dll 2\nlibrary ddraw.dll 5.3\n", 0, -17,
       kLibrariesKO + Problem("x.dll", "1", "2")},
      {"library ddraw.dll 5.3\nlibrary x.dll 2\n", 1, -17,
       kLibrariesKO + Problem("ddraw.dll", "", "5.3") + Problem("x.dll", "1", "2")},
      {"library ddraw.dll 5.3\nlibrary x.dll 1\n", 0, 0, kLibrariesOK},
  };
  // The machine has no ddraw.dll in any row, and its x.dll fails a requirement of 2 but meets 1.
  machine_.libraries = {{"x.dll", "1"}};
  for (const Case& c : cases) {
    Require(c.records);
    int result = 99;
    // One of the first two texts has to be a std::string, as two character arrays cannot be added.
    EXPECT_EQ(kMemoryOK + std::string(kNetworkOK) + c.texts + "\n", Run(c.ddrawRequired, &result))
        << c.records << c.ddrawRequired;
    EXPECT_EQ(c.result, result) << c.records << c.ddrawRequired;
  }
}

TEST_P(CheckPrereqTest, AFailingPrerequisiteOpensTheReport) {
  // These records replace the memory one, so only the system version fails, 10 against 11. Its
  // text comes before the memory line.
  Require("os 11\n");
  int result = 99;
  EXPECT_EQ(
      "Check prerequisites : KO\nOperating system version = 10.0.19045 Required version = 11\n" +
          std::string(kMemoryOK) + kNetworkOK + kLibrariesOK + "\n",
      Run(0, &result));
  EXPECT_EQ(-17, result);

  // Everything fails: every part in its order.
  Require("memory 4294967295\nlibrary a.dll 1\narch arm64\n");
  // 7 bytes are short of 4294967295. In the file the architecture record stands last, yet its text
  // opens the report: the parts have a fixed order of their own.
  machine_.memory = 7;
  machine_.network = -2;
  EXPECT_EQ(
      "Check prerequisites : KO\nProcessor architecture = x86_64 Required architecture = arm64\n"
      "Check memory : KO\nAvailable Memory = 7 bytes Required Memory = 4294967295\n" +
          std::string(kNetworkKO) + "Network not accessible\n" + kLibrariesKO +
          Problem("a.dll", "", "1") + "\n",
      Run(0, &result));
  EXPECT_EQ(-17, result);
}

TEST_P(CheckPrereqTest, LongNamesAndVersionsAreShownWhole) {
  const std::string name = std::string(250, 'n') + ".dll";
  // The second part is 250 zeros and a 1, so it counts as 1 and the version is below 2. Name and
  // version have 254 and 253 characters, so a line with both is longer than 500.
  const std::string version = "1." + std::string(250, '0') + "1";
  machine_.libraries = {{name, version}};
  Require("library " + name + " 2\n");
  int result = 99;
  EXPECT_EQ(std::string(kMemoryOK) + kNetworkOK + kLibrariesKO + Problem(name, version, "2") + "\n",
            Run(0, &result));
  EXPECT_EQ(-17, result);
}

TEST_P(CheckPrereqTest, WithoutAnOpenStreamTheResultIsTheSame) {
  // One network status that passes and one that fails, so the result without a stream is compared
  // for both outcomes.
  for (int network : {1, -1}) {
    machine_.network = network;
    int withStream = 99;
    Run(0, &withStream);
    KOVInsData data;
    // The stream was never opened on this object; the second check below runs after it was opened
    // and closed again.
    EXPECT_EQ(withStream, data.CheckPrereq(0)) << network;
    data.InitDataMsg();
    data.ClearDataMsg();
    EXPECT_EQ(withStream, data.CheckPrereq(0)) << network;
    // A pointer that is neither null nor usable, so the null seen afterwards must have been
    // written by GetDataMsg. It is never read or freed.
    char* text = reinterpret_cast<char*>(1);
    data.GetDataMsg(text);
    EXPECT_EQ(nullptr, text);
  }
}

// The parameters of the catalog's texts: the French catalog words them
// differently, so the amounts, the status and the library's texts seen here
// came through the parameters.
TEST(CheckPrereqCatalog, ParametersReachTheTranslatedTexts) {
  kovtest::TempTree tree;
  tree.Write("prereq.txt", "KOVINS-PREREQ 1\nmemory 4000000000\nlibrary a.dll 2.1\n");
  kovtest::ScopedEnv prereq("KOVPrereqFile", tree.Path("prereq.txt").c_str());
  kovtest::ScopedEnv language("KOVLanguage", "fr");
  KOVMsgCatalog catalog;
  // Stops here if the catalog is not found, since the default texts are English and the searches
  // below would only fail with less to go on.
  ASSERT_EQ(1, catalog.LoadMsgCatalog("KOVInsData", nullptr));
  kovtest::FakeMachineProbe machine;
  machine.memory = 3000000000ull;
  // A status without a text of its own, so the number has to appear in the report.
  machine.network = 253;
  machine.libraries = {{"a.dll", "2.0.9"}};
  kovtest::ScopedMachineProbe probe(&machine);
  KOVInsData data;
  data.InitDataMsg();
  EXPECT_EQ(-17, data.CheckPrereq(1));
  char* text = nullptr;
  data.GetDataMsg(text);
  ASSERT_NE(nullptr, text);
  const std::string report = text;
  delete[] text;
  // Looks for parts only, as the rest of the wording belongs to the catalog. All three checks fail
  // here: memory is short, the network status is an error, and 2.0.9 is below 2.1.
  for (const char* part : {"3000000000 octets", "requise = 4000000000\n", "= 253\n",
                           "DLL requise a.dll Version = 2.0.9 Version requise = 2.1\n"}) {
    EXPECT_NE(std::string::npos, report.find(part)) << part << "\n" << report;
  }
}

// Runs each TEST_P above twice, once per catalog. The names given here may hold only letters and
// digits and must differ.
INSTANTIATE_TEST_SUITE_P(Catalogs, CheckPrereqTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ShippedEnglish" : "WithoutTheKeys";
                         });

}  // namespace
