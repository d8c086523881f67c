// An install as one of the tree's states. A service pack and a hot fix on
// one tree: the install of one while the other is open (a service pack
// pending, a hot fix installed) is refused with nothing changed, and once the
// first is finished the second installs and ends as the two in turn leave
// the tree, whatever file both deliver. An interrupted install is named, with
// its payload, by the queries and by every refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "InstallFixture.h"
#include "KOVInsData.h"
#include "KOVInsPayload.h"
#include "StopAt.h"
#include "TempTree.h"

namespace kovtest {
namespace {

// The service pack SP4 delivers X and Y, the hot fix HF2_7 X and Z: on the
// old tree each adds X, and on top of the other changes it; Y and Z are the
// one's alone.
const Files kOld = {{"bin/Y.dll", "Y old"}, {"bin/keep.dll", "kept"}};
const Files kServicePack = {{"bin/X.dll", "X sp"}, {"bin/Y.dll", "Y sp"}};
const Files kHotFix = {{"bin/X.dll", "X hf"}, {"bin/Z.dll", "Z hf"}};

// The payloads' folders: names a record must keep as they are.
const char kServicePackFolder[] = "S P%41";
const char kHotFixFolder[] = "H F";

class InstallStatesTest : public InstallTest {
 protected:
  // OLD in P, and the two payloads in SP and HF, each made from OLD and OLD
  // with its files; the hot fix against OLD's level, or with `onServicePack`
  // against service pack 4 (a hot fix names the level it installs on).
  void MakeTrees(bool onServicePack = false) {
    WriteInstallation("P", kOld);
    struct Payload {
      const char* folder;
      const Files& files;
      KOVInsPayload::Kind kind;
      int level;
      const char* name;
    } payloads[] = {{kServicePackFolder, kServicePack, KOVInsPayload::kServicePack, 4, "SP4"},
                    {kHotFixFolder, kHotFix, KOVInsPayload::kHotFix, 7, "HF2_7"}};
    for (const Payload& p : payloads) {
      Files after = kOld;
      for (const auto& file : p.files) after[file.first] = file.second;
      const std::string from = std::string("from-") + p.folder, to = std::string("to-") + p.folder;
      WriteInstallation(from, kOld);
      WriteInstallation(to, after);
      if (onServicePack && p.kind == KOVInsPayload::kHotFix) {
        tree.Write(from + "/win/control/PRESENT",
                   Present(kPresent + std::string("toc SP 4 SP4\nitem package Core.SP4 Core\n"
                                                  "item package Draw.SP4 Draw\n")));
      }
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

  // Another payload of the same kind, name and level beside each: the same
  // files, one of them with another mode (another manifest).
  void MakeOthers() {
    for (const char* folder : {kServicePackFolder, kHotFixFolder}) {
      const std::string other = std::string(folder) + " other";
      std::filesystem::remove_all(tree.Path(other));
      std::filesystem::copy(tree.Path(folder), tree.Path(other),
                            std::filesystem::copy_options::recursive);
      std::string manifest = tree.Read(other + "/payload.manifest");
      const std::size_t mode = manifest.find('\n', manifest.find("\nfile ") + 1) - 3;
      manifest.replace(mode, 3, manifest.compare(mode, 3, "444") == 0 ? "644" : "444");
      tree.Write(other + "/payload.manifest", manifest);
    }
  }

  // One step on P: "sp" and "hf" install their payloads ("sp other", "hf
  // other" those of MakeOthers), "commit", "rollback" and "removehfx" run the
  // transaction; an install asked to stop at its `stopAt`-th question when
  // that is not 0.
  int Step(const std::string& step, int stopAt = 0) {
    ScopedEnv path("KOVInstallPath", tree.Path("P/win").c_str());
    KOVInsData data;
    EXPECT_EQ(0, data.Init(nullptr));
    data.InitDataMsg();
    data.SetAllowUnsigned(1);
    StopAt stop(stopAt);
    if (stopAt > 0) data.SetTxnEvents(&stop);
    char* name = nullptr;
    data.GetHFXLevel(name);
    const std::string other = step.size() > 2 ? step.substr(2) : "";
    const std::string sp = tree.Path(kServicePackFolder + other);
    const std::string hf = tree.Path(kHotFixFolder + other);
    const int code = step.compare(0, 2, "hf") == 0   ? data.InstallHFX(hf.c_str())
                     : step.compare(0, 2, "sp") == 0 ? data.InstallSP(sp.c_str(), 10)
                     : step == "commit"              ? data.Commit(10)
                     : step == "rollback"            ? data.Rollback(10)
                                                     : data.RemoveHFX();
    data.SetTxnEvents(nullptr);
    char* text = nullptr;
    data.GetDataMsg(text);
    messages = text ? text : "";
    delete[] text;
    return code;
  }
};

TEST_F(InstallStatesTest, AnInstallOnTheOtherKindIsRefusedAndTheOrderInTurnLosesNothing) {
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
    for (const char* folder : {"P", kServicePackFolder, kHotFixFolder, "from-S P%41", "to-S P%41",
                               "from-H F", "to-H F"}) {
      std::filesystem::remove_all(tree.Path(folder));
    }
    MakeTrees(std::string(c.first) == "sp" && std::string(c.finish) == "commit");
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

// The payload pending, or installed at the current level, installed again:
// told, nothing changed, and 0 (1 for the unsigned payload's warning); another payload of the same
// name and level is refused as before.
TEST_F(InstallStatesTest, TheSamePayloadAgainChangesNothingAndAnotherOfItsLevelIsRefused) {
  struct Case {
    const char* what;
    std::vector<const char*> before;  // the steps that make the state
    const char* again;
    int code;
    const char* said;
  } cases[] = {
      {"pending", {"sp"}, "sp", 1, "Service pack 4 is already installed in "},
      {"committed", {"sp", "commit"}, "sp", 1, "Service pack 4 is already installed in "},
      {"another, pending", {"sp"}, "sp other", -27, "A service pack is pending"},
      {"another, committed", {"sp", "commit"}, "sp other", -27, "Level 4 is not above"},
      {"rolled back", {"sp", "rollback"}, "sp", 1, "is not signed"},
      {"a hot fix", {"hf"}, "hf", 1, "Hot fix HF2_7 is already installed in "},
      {"another hot fix", {"hf"}, "hf other", -37, "A hot fix HF2_7 is installed"},
      {"a hot fix removed", {"hf", "removehfx"}, "hf", 1, "is not signed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* folder : {"P", kServicePackFolder, kHotFixFolder}) {
      std::filesystem::remove_all(tree.Path(folder));
    }
    MakeTrees();
    MakeOthers();
    for (const char* step : c.before) ASSERT_LE(0, Step(step)) << step << ": " << messages;
    const std::vector<std::string> before = tree.Snapshot();
    EXPECT_EQ(c.code, Step(c.again)) << messages;
    EXPECT_NE(std::string::npos, messages.find(c.said)) << messages;
    if (c.code <= 0 || std::string(c.said).find("already") != std::string::npos) {
      EXPECT_EQ("", Diff(before, tree.Snapshot()));
    }
  }
}

// An object whose table was loaded before another object's transaction
// changed PRESENT: its install builds the new table on the one the file
// holds now, never on its own stale one, so that the other's change is not
// lost nor taken for a state that is gone.
TEST_F(InstallStatesTest, AnInstallAfterAnotherObjectsTransactionBuildsOnTheTableAsItIsNow) {
  struct Case {
    const char* what;
    bool onServicePack;                // the hot fix is made against service pack 4
    std::vector<const char*> before;   // the steps before the object loads the table
    std::vector<const char*> others;   // another object's steps after
    const char* install;               // the object's: "sp", "hf" or "sp5"
    std::vector<const char*> present;  // lines PRESENT must hold after
    std::vector<const char*> absent;   // and must not
  } cases[] = {
      {"a service pack committed meanwhile, then the next",
       false,
       {},
       {"sp", "commit"},
       "sp5",
       {"toc SP 4 SP4", "item package Core.SP4 Core", "toc SP 5 SP5"},
       {}},
      {"a service pack committed meanwhile, then a hot fix on it",
       true,
       {},
       {"sp", "commit"},
       "hf",
       {"toc SP 4 SP4", "toc HF 7 HF2_7"},
       {}},
      {"a hot fix removed meanwhile, then a service pack",
       false,
       {"hf"},
       {"removehfx"},
       "sp",
       {"toc SP 4 SP4"},
       {"toc HF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* folder : {"P", kServicePackFolder, kHotFixFolder, "SP5"}) {
      std::filesystem::remove_all(tree.Path(folder));
    }
    MakeTrees(c.onServicePack);
    // SP5 over service pack 4: one more file.
    Files sp4 = kOld, sp5;
    for (const auto& file : kServicePack) sp4[file.first] = file.second;
    sp5 = sp4;
    sp5["bin/W.dll"] = "W sp5";
    WriteInstallation("from-SP5", sp4);
    WriteInstallation("to-SP5", sp5);
    KOVInsPayloadSpec request;
    request.old_folder = tree.Path("from-SP5/win");
    request.new_folder = tree.Path("to-SP5/win");
    request.out_folder = tree.Path("SP5");
    request.kind = KOVInsPayload::kServicePack;
    request.level = 5;
    request.name = "SP5";
    request.products = {"Core", "Draw"};
    KOVInsPayloadReport report;
    ASSERT_EQ(0, KOVInsMakePayload(request, &report)) << report.error;
    for (const char* step : c.before) ASSERT_EQ(1, Step(step)) << step << ": " << messages;

    ScopedEnv path("KOVInstallPath", tree.Path("P/win").c_str());
    KOVInsData data;
    ASSERT_EQ(0, data.Init(nullptr));
    data.InitDataMsg();
    data.SetAllowUnsigned(1);
    for (const char* step : c.others) ASSERT_LE(0, Step(step)) << step << ": " << messages;
    const std::string install = c.install;
    const int code = install == "hf"    ? data.InstallHFX(tree.Path(kHotFixFolder).c_str())
                     : install == "sp5" ? data.InstallSP(tree.Path("SP5").c_str(), 10)
                                        : data.InstallSP(tree.Path(kServicePackFolder).c_str(), 10);
    char* text = nullptr;
    data.GetDataMsg(text);
    const std::string said = text ? text : "";
    delete[] text;
    EXPECT_EQ(1, code) << said;
    const std::string present = tree.Read("P/win/control/PRESENT");
    for (const char* line : c.present) {
      EXPECT_NE(std::string::npos, present.find(line)) << line << " in\n" << present;
    }
    for (const char* line : c.absent) {
      EXPECT_EQ(std::string::npos, present.find(line)) << line << " in\n" << present;
    }
  }
}

// An install stopped after its first change: its record names it and its
// payload; each other transaction (not the one that backs it out), and the
// install of the other kind, refuses naming it and the calls that finish and
// back it out; the same install finishes it.
TEST_F(InstallStatesTest, AnInterruptedInstallIsNamedWithItsPayload) {
  struct Case {
    const char* install;
    int kind;
    const char* payload;  // its folder
    const char* name;
    int level;
    const char* recorded;  // as the refusals name it
    const char* backOut;
    std::vector<std::pair<const char*, int>> refused;  // steps and their refusals
  } cases[] = {
      {"sp",
       KOVInsData::kInterruptedInstallSP,
       kServicePackFolder,
       "SP4",
       4,
       "InstallSP(10)",
       "Rollback(10)",
       {{"commit", -4}, {"removehfx", -9}, {"hf", -37}}},
      {"hf",
       KOVInsData::kInterruptedInstallHFX,
       kHotFixFolder,
       "HF2_7",
       7,
       "InstallHFX()",
       "RemoveHFX()",
       {{"commit", -4}, {"rollback", -7}, {"sp", -27}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.install);
    for (const char* folder : {"P", kServicePackFolder, kHotFixFolder}) {
      std::filesystem::remove_all(tree.Path(folder));
    }
    MakeTrees();
    ASSERT_EQ(-14, Step(c.install, 2)) << messages;
    const std::string record = tree.Read("P/win/control/.kovtxn");
    ASSERT_NE(std::string::npos, record.find("\nM ")) << record;
    const std::string sha = record.substr(record.find("\nM ") + 3, 64);
    {
      ScopedEnv path("KOVInstallPath", tree.Path("P/win").c_str());
      KOVInsData data;
      ASSERT_EQ(0, data.Init(nullptr));
      int recorded = 0;
      EXPECT_EQ(c.kind, data.GetInterrupted(10, &recorded));
      EXPECT_EQ(10, recorded);
      KOVUnicodeString folder, name, sha256;
      int level = 0, isSigned = 1;
      ASSERT_EQ(1, data.GetInterruptedPayload(10, &folder, &name, &level, &sha256, &isSigned));
      EXPECT_EQ(tree.Path(c.payload), folder.ConvertToChar());
      EXPECT_STREQ(c.name, name.ConvertToChar());
      EXPECT_EQ(c.level, level);
      EXPECT_EQ(sha, sha256.ConvertToChar());
      EXPECT_EQ(0, isSigned) << "let through unsigned";
    }
    const std::string named = std::string("An interrupted ") + c.recorded + " of the payload " +
                              c.name + " (level " + std::to_string(c.level) + ") from " +
                              tree.Path(c.payload) + " is not finished";
    for (const auto& refused : c.refused) {
      const std::vector<std::string> before = tree.Snapshot();
      EXPECT_EQ(refused.second, Step(refused.first)) << refused.first << ": " << messages;
      EXPECT_NE(std::string::npos, messages.find(named)) << refused.first << ": " << messages;
      EXPECT_NE(std::string::npos, messages.find(std::string("back it out with ") + c.backOut))
          << messages;
      EXPECT_EQ("", Diff(before, tree.Snapshot())) << refused.first;
    }
    EXPECT_EQ(1, Step(c.install)) << messages;
    ScopedEnv path("KOVInstallPath", tree.Path("P/win").c_str());
    KOVInsData data;
    ASSERT_EQ(0, data.Init(nullptr));
    EXPECT_EQ(0, data.GetInterrupted(10, nullptr));
    EXPECT_EQ(0, data.GetInterruptedPayload(10, nullptr, nullptr, nullptr, nullptr, nullptr));
  }
}

}  // namespace
}  // namespace kovtest
