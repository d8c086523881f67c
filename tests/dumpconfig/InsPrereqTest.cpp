// KOVInsPrereq: the operating system's version and the processor architecture.
#include <gtest/gtest.h>

#include <string>

#include "FakeMachineProbe.h"
#include "KOVInsUtil.h"
#include "TempTree.h"

namespace {

// Points KOVPrereqFile at prereq.txt in a temporary folder before that file exists, which works
// because KOVInsPrereq reads the file when it is called, not earlier. The member order matters:
// env_ is built from a path of tree_, so tree_ must be declared first.
class InsPrereq : public ::testing::Test {
 protected:
  InsPrereq() : env_("KOVPrereqFile", tree_.Path("prereq.txt").c_str()) {}
  void Require(const std::string& records) {
    tree_.Write("prereq.txt", "KOVINS-PREREQ 1\n" + records);
  }

  kovtest::TempTree tree_;
  kovtest::ScopedEnv env_;
};

// Runs against the real machine, so the cases use bounds that hold on whatever runs the test:
// version 1 is met, version 999 and an invented architecture are not.
TEST_F(InsPrereq, OnThisMachine) {
  struct Case {
    const char* records;
    int expected;
    const char* explanation;
  } cases[] = {
      {"", 0, ""},
      {"os 1\n", 0, ""},
      {"os 999\n", -1, "Check prerequisites : KO\nOperating system version = "},
      {"arch kov-no-such-arch\n", -1, "Check prerequisites : KO\nProcessor architecture = "},
  };
  for (const Case& c : cases) {
    Require(c.records);
    // A marker text shows that a met requirement leaves the caller's explanation as it was, rather
    // than emptying it.
    KOVUnicodeString explanation("untouched");
    EXPECT_EQ(c.expected, KOVInsPrereq(&explanation)) << c.records;
    std::string text = explanation.ConvertToChar();
    if (c.expected == 0) {
      EXPECT_EQ("untouched", text) << c.records;
    } else {
      // Position 0 makes this a prefix check. The rest of the line holds this machine's own value,
      // which the test cannot know.
      EXPECT_EQ(0u, text.find(c.explanation)) << c.records << text;
      EXPECT_EQ('\n', text.back()) << c.records;
    }
    EXPECT_EQ(c.expected, KOVInsPrereq(nullptr)) << c.records;
  }
}

// With a fixed system and architecture the whole text can be checked. 6.1.0-18-amd64 meets 6.1 and
// 5.10 but not 6.2; aarch64 does not match AARCH64, so case counts. When both records fail, each
// gets its line, the system first.
TEST_F(InsPrereq, ExplanationsOnAPlayedMachine) {
  kovtest::FakeMachineProbe machine;
  machine.os = "6.1.0-18-amd64";
  machine.arch = "aarch64";
  kovtest::ScopedMachineProbe scoped(&machine);
  struct Case {
    const char* records;
    int expected;
    const char* explanation;
  } cases[] = {
      {"os 6.1\narch aarch64\n", 0, "untouched"},
      {"os 5.10\n", 0, "untouched"},
      {"os 6.2\n", -1,
       "Check prerequisites : KO\nOperating system version = 6.1.0-18-amd64 Required version = "
       "6.2\n"},
      {"arch x86_64\n", -1,
       "Check prerequisites : KO\nProcessor architecture = aarch64 Required architecture = "
       "x86_64\n"},
      {"os 7\narch AARCH64\n", -1,
       "Check prerequisites : KO\nOperating system version = 6.1.0-18-amd64 Required version = 7\n"
       "Processor architecture = aarch64 Required architecture = AARCH64\n"},
      {"memory 99999999999999\nlibrary kov-missing.so 1\n", 0, "untouched"},  // not its records
      {"os six\n", -1, "Check prerequisites : KO\nRequirements file error: the requirements file "},
  };
  for (const Case& c : cases) {
    Require(c.records);
    KOVUnicodeString explanation("untouched");
    EXPECT_EQ(c.expected, KOVInsPrereq(&explanation)) << c.records;
    // A prefix is enough here because the file error goes on with a temporary path that differs
    // from run to run.
    EXPECT_EQ(0u, std::string(explanation.ConvertToChar()).find(c.explanation))
        << c.records << explanation.ConvertToChar();
  }
  // The probe is still installed, so changing its field is enough. An empty system version fails
  // even "os 1" and is shown as unknown.
  machine.os = "";
  Require("os 1\n");
  KOVUnicodeString explanation;
  EXPECT_EQ(-1, KOVInsPrereq(&explanation));
  EXPECT_STREQ(
      "Check prerequisites : KO\nOperating system version = unknown Required version = 1\n",
      explanation.ConvertToChar());
}

TEST_F(InsPrereq, AnUnreadableRequirementsFileFailsWithItsError) {
  // A folder stands where the file should be, so the path exists but cannot be read as a file.
  tree_.MakeFolder("prereq.txt");
  KOVUnicodeString explanation;
  EXPECT_EQ(-1, KOVInsPrereq(&explanation));
  std::string text = explanation.ConvertToChar();
  EXPECT_NE(std::string::npos,
            text.find("cannot read the requirements file " + tree_.Path("prereq.txt")))
      << text;
}

}  // namespace
