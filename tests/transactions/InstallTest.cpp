// Installs over generated trees: make a payload from OLD and NEW, install it
// on OLD, then roll back (OLD again, byte for byte) or commit (NEW); and the
// refusals, each of which leaves the tree as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../signing/Fixtures.h"
#include "FaultFileSystem.h"
#include "InstallFixture.h"
#include "KOVFileSystem.h"
#include "KOVInsData.h"
#include "KOVInsPayload.h"
#include "MemoryTree.h"
#include "ProgressRecorder.h"
#include "ScopedFileSystem.h"
#include "StopAt.h"
#include "TempTree.h"

namespace kovtest {
namespace {

// Changes one byte of the payload's last delivered file whose path begins
// with `prefix` and that is neither empty nor read-only, keeping its size:
// only its hash tells. Returns its path below the payload's files.
std::string ChangeOneByte(TempTree& t, const std::string& prefix) {
  std::istringstream lines(t.Read("PAY/payload.manifest"));
  std::string line, path;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string record, file, size, hash, mode;
    fields >> record >> file >> size >> hash >> mode;
    const bool writable = mode.size() == 3 && ((mode[0] - '0') & 2) != 0;
    if (record == "file" && file.rfind(prefix, 0) == 0 && size != "0" && writable) path = file;
  }
  EXPECT_FALSE(path.empty()) << "no file below " << prefix;
  std::string content = t.Read("PAY/files/" + path);
  content[0] = content[0] == 'x' ? 'y' : 'x';
  t.Write("PAY/files/" + path, content);
  return path;
}

TEST_F(InstallTest, InstallThenRollbackGivesOldAndCommitGivesNew) {
  const unsigned seed = Seed();
  std::cout << "seed " << seed << " (KOV_INSTALL_SEED replays it)\n";
  Make(seed);
  const std::vector<std::string> start = tree.Snapshot();
  const std::set<std::string> startReadOnly = ReadOnly("P/win");
  ASSERT_FALSE(startReadOnly.empty());
  ASSERT_EQ(1, Install()) << messages;  // 1: done, with the unsigned payload's warning
  // Read-only as in NEW; each backup as its file was.
  std::set<std::string> pendingReadOnly = ReadOnly("N/win");
  for (const std::string& path : startReadOnly) {
    if (tree.Exists("P/win/" + path + ".beforeSPK")) pendingReadOnly.insert(path + ".beforeSPK");
  }
  EXPECT_EQ(pendingReadOnly, ReadOnly("P/win"));
  Files pending = newFiles;
  for (const auto& file : oldFiles) {
    if (newFiles.at(file.first) != file.second || flagChanged.count(file.first)) {
      pending[file.first + ".beforeSPK"] = file.second;
    }
  }
  EXPECT_EQ(pending, Installed());
  EXPECT_EQ("Core.SP2\nDraw.SP2\n", tree.Read("P/win/control/SPK.list"));
  EXPECT_EQ("2\n", tree.Read("P/win/LevelSPK.txt"));
  EXPECT_EQ("1\n", tree.Read("P/win/LevelSPK.txt.beforeSPK"));
  EXPECT_TRUE(tree.Exists("P/win/control/Draw.SP2.toc"));
  const std::vector<std::string> once = tree.Snapshot();
  EXPECT_EQ(1, Install()) << "the same install again changes nothing (unsigned: 1)";
  EXPECT_EQ("", Diff(once, tree.Snapshot()));
  // The install keeps the records of what it delivered: every file as such.
  EXPECT_EQ(1, Run("checkfiles"));

  const std::vector<std::string> installed = tree.Snapshot();
  EXPECT_EQ(0, Run("rollback"));
  EXPECT_EQ("", Diff(start, tree.Snapshot())) << "seed " << seed;
  EXPECT_EQ(startReadOnly, ReadOnly("P/win"));

  ASSERT_EQ(1, Install()) << messages;
  EXPECT_EQ("", Diff(installed, tree.Snapshot()));
  EXPECT_EQ(0, Run("commit"));
  EXPECT_EQ(newFiles, Installed()) << "seed " << seed;
  EXPECT_EQ(ReadOnly("N/win"), ReadOnly("P/win"));
}

TEST_F(InstallTest, HotFixInstallThenRemoveGivesOld) {
  Make(Seed() + 1, true);
  const std::vector<std::string> start = tree.Snapshot();
  ASSERT_EQ(1, Install(1, true)) << messages;
  Files installed = newFiles;
  for (const auto& file : oldFiles) {
    if (newFiles.at(file.first) != file.second || flagChanged.count(file.first)) {
      installed[file.first + ".beforeSPK"] = file.second;
    }
  }
  EXPECT_EQ(installed, Installed());
  EXPECT_EQ("5\n", tree.Read("P/win/LevelHFX.txt"));
  EXPECT_TRUE(tree.Exists("P/win/control/HF1_5"));
  EXPECT_EQ(1, Run("checkfiles")) << "the hot fix's files are recorded as delivered";
  EXPECT_FALSE(tree.Exists("P/win/control/SPK.list"));
  const std::vector<std::string> once = tree.Snapshot();
  EXPECT_EQ(1, Install(1, true)) << "the same hot fix again changes nothing (unsigned: 1)";
  EXPECT_EQ("", Diff(once, tree.Snapshot()));
  EXPECT_EQ(0, Run("removehfx"));
  EXPECT_EQ("", Diff(start, tree.Snapshot()));
}

// A hot fix names the level it was made against: replayed on a tree at
// another level (a later service pack, or another table of the same level),
// or made in format 1, which names none, it is refused before any change.
TEST_F(InstallTest, AHotFixForAnotherLevelIsRefused) {
  Make(Seed() + 1, true);  // against OLD's GA level R1
  const std::string present = tree.Read("P/win/control/PRESENT");
  const std::string manifest = tree.Read("PAY/payload.manifest");
  ASSERT_NE(manifest.find("\nbase 0 R1\n"), std::string::npos) << manifest;
  // The same manifest in format 1: no base line, a flag for each mode.
  std::string one;
  std::istringstream lines(manifest);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("base ", 0) == 0) continue;
    if (line == "KOVINS-PAYLOAD 2") line = "KOVINS-PAYLOAD 1";
    if (line.rfind("file ", 0) == 0) {
      const std::string mode = line.substr(line.rfind(' ') + 1);
      line = line.substr(0, line.rfind(' ')) + ((mode[0] - '0') & 2 ? " rw" : " ro");
    }
    one += line + "\n";
  }
  struct Case {
    const char* what;
    std::string table;
    std::string manifest;
    const char* says;
  } cases[] = {
      {"a later service pack",
       Present(kPresent + std::string("toc SP 2 SP2\nitem package Core.SP2 Core\n")), manifest,
       "was made for level 0 (R1), not for the current level 2 (SP2)"},
      {"another table of the same level",
       Present("KOVINS-PRESENT 1\ntoc GA R2\nitem product Core\n"
               "item product Draw\nitem config Suite\n"),
       manifest, "was made for level 0 (R1), not for the current level 0 (R2)"},
      {"a hot fix of format 1", present, one,
       "names no service-pack level it was made for (a "
       "manifest of format 1): make it again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree.Write("P/win/control/PRESENT", c.table);
    tree.Write("PAY/payload.manifest", c.manifest);
    const std::vector<std::string> start = tree.Snapshot();
    EXPECT_EQ(-20, Install(1, true)) << messages;
    EXPECT_NE(messages.find(c.says), std::string::npos) << messages;
    EXPECT_EQ("", Diff(start, tree.Snapshot()));
  }
  tree.Write("P/win/control/PRESENT", present);
  tree.Write("PAY/payload.manifest", manifest);
  EXPECT_EQ(1, Install(1, true)) << messages;
}

}  // namespace

// A crash at every changing call, then a healthy run with the same payload;
// one failed call at every place; and a persistent fault (the call and every
// later one on its paths fail, as a file that cannot be changed): each ends
// as one uninterrupted run does once a healthy run follows, and no file of
// the tree is lost on the way. A failed call never ends in success unless
// the tree is the uninterrupted run's and no record is left, and a service
// pack shows as pending (SPK.list) only once every file is in place.
void InstallTest::FaultLoop(bool hotfix, int workers, int count, int every) {
  {
    jobs = workers;
    Make(Seed() + 2, hotfix, count);
    const MemoryTree start = MemoryTree::FromDisk(tree.root());
    enum Mode { kNone, kCrash, kFault, kPersistent };
    auto run = [&](MemoryTree& memory, Mode mode, int k) {
      FaultFileSystem seam(&memory);
      if (mode == kCrash) seam.FailFrom(k, EIO);
      if (mode == kFault) seam.FailNth(k, EIO);
      if (mode == kPersistent) seam.FailPersistently(k, EIO);
      ScopedFileSystem scoped(&seam);
      const int code = Install(1, hotfix);
      return std::make_pair(code, seam.changes());
    };
    MemoryTree expected = start;
    const auto reference = run(expected, kNone, 0);
    ASSERT_EQ(1, reference.first) << messages;
    const std::vector<std::string> final = expected.Snapshot(tree.root());
    std::set<std::string> contents;
    for (const std::string& line : start.Snapshot(tree.root())) {
      contents.insert(line.substr(line.find('=') + 1));
    }
    // The tree without the record's files.
    auto withoutRecord = [&](const MemoryTree& memory) {
      std::vector<std::string> lines;
      for (const std::string& line : memory.Snapshot(tree.root())) {
        if (line.find("/control/.kovtxn") == std::string::npos) lines.push_back(line);
      }
      return lines;
    };
    RecordProperty(hotfix ? "crash_points InstallHFX" : "crash_points InstallSP", reference.second);
    std::cout << (hotfix ? "InstallHFX" : "InstallSP") << ": " << reference.second
              << " crash points\n";
    const char* const modeNames[] = {"", "crash", "fault", "persistent fault"};
    for (int k = 1; k <= reference.second; k += every) {
      // With several jobs the order of the calls is drawn from the call
      // number, so that a failure can be run again as it happened.
      const std::string seedText = jobs > 1 ? std::to_string(k) : "";
      ScopedEnv seed("KOVInsJobsSeed", seedText.c_str());
      const std::string shown =
          ", " + std::to_string(jobs) + " jobs" + (jobs > 1 ? ", KOVInsJobsSeed " + seedText : "");
      for (const Mode mode : {kCrash, kFault, kPersistent}) {
        const std::string at = std::string(modeNames[mode]) + " at call " + std::to_string(k) +
                               " of " + std::to_string(reference.second) + shown;
        MemoryTree memory = start;
        memory.TrackPowerCuts();
        const int first = run(memory, mode, k).first;
        // Every content of the tree at the start is still somewhere.
        std::set<std::string> now;
        for (const std::string& line : memory.Snapshot(tree.root())) {
          now.insert(line.substr(line.find('=') + 1));
        }
        for (const std::string& content : contents) {
          ASSERT_TRUE(now.count(content)) << at;
        }
        const bool recorded = memory.Find(tree.Path("P/win/control/.kovtxn")) != nullptr;
        const std::string left = Diff(final, memory.Snapshot(tree.root()));
        // A run that answered success is done, and durably: nothing left
        // for a rerun, nothing a power cut now could take (but the record's
        // removal, which a rerun finishes).
        if (mode != kCrash && first >= 0) {
          EXPECT_FALSE(recorded) << at << " answered " << first
                                 << ", its record left: " << messages;
          EXPECT_EQ("", left) << at << " answered " << first << ": " << messages;
          MemoryTree cut = memory.AfterPowerCut(1);
          EXPECT_EQ("", Diff(withoutRecord(expected), withoutRecord(cut)))
              << at << " answered " << first << ", then the power went";
        }
        // Pending only with every file in place: commit and rollback take it.
        if (!hotfix && memory.Find(tree.Path("P/win/control/SPK.list"))) {
          ASSERT_EQ("", Diff(withoutRecord(expected), withoutRecord(memory)))
              << at << ": SPK.list written before the install was done";
        }
        if (first == 1 && !recorded && left.empty()) continue;
        const int resumed = run(memory, kNone, 0).first;
        EXPECT_EQ(1, resumed) << at << ": " << messages;
        ASSERT_EQ("", Diff(final, memory.Snapshot(tree.root()))) << at;
      }
    }
  }
}

namespace {

TEST_F(InstallTest, ServicePackCrashesAndFailedCallsAreFinishedByTheNextRun) { FaultLoop(false); }
TEST_F(InstallTest, HotFixCrashesAndFailedCallsAreFinishedByTheNextRun) { FaultLoop(true); }
// Staging and placement on four workers: a tree large enough for them to
// start (files in five folders), a crash and a failed call at every 131st
// call, each run's order of calls drawn from the call number.
TEST_F(InstallTest, CrashesAndFailedCallsWithFourJobsAreFinishedByTheNextRun) {
  FaultLoop(false, 4, 1500, 131);
}

// Staging split by folder over workers: the result, the messages and the
// tree are those of one job, for an install and for a refusal of a file
// that does not match (its copies taken away).
TEST_F(InstallTest, EveryNumberOfJobsInstallsAsOne) {
  struct Case {
    const char* name;
    bool changeOne;
    int code;
  } cases[] = {{"sound", false, 1}, {"one file changed", true, -25}};
  for (const Case& c : cases) {
    struct Outcome {
      int code;
      std::string messages;
      std::vector<std::string> tree;
    } one{};
    for (const int workers : {1, 4}) {
      Clear();
      Make(Seed() + 5, false, 1500);
      if (c.changeOne) ChangeOneByte(tree, "win/res/");
      const std::vector<std::string> start = tree.Snapshot();
      jobs = workers;
      const Outcome run{Install(), messages, tree.Snapshot()};
      const std::string label = std::string(c.name) + ", " + std::to_string(workers) + " jobs";
      EXPECT_EQ(c.code, run.code) << label << run.messages;
      if (c.changeOne) {
        EXPECT_EQ("", Diff(start, run.tree)) << label;
      }
      if (workers == 1) {
        one = run;
        continue;
      }
      EXPECT_EQ(one.messages, run.messages) << label;
      EXPECT_EQ("", Diff(one.tree, run.tree)) << label;
    }
  }
}

// A stop at each point where the install asks: -14 with the record kept, and
// the next run finishes with the tree of one uninterrupted run.
TEST_F(InstallTest, AStoppedInstallIsFinishedByTheNextRun) {
  const unsigned seed = Seed();
  Make(seed);
  const int finished = Install();  // 1: the payload is not signed
  ASSERT_EQ(1, finished) << messages;
  const std::vector<std::string> reference = tree.Snapshot();
  for (int at = 1;; ++at) {
    Clear();
    Make(seed);
    int code = 0;
    {
      ScopedEnv path("KOVInstallPath", tree.Path("P/win").c_str());
      KOVInsData data;
      ASSERT_EQ(0, data.Init(nullptr));
      data.InitDataMsg();
      data.SetAllowUnsigned(1);
      StopAt stop(at);
      data.SetTxnEvents(&stop);
      code = data.InstallSP(tree.Path("PAY").c_str(), 10);
      data.SetTxnEvents(nullptr);
    }
    if (code != -14) {
      ASSERT_EQ(finished, code) << "stop at " << at;
      EXPECT_EQ("", Diff(reference, tree.Snapshot())) << "stop at " << at;
      ASSERT_GT(at, 2) << "the install asked too seldom to be stopped";
      break;
    }
    EXPECT_TRUE(tree.Exists("P/win/control/.kovtxn")) << "stop at " << at;
    ASSERT_EQ(finished, Install()) << "stop at " << at << ": " << messages;
    EXPECT_EQ("", Diff(reference, tree.Snapshot())) << "stop at " << at;
  }
}

// The check pass that hashes every delivered file comes first, then the
// install's own; both know their total, the files of the manifest, from
// their first report.
TEST_F(InstallTest, TheInstallsProgressChecksFirstWithTheManifestsTotal) {
  Make(Seed());
  KOVInsPayload payload;
  KOVInsPayloadError error;
  ASSERT_EQ(0, KOVInsLoadPayload(tree.Path("PAY"), &payload, &error)) << error.reason;
  long long delivered = 0;
  for (const KOVInsPayloadPackage& package : payload.packages) delivered += package.files.size();
  ASSERT_GT(delivered, 0);
  ScopedEnv path("KOVInstallPath", tree.Path("P/win").c_str());
  KOVInsData data;
  ASSERT_EQ(0, data.Init(nullptr));
  data.SetAllowUnsigned(1);
  ProgressRecorder recorder;
  data.SetProgress(&recorder);
  EXPECT_EQ(1, data.InstallSP(tree.Path("PAY").c_str(), 10));
  data.SetProgress(nullptr);
  ExpectPasses(recorder.calls, "installsp", delivered, delivered, "install");
}

// A payload with one changed file of its second package, an install of it
// stopped while staging (the first package's copies made), then run again:
// the resumed run finds the file, takes its copies and its record away, and
// the tree is as it was before the first run.
TEST_F(InstallTest, AMismatchFoundWhenStagingAgainLeavesTheTreeAsItWas) {
  Make(Seed());
  const std::string changed = ChangeOneByte(tree, "win/res/");
  const std::vector<std::string> start = tree.Snapshot();
  {
    ScopedEnv path("KOVInstallPath", tree.Path("P/win").c_str());
    KOVInsData data;
    ASSERT_EQ(0, data.Init(nullptr));
    data.SetAllowUnsigned(1);
    StopAt stop(2);  // between the two packages
    data.SetTxnEvents(&stop);
    ASSERT_EQ(-14, data.InstallSP(tree.Path("PAY").c_str(), 10));
    data.SetTxnEvents(nullptr);
  }
  ASSERT_TRUE(tree.Exists("P/win/control/.kovtxn"));
  ASSERT_NE(std::string::npos, Diff(start, tree.Snapshot()).find(".Temp")) << "nothing staged";
  EXPECT_EQ(-25, Install()) << messages;
  EXPECT_NE(std::string::npos, messages.find(changed + ": SHA-256")) << messages;
  EXPECT_EQ("", Diff(start, tree.Snapshot()));
}

// A file system that rewrites the payload's manifest just before its
// `at`-th opening, as someone writing the payload during the install would.
class ManifestSwap : public KOVFileSystemWrapper {
 public:
  ManifestSwap(std::string manifest, std::string text, int at)
      : KOVFileSystemWrapper(KOVFileSystem::Default()),
        manifest_(std::move(manifest)),
        text_(std::move(text)),
        at_(at) {}
  int OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) override {
    if (manifest_ == path && ++opened_ == at_) {
      std::unique_ptr<KOVWriteFile> out;
      if (target()->OpenWrite(path, &out) == 0) {
        out->Append(text_.data(), text_.size());
        out->Close();
      }
    }
    return KOVFileSystemWrapper::OpenRead(path, file);
  }

 private:
  std::string manifest_, text_;
  int at_;
  int opened_ = 0;
};

// The manifest's passes read the bytes hashed for the signature: a manifest
// rewritten (still well-formed, one mode changed) after the hash, before the
// plan or before staging is refused, and the tree is as it was.
TEST_F(InstallTest, AManifestChangedWhileTheInstallReadsItIsRefused) {
  Make(Seed());
  const std::string manifest = tree.Path("PAY/payload.manifest");
  const std::string text = tree.Read("PAY/payload.manifest");
  const std::size_t flag = text.rfind(" 644\n");
  ASSERT_NE(std::string::npos, flag);
  const std::string changed = text.substr(0, flag) + " 444\n" + text.substr(flag + 5);
  struct Case {
    int opening;  // 2: the first parse, after the hash; 3: the plan; 4: staging
    int code;
    const char* says;
  } cases[] = {
      {2, -20, "the manifest changed while it was read"},
      {3, -20, "the manifest changed while it was read"},
      {4, -25, "the manifest changed while it was read"},
  };
  for (const Case& c : cases) {
    tree.Write("PAY/payload.manifest", text);
    const std::vector<std::string> start = tree.Snapshot();
    {
      ManifestSwap swap(manifest, changed, c.opening);
      ScopedFileSystem scoped(&swap);
      EXPECT_EQ(c.code, Install()) << messages;
    }
    EXPECT_NE(std::string::npos, messages.find(c.says)) << messages;
    tree.Write("PAY/payload.manifest", text);
    EXPECT_EQ("", Diff(start, tree.Snapshot())) << c.opening;
  }
}

// The SDK beside the main installation: a payload for it goes only to a
// selector of the SDK; with 20 its service-pack log and the log's backup are
// written, and a rollback with 20 puts the old log back.
TEST_F(InstallTest, AnSdkServicePackRoundTrip) {
  std::mt19937 random(Seed() + 3);
  const Files before = Generate(random, 20);
  Files after = before;
  for (auto& file : after) file.second += "+";
  after["samples/new.cpp"] = "// new";
  WriteInstallation("P", {});
  for (const char* root : {"P/ZEB2", "N/ZEB2"}) {
    const std::string r = root;
    tree.Write(r + "/control/PRESENT",
               Present("KOVINS-PRESENT 1\ntoc GA R1\nitem product CoreSDK\n"));
    tree.Write(r + "/control/CoreSDK.toc", "");
    tree.Write(r + "/LevelSPK.txt", "1\n");
    tree.Write(r + "/InstallZEB2_SPK.log", "SDK GA installed\n");
    for (const auto& file : r[0] == 'P' ? before : after)
      tree.Write(r + "/" + file.first, file.second);
  }
  KOVInsPayloadSpec request;
  request.old_folder = tree.Path("P/ZEB2");
  request.new_folder = tree.Path("N/ZEB2");
  request.out_folder = tree.Path("PAY");
  request.target = KOVInsPayload::kSdk;
  request.level = 2;
  request.name = "ZSP2";
  request.products = {"CoreSDK"};
  KOVInsPayloadReport report;
  ASSERT_EQ(0, KOVInsMakePayload(request, &report)) << report.error;
  const std::vector<std::string> start = tree.Snapshot();

  ScopedEnv path("KOVInstallPath", tree.Path("P/win").c_str());
  {
    KOVInsData data;
    ASSERT_EQ(0, data.Init(nullptr));
    data.SetAllowUnsigned(1);
    EXPECT_EQ(-26, data.InstallSP(tree.Path("PAY").c_str(), 10)) << "a payload for the SDK";
    EXPECT_EQ("", Diff(start, tree.Snapshot()));
    EXPECT_EQ(1, data.InstallSP(tree.Path("PAY").c_str(), 20));
    EXPECT_EQ(1, data.IsSPK(20));
    EXPECT_EQ(2, data.GetSPLevel(20));
  }
  EXPECT_EQ("SDK GA installed\n", tree.Read("P/ZEB2/InstallZEB2_SPK.log.beforeSPK"));
  for (const auto& file : after) EXPECT_EQ(file.second, tree.Read("P/ZEB2/" + file.first));
  KOVInsData data;
  ASSERT_EQ(0, data.Init(nullptr));
  EXPECT_EQ(0, data.Rollback(20));
  EXPECT_EQ("", Diff(start, tree.Snapshot()));
}

// Too little free space, or too few free file slots (inodes) for what the
// install makes: refused with nothing changed; with just enough, installed.
TEST_F(InstallTest, TooLittleFreeSpaceOrTooFewFileSlotsAreRefused) {
  Make(Seed());
  // A slot for each delivered file's copy, the five folders below add/, each
  // package's control list, .toc file and record of its files, the records'
  // folder, each item's .toc file, SPK.list, the level file, and the margin
  // of 1,024.
  std::uint64_t slots = 5 + 3 + 1024;
  std::istringstream lines(tree.Read("PAY/payload.manifest"));
  for (std::string line; std::getline(lines, line);) {
    const std::string record = line.substr(0, line.find(' '));
    slots += record == "file" ? 1 : record == "package" ? 3 : record == "item" ? 1 : 0;
  }
  const std::string tooFew =
      " : " + std::to_string(slots) + " files and folders needed, " + std::to_string(slots - 1);
  struct Case {
    const char* name;
    std::uint64_t bytes, slots;
    int code;
    std::string said;
  } cases[] = {
      {"the byte margin alone", 16u << 20, KOVNoSlotLimit, -29, "Too little free space"},
      {"no file slot free", 64u << 20, 0, -29, "Too few free file slots in "},
      {"one file slot too few", 64u << 20, slots - 1, -29, tooFew},
      {"just enough file slots", 64u << 20, slots, 1, "installed"},
  };
  const MemoryTree start = MemoryTree::FromDisk(tree.root());
  const std::vector<std::string> before = start.Snapshot(tree.root());
  for (const Case& c : cases) {
    MemoryTree memory = start;
    memory.SetFreeSpace(c.bytes);
    memory.SetFreeFileSlots(c.slots);
    {
      ScopedFileSystem scoped(&memory);
      EXPECT_EQ(c.code, Install()) << c.name << ": " << messages;
    }
    EXPECT_NE(std::string::npos, messages.find(c.said)) << c.name << ": " << messages;
    if (c.code != 1) {
      EXPECT_EQ("", Diff(before, memory.Snapshot(tree.root()))) << c.name;
    }
  }
}

// A file system that counts the openings of one file for reading.
class OpenCount : public KOVFileSystemWrapper {
 public:
  explicit OpenCount(std::string path)
      : KOVFileSystemWrapper(KOVFileSystem::Default()), path_(std::move(path)) {}
  int OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) override {
    if (path_ == path) ++opened;
    return KOVFileSystemWrapper::OpenRead(path, file);
  }
  int opened = 0;

 private:
  std::string path_;
};

// A manifest over the bound (a sparse one of 10 GiB, 4 KiB on disk) is
// refused at once, unsigned payloads allowed or not, its bytes unread.
TEST_F(InstallTest, AManifestOverTheBoundIsRefusedUnread) {
  Make(Seed());
  const std::string manifest = tree.Path("PAY/payload.manifest");
  for (int allowUnsigned : {0, 1}) {
    std::filesystem::resize_file(manifest, std::uintmax_t(10) << 30);
    EXPECT_EQ(-20, Install(allowUnsigned)) << messages;
    EXPECT_NE(std::string::npos, messages.find("is over 1 GiB, larger than any manifest"))
        << messages;
    std::filesystem::resize_file(manifest, 0);  // the tree's snapshot reads every file
    EXPECT_EQ(oldFiles, Installed());
  }
}

// The signed fixture payload (the demo's DesignCore.dll of service pack 4,
// signed with the test key vendor.key.pem) against trusted-key folders. The
// signature is checked before any line is parsed: a payload refused for its
// signature had its manifest read once, to hash it.
TEST_F(InstallTest, OnlyAPayloadSignedByATrustedKeyInstalls) {
  const std::string dll = "demo DesignCore.dll, service pack 4\n";
  using kovtest::Fixture;
  const std::string manifest = Fixture("payload.manifest");
  ASSERT_FALSE(manifest.empty());
  struct Case {
    const char* name;
    const char* key;        // the trusted folder's one key file, or null
    std::string signature;  // payload.sig, or "" for none
    std::string manifest;
    std::string file;
    int allowUnsigned;
    int code;
    bool privateKey = false;  // the private key lies beside the trusted one
  } cases[] = {
      {"signed by the trusted key", "vendor.pem", Fixture("vendor.sig"), manifest, dll, 0, 0},
      {"a private key beside the trusted one: a warning", "vendor.pem", Fixture("vendor.sig"),
       manifest, dll, 0, 0, true},
      {"trusted as DER", "vendor.der", Fixture("vendor.sig"), manifest, dll, 0, 0},
      {"short s padded", "vendor.pem", Fixture("vendor-short.sig"), manifest, dll, 0, 0},
      {"signed by an untrusted key", "vendor.pem", Fixture("other.sig"), manifest, dll, 0, -22},
      {"no trusted key", nullptr, Fixture("vendor.sig"), manifest, dll, 0, -22},
      {"unsigned", "vendor.pem", "", manifest, dll, 0, -21},
      {"unsigned, allowed", "vendor.pem", "", manifest, dll, 1, 1},
      {"manifest changed after signing", "vendor.pem", Fixture("vendor.sig"),
       manifest.substr(0, manifest.size() - 3) + "ro\n", dll, 1, -23},
      {"delivered file changed", "vendor.pem", Fixture("vendor.sig"), manifest,
       "demo DesignCore.dll, service pack 5\n", 0, -25},
      {"signature truncated", "vendor.pem", Fixture("vendor.sig").substr(0, 40), manifest, dll, 1,
       -24},
      {"signature garbage", "vendor.pem", "garbage\n", manifest, dll, 1, -24},
      {"a trusted key that is no key", "p384.pem", Fixture("vendor.sig"), manifest, dll, 0, -22},
  };
  for (const Case& c : cases) {
    TempTree t;
    t.Write("P/win/control/PRESENT",
            Present("KOVINS-PRESENT 1\ntoc GA R1\nitem product DesignCore\n"));
    t.Write("P/win/control/DesignCore.toc", "");
    t.Write("P/win/bin/DesignCore.dll", "demo DesignCore.dll, service pack 3\n");
    t.Write("PAY/payload.manifest", c.manifest);
    t.Write("PAY/files/win/bin/DesignCore.dll", c.file);
    if (!c.signature.empty()) t.Write("PAY/payload.sig", c.signature);
    t.MakeFolder("keys");
    if (c.key) t.Write(std::string("keys/") + c.key, Fixture(c.key));
    if (c.privateKey) t.Write("keys/vendor.key.pem", Fixture("vendor.key.pem"));
    ScopedEnv keys("KOVTrustedKeys", t.Path("keys").c_str());
    ScopedEnv path("KOVInstallPath", t.Path("P/win").c_str());
    const std::vector<std::string> before = t.Snapshot();
    KOVInsData fresh;
    ASSERT_EQ(0, fresh.Init(nullptr));
    fresh.InitDataMsg();
    fresh.SetAllowUnsigned(c.allowUnsigned);
    OpenCount count(t.Path("PAY/payload.manifest"));
    {
      ScopedFileSystem scoped(&count);
      EXPECT_EQ(c.code, fresh.InstallSP(t.Path("PAY").c_str(), 10)) << c.name;
    }
    if (c.code <= -21 && c.code >= -24) {
      EXPECT_EQ(1, count.opened) << c.name;
    }
    char* text = nullptr;
    fresh.GetDataMsg(text);
    const std::string said = text ? text : "";
    delete[] text;
    if (c.code < 0) {
      EXPECT_EQ("", Diff(before, t.Snapshot())) << c.name;
      EXPECT_FALSE(said.empty()) << c.name;
    } else {
      EXPECT_EQ(dll, t.Read("P/win/bin/DesignCore.dll")) << c.name;
      EXPECT_EQ(c.code == 1, said.find("not signed") != std::string::npos)
          << c.name << ": " << said;
      EXPECT_EQ(c.privateKey,
                said.find(t.Path("keys/vendor.key.pem") +
                          ": a private key does not belong here: not used") != std::string::npos)
          << c.name << ": " << said;
    }
  }
}

// The platform's file system with a count of free file slots of its own.
class FixedSlots : public KOVFileSystemWrapper, public KOVFileSlotCounter {
 public:
  explicit FixedSlots(std::uint64_t slots)
      : KOVFileSystemWrapper(KOVFileSystem::Default()), slots_(slots) {}
  int FreeFileSlots(const char*, std::uint64_t* slots) override {
    *slots = slots_;
    return 0;
  }

 private:
  std::uint64_t slots_;
};

TEST_F(InstallTest, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(TempTree&)> spoil;
    int code;
    int allowUnsigned;
    std::uint64_t slots = KOVNoSlotLimit;  // the free file slots
    const char* said = "";                 // a part of the messages
  } cases[] = {
      {"unsigned", [](TempTree&) {}, -21, 0},
      {"garbage signature", [](TempTree& t) { t.Write("PAY/payload.sig", "junk\n"); }, -24, 1},
      {"a name that breaks the rules",
       [](TempTree& t) {
         std::string text = t.Read("PAY/payload.manifest");
         text.replace(text.find("Core.SP2"), 8, "SPK.list");
         t.Write("PAY/payload.manifest", text);
       },
       -20, 1},
      {"a package for a product the tree does not have",
       [](TempTree& t) {
         std::string text = t.Read("PAY/payload.manifest");
         text.replace(text.find("package Core.SP2 Core\n"), 21, "package Core.SP2 Other");
         t.Write("PAY/payload.manifest", text);
       },
       -26, 1, KOVNoSlotLimit, "is for the product Other, which "},
      {"manifest malformed",
       [](TempTree& t) { t.Write("PAY/payload.manifest", "KOVINS-PAYLOAD 9\n"); }, -20, 1},
      {"a file's bytes changed", [](TempTree& t) { t.Write("PAY/files/win/bin/empty.dat", "x"); },
       -25, 1},
      {"the last file's bytes changed, its size kept",
       [](TempTree& t) { ChangeOneByte(t, "win/res/"); }, -25, 1},
      {"a file in a folder the install makes changed, its size kept",
       [](TempTree& t) { ChangeOneByte(t, "win/add/"); }, -25, 1},
      {"a file missing",
       [](TempTree& t) { std::filesystem::remove(t.Path("PAY/files/win/bin/empty.dat")); }, -25, 1},
      {"pending service pack", [](TempTree& t) { t.Write("P/win/control/SPK.list", "X\n"); }, -27,
       1},
      {"level not above",
       [](TempTree& t) {
         t.Write(
             "P/win/control/PRESENT",
             Present(std::string(kPresent) + "toc SP 2 SP2old\nitem package Core.SP2old Core\n"));
         t.Write("P/win/control/Core.SP2old.toc", "");
       },
       -27, 1},
      {"backup taken", [](TempTree& t) { t.Write("P/win/bin/empty.dat.beforeSPK", "mine"); }, -28,
       1},
      {"displaced name taken", [](TempTree& t) { t.Write("P/win/add/sub1/n1.dll.Temp", "mine"); },
       -28, 1},
      {"level backup taken", [](TempTree& t) { t.Write("P/win/LevelSPK.txt.beforeSPK", "0\n"); },
       -28, 1},
      {"control list taken", [](TempTree& t) { t.Write("P/win/control/Core.SP2", "mine"); }, -28,
       1},
      {"a folder where a file goes", [](TempTree& t) { t.MakeFolder("P/win/add/sub0/n0.dll"); },
       -28, 1},
      {"a package the table has in another case",
       [](TempTree& t) {
         t.Write("P/win/control/PRESENT",
                 Present(std::string(kPresent) + "toc SP 1 SP1\nitem package core.sp2 Core\n"));
       },
       -28, 1, KOVNoSlotLimit, "Cannot add Core.SP2 : the table of contents has core.sp2"},
      {"a configuration the table has in another case",
       [](TempTree& t) {
         std::string text = t.Read("PAY/payload.manifest");
         text.replace(text.find("package Core.SP2 Core\n"), 22,
                      "package Core.SP2 Core\nitem config suite\n");
         t.Write("PAY/payload.manifest", text);
       },
       -28, 1, KOVNoSlotLimit, "Cannot add suite : the table of contents has Suite"},
      {"too few free file slots", [](TempTree&) {}, -29, 1, 100,
       " files and folders needed, 100 free"},
  };
  Make(Seed());
  for (const Case& c : cases) {
    TempTree& t = tree;
    // Each case on a fresh copy: the spoiled files are put back afterwards.
    const std::vector<std::string> clean = t.Snapshot();
    c.spoil(t);
    const std::vector<std::string> before = t.Snapshot();
    {
      // Only that case through the wrapper: the others on the platform's own calls.
      FixedSlots slots(c.slots);
      ScopedFileSystem scoped(c.slots != KOVNoSlotLimit ? &slots : nullptr);
      EXPECT_EQ(c.code, Install(c.allowUnsigned)) << c.name << ": " << messages;
    }
    EXPECT_EQ("", Diff(before, t.Snapshot())) << c.name;
    EXPECT_FALSE(messages.empty()) << c.name;
    EXPECT_NE(std::string::npos, messages.find(c.said)) << c.name << ": " << messages;
    // Undo the spoiling.
    for (const std::string& line : before) {
      if (std::find(clean.begin(), clean.end(), line) == clean.end()) {
        std::filesystem::remove(t.Path(line.substr(0, line.find('='))));
      }
    }
    for (const std::string& line : clean) {
      const std::size_t eq = line.find('=');
      t.Write(line.substr(0, eq), line.substr(eq + 1));
    }
    std::filesystem::remove_all(t.Path("P/win/add"));
    ASSERT_EQ("", Diff(clean, t.Snapshot())) << c.name << " could not be undone";
  }
}

}  // namespace
}  // namespace kovtest
