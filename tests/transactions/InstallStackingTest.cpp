// A service pack and a hot fix on one tree: the install of one while the
// other is open (a service pack pending, a hot fix installed) is refused with
// nothing changed, and once the first is finished the second installs and
// ends as the two in turn leave the tree, whatever file both deliver.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "InstallFixture.h"
#include "KOVInsData.h"
#include "KOVInsPayload.h"
#include "TempTree.h"

namespace kovtest {
namespace {

// The service pack SP4 delivers X and Y, the hot fix HF2_7 X and Z: on the
// old tree each adds X, and on top of the other changes it; Y and Z are the
// one's alone.
const Files kOld = {{"bin/Y.dll", "Y old"}, {"bin/keep.dll", "kept"}};
const Files kServicePack = {{"bin/X.dll", "X sp"}, {"bin/Y.dll", "Y sp"}};
const Files kHotFix = {{"bin/X.dll", "X hf"}, {"bin/Z.dll", "Z hf"}};

class InstallStackingTest : public InstallTest {
 protected:
  // OLD in P, and the two payloads in SP and HF, each made from OLD and OLD
  // with its files.
  void MakeTrees() {
    WriteInstallation("P", kOld);
    struct Payload {
      const char* folder;
      const Files& files;
      KOVInsPayload::Kind kind;
      int level;
      const char* name;
    } payloads[] = {{"SP", kServicePack, KOVInsPayload::kServicePack, 4, "SP4"},
                    {"HF", kHotFix, KOVInsPayload::kHotFix, 7, "HF2_7"}};
    for (const Payload& p : payloads) {
      Files after = kOld;
      for (const auto& file : p.files) after[file.first] = file.second;
      const std::string from = std::string("from-") + p.folder, to = std::string("to-") + p.folder;
      WriteInstallation(from, kOld);
      WriteInstallation(to, after);
      KOVInsPayloadSpec request;
      request.old_folder = tree.Path(from + "/win");
      request.new_folder = tree.Path(to + "/win");
      request.out_folder = tree.Path(p.folder);
      request.kind = p.kind;
      request.level = p.level;
      request.name = p.name;
      request.products = {"Core", "Draw"};
      KOVInsPayloadReport report;
      ASSERT_EQ(0, KOVInsMakePayload(request, &report)) << report.error;
    }
  }

  // One step on P: "sp" and "hf" install their payloads, "commit",
  // "rollback" and "removehfx" run the transaction.
  int Step(const std::string& step) {
    if (step != "sp" && step != "hf") return Run(step.c_str());
    ScopedEnv path("KOVInstallPath", tree.Path("P/win").c_str());
    KOVInsData data;
    EXPECT_EQ(0, data.Init(nullptr));
    data.InitDataMsg();
    data.SetAllowUnsigned(1);
    const int code = step == "hf" ? data.InstallHFX(tree.Path("HF").c_str())
                                  : data.InstallSP(tree.Path("SP").c_str(), 10);
    char* text = nullptr;
    data.GetDataMsg(text);
    messages = text ? text : "";
    delete[] text;
    return code;
  }
};

TEST_F(InstallStackingTest, AnInstallOnTheOtherKindIsRefusedAndTheOrderInTurnLosesNothing) {
  const char* kPending = "Service pack 4 is pending in ";
  const char* kInstalled = "remove the hot fix HF2_7 first";
  struct Case {
    const char* first;       // installed first
    const char* refused;     // the other, refused while the first is open
    const char* finish;      // what closes the first
    const char* last;        // after the second install: "" to keep it
    const char* said;        // what the refusal says
    std::vector<Files> end;  // over the old files, in turn: the files at the end
  } cases[] = {
      {"sp", "hf", "commit", "removehfx", kPending, {kServicePack}},
      {"sp", "hf", "commit", "", kPending, {kServicePack, kHotFix}},
      {"sp", "hf", "rollback", "removehfx", kPending, {}},
      {"sp", "hf", "rollback", "", kPending, {kHotFix}},
      {"hf", "sp", "removehfx", "commit", kInstalled, {kServicePack}},
      {"hf", "sp", "removehfx", "rollback", kInstalled, {}},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.first) + ", " + c.finish + ", " + c.refused + ", " +
                              (*c.last ? c.last : "kept");
    for (const char* folder : {"P", "SP", "HF", "from-SP", "to-SP", "from-HF", "to-HF"}) {
      std::filesystem::remove_all(tree.Path(folder));
    }
    MakeTrees();
    ASSERT_EQ(1, Step(c.first)) << label << ": " << messages;
    const std::vector<std::string> open = tree.Snapshot();
    EXPECT_EQ(-40, Step(c.refused)) << label << ": " << messages;
    EXPECT_NE(std::string::npos, messages.find(c.said)) << label << ": " << messages;
    EXPECT_EQ("", Diff(open, tree.Snapshot())) << label;
    ASSERT_EQ(0, Step(c.finish)) << label;
    ASSERT_EQ(1, Step(c.refused)) << label << ": " << messages;
    if (*c.last) {
      ASSERT_EQ(0, Step(c.last)) << label;
    }
    Files expected = kOld;
    for (const Files& files : c.end) {
      for (const auto& file : files) expected[file.first] = file.second;
    }
    Files now = Installed();
    if (!*c.last) {
      // The second install is open: its backups hold what the first left.
      Files under = kOld, backups;
      if (std::string(c.finish) == "commit") {
        for (const auto& file : kServicePack) under[file.first] = file.second;
      }
      for (const auto& file : kHotFix) {
        if (under.count(file.first)) backups[file.first + ".beforeSPK"] = under.at(file.first);
      }
      for (const auto& backup : backups) {
        EXPECT_EQ(backup.second, now[backup.first]) << label << " " << backup.first;
        now.erase(backup.first);
      }
    }
    EXPECT_EQ(expected, now) << label;
  }
}

}  // namespace
}  // namespace kovtest
