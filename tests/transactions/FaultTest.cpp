// Faults injected through the file-system seam: a file that cannot be
// deleted, a control list that fails at its second opening or in the middle
// of its reading, a PRESENT that cannot be put in place.
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FaultFileSystem.h"
#include "ScopedFileSystem.h"
#include "TxnFixture.h"

namespace kovtest {
namespace {

// A FaultFileSystem whose reads of one file can fail too: its nth opening,
// or every read once `readable` bytes of it have been handed out.
class FlakyReads : public FaultFileSystem {
 public:
  std::string path;
  int failOpening = 0;
  long long readable = -1;

  std::string breakAt;  // or reads fail where this text first starts in the file

  int OpenRead(const char* p, std::unique_ptr<KOVReadFile>* file) override {
    bool chosen = path == p;
    if (chosen && ++openings_ == failOpening) return EACCES;
    long long left = readable;
    if (chosen && !breakAt.empty()) {
      std::ifstream in(p, std::ios::binary);
      const std::string content((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
      const std::size_t at = content.find(breakAt);
      if (at != std::string::npos) left = static_cast<long long>(at);
    }
    int error = FaultFileSystem::OpenRead(p, file);
    if (error == 0 && chosen && left >= 0) file->reset(new BrokenRead(std::move(*file), left));
    return error;
  }

 private:
  class BrokenRead : public KOVReadFile {
   public:
    BrokenRead(std::unique_ptr<KOVReadFile> file, long long left)
        : file_(std::move(file)), left_(left) {}
    long long Read(char* buffer, std::size_t n, int* error) override {
      if (left_ <= 0) {
        *error = EIO;
        return -1;
      }
      long long got = file_->Read(buffer, std::min<std::size_t>(n, left_), error);
      if (got > 0) left_ -= got;
      return got;
    }

   private:
    std::unique_ptr<KOVReadFile> file_;
    long long left_;
  };
  int openings_ = 0;
};

// A file that can be neither deleted nor replaced while it is in place (in
// use, say), but can be moved away.
class StuckFile : public FaultFileSystem {
 public:
  explicit StuckFile(std::string path) : path_(std::move(path)) {}

  int Remove(const char* p) override {
    if (path_ == p) FailNth(changes() + 1, EBUSY);
    return FaultFileSystem::Remove(p);
  }
  int Rename(const char* from, const char* to) override {
    return Move(from, to, [&] { return FaultFileSystem::Rename(from, to); });
  }
  int RenameOver(const char* from, const char* to) override {
    return Move(from, to, [&] { return FaultFileSystem::RenameOver(from, to); });
  }

 private:
  template <typename Call>
  int Move(const char* from, const char* to, Call call) {
    if (path_ == to && !movedAway_) FailNth(changes() + 1, EBUSY);
    int result = call();
    if (result == 0 && path_ == from) movedAway_ = true;
    return result;
  }

  std::string path_;
  bool movedAway_ = false;
};

// The number of the changing call whose log line is `line`, 0 when none is.
int ChangeNumber(const std::vector<std::string>& log, const std::string& line) {
  auto it = std::find(log.begin(), log.end(), line);
  return it == log.end() ? 0 : static_cast<int>(it - log.begin()) + 1;
}

using FaultTest = TxnTest;

// A regular file that cannot be deleted or replaced (in use, say): the main
// installation and the hot fix displace it; the SDK leaves it with its
// backup, a step that failed.
TEST_F(FaultTest, AFileThatCannotBeDeleted) {
  struct Case {
    const char* what;
    int selector;  // 0 for RemoveHFX
    std::string file;
    bool displaced;
    int code;
  } cases[] = {
      {"main", 10, Main("code/bin/draft.dll"), true, 0},
      {"hot fix", 0, Main("code/bin/hotfix.dll"), true, 0},
      {"sdk", 20, Sdk("code/sdk.lib"), false, -13},
  };
  for (const Case& c : cases) {
    auto run = [&c](FaultFileSystem& fs, TempTree& fresh) {
      InstallTreeBuilder build(fresh);
      build.Standard();
      build.Write(c.file + ".Temp", "older displaced");
      KOVInsData object;
      EXPECT_EQ(0, build.Init(object)) << c.what;
      char* name = nullptr;
      object.GetHFXLevel(name);
      ScopedFileSystem scoped(&fs);
      return c.selector == 0 ? object.RemoveHFX() : object.Rollback(c.selector);
    };
    TempTree fresh;
    StuckFile fs(fresh.Path(c.file));
    EXPECT_EQ(c.code, run(fs, fresh)) << c.what;
    std::string file = fresh.Path(c.file);
    std::vector<std::string> log = fs.Log();
    int n = ChangeNumber(log, "remove " + file + " failed");
    ASSERT_GT(n, 0) << c.what;
    std::vector<std::string> after(log.begin() + (n - 1),
                                   log.begin() + std::min<int>(n + 4, log.size()));
    if (c.displaced) {
      EXPECT_EQ((std::vector<std::string>{"remove " + file + " failed", "reset " + file + ".Temp",
                                          "remove " + file + ".Temp",
                                          "rename " + file + " -> " + file + ".Temp",
                                          "rename " + file + ".beforeSPK -> " + file}),
                after)
          << c.what;
      EXPECT_EQ(c.selector == 0 ? "hotfix HF" : "draft SP3", fresh.Read(c.file + ".Temp"));
      EXPECT_FALSE(fresh.Exists(c.file + ".beforeSPK")) << c.what;
    } else {
      EXPECT_EQ("lib ZSP1", fresh.Read(c.file)) << c.what;
      EXPECT_EQ("lib ZGA", fresh.Read(c.file + ".beforeSPK")) << c.what;
      EXPECT_EQ("older displaced", fresh.Read(c.file + ".Temp")) << c.what;
      EXPECT_EQ(0, ChangeNumber(log, "rename " + file + " -> " + file + ".Temp")) << c.what;
    }
  }
}

// A control list that opened at the check but not at its turn: the packages
// before it are done, as far as a package goes without PRESENT.
TEST_F(FaultTest, AControlListThatFailsAtItsTurn) {
  FlakyReads fs;
  fs.failOpening = 2;
  Outcome run = RunOnFreshTree(nullptr, [&](KOVInsData& d) {
    fs.path = std::string(d.GetUnloadDirOS()) + Sep() + "control" + Sep() + "Drafting.SP3";
    ScopedFileSystem scoped(&fs);
    return d.Commit(10);
  });
  EXPECT_EQ(-6, run.code);
  EXPECT_EQ(kGone, run.changes[Main("code/bin/design.dll.beforeSPK")]);
  EXPECT_EQ(0u, run.changes.count(Main("code/bin/draft.dll.beforeSPK")));
  EXPECT_EQ(0u, run.changes.count(Main("control/PRESENT")));
  EXPECT_EQ(0u, run.changes.count(Main("control/SPK.list")));
  EXPECT_EQ(0u, run.changes.count(Main("LevelSPK.txt.beforeSPK")));
  EXPECT_EQ("Error Commit - Cannot open file " + fs.path + " : " + Error(EACCES) + "\n\n",
            run.text);
}

// A rollback and a hot-fix removal restore from their record, written and
// read back once the checks are done. When its reading breaks off (a
// rollback's at its second package, a hot-fix removal's at its first entry),
// what was read is restored, every list stays with the record, and the next
// run ends as one that was never stopped.
TEST_F(FaultTest, ARecordThatBreaksOffAtItsTurnIsFinishedByTheNextRun) {
  struct Case {
    const char* what;
    int selector;         // 10 Rollback, 0 RemoveHFX
    const char* breakAt;  // the record's reading fails here
    int code;
    const char* message;   // the failure's text up to the record's path
    const char* end;       // its text after the errno text
    const char* restored;  // a file restored before the failure, or null
  } cases[] = {
      {"rollback", 10, "L Drafting.SP3", -7, "Error Rollback - Cannot open file ", " \n\n",
       "code/bin/design.dll"},
      {"hot fix", 0, "E ", -9, "Error Removing hot fix - Cannot open file ", "\n\n", nullptr},
  };
  for (const Case& c : cases) {
    auto operation = [&c](KOVInsData& d) {
      if (c.selector) return d.Rollback(c.selector);
      char* name = nullptr;
      d.GetHFXLevel(name);
      return d.RemoveHFX();
    };
    Outcome plain = RunOnFreshTree(nullptr, operation);

    TempTree fresh;
    InstallTreeBuilder build(fresh);
    build.Standard();
    const std::vector<std::string> start = fresh.Snapshot();
    FlakyReads fs;
    fs.path = fresh.Path(Main("control/.kovtxn"));
    fs.breakAt = c.breakAt;
    KOVInsData stopped;
    ASSERT_EQ(0, build.Init(stopped));
    stopped.InitDataMsg();
    {
      ScopedFileSystem scoped(&fs);
      EXPECT_EQ(c.code, operation(stopped)) << c.what;
    }
    char* text = nullptr;
    stopped.GetDataMsg(text);
    EXPECT_EQ(c.message + fs.path + " : " + Error(EIO) + c.end, text ? text : "") << c.what;
    delete[] text;
    // What was done is what the plain run did to the same files; the lists,
    // PRESENT and the second package's files are untouched.
    TreeChanges changes = Changes(start, fresh.Snapshot());
    EXPECT_EQ(1u, changes.erase(Main("control/.kovtxn"))) << c.what;
    for (const auto& change : changes) {
      const auto done = plain.changes.find(change.first);
      EXPECT_TRUE(done != plain.changes.end() && done->second == change.second)
          << c.what << ": " << change.first;
    }
    for (const char* kept : {"control/DesignCore.SP3", "control/Drafting.SP3", "control/HF3_7",
                             "control/PRESENT", "control/SPK.list", "code/bin/draft.dll"}) {
      EXPECT_EQ(0u, changes.count(Main(kept))) << c.what << ": " << kept;
    }
    if (c.restored) {
      EXPECT_EQ(1u, changes.count(Main(c.restored))) << c.what;
    }

    KOVInsData again;
    ASSERT_EQ(0, build.Init(again));
    again.InitDataMsg();
    EXPECT_EQ(plain.code, operation(again)) << c.what;
    EXPECT_EQ(plain.changes, Changes(start, fresh.Snapshot())) << c.what;
  }
}

// Reading stops in the middle of a control list: the list stays, the result
// is its open failure, and nothing after it is done.
TEST_F(FaultTest, AReadErrorInAControlListIsNoSuccess) {
  StartStandard();
  FlakyReads fs;
  fs.path = P(Main("control/Drafting.SP3"));
  fs.readable = 10;
  {
    ScopedFileSystem scoped(&fs);
    EXPECT_EQ(-9, data.Rollback(10));
  }
  EXPECT_TRUE(tree.Exists(Main("control/Drafting.SP3")));
  EXPECT_TRUE(tree.Exists(Main("control/SPK.list")));
  EXPECT_EQ("draft SP3", tree.Read(Main("code/bin/draft.dll")));
  EXPECT_EQ("Error Rollback - Cannot open file " + fs.path + " : " + Error(EIO) + "\n\n",
            Messages());
}

TEST_F(FaultTest, AServicePackListReadErrorChangesNothing) {
  StartStandard();
  FlakyReads fs;
  fs.path = P(Main("control/SPK.list"));
  fs.readable = 5;
  {
    ScopedFileSystem scoped(&fs);
    EXPECT_EQ(-4, data.Commit(10));
  }
  EXPECT_EQ(TreeChanges(), Changed());
  EXPECT_EQ("Error Commit - Cannot open file " + fs.path + " : " + Error(EIO) + " \n\n",
            Messages());
}

// Each step of putting the new PRESENT in place can fail: the old one stays,
// no temporary file is left, and the operation says why.
TEST_F(FaultTest, APresentThatCannotBePutInPlace) {
  // The number of each step's call, from a run that records only.
  FaultFileSystem recorder;
  Outcome probe = RunOnFreshTree(nullptr, [&recorder](KOVInsData& d) {
    ScopedFileSystem scoped(&recorder);
    return d.Rollback(10);
  });
  ASSERT_EQ(0, probe.code);
  std::vector<std::string> log = recorder.Log();
  const char* steps[] = {"openwrite", "write", "sync", "renameover"};
  for (const char* step : steps) {
    int n = 0;
    for (std::size_t i = 0; i < log.size() && n == 0; ++i) {
      if (log[i].rfind(std::string(step) + " ", 0) == 0 &&
          log[i].find(".PRESENT~") != std::string::npos) {
        n = static_cast<int>(i) + 1;
      }
    }
    ASSERT_GT(n, 0) << step;

    FaultFileSystem fs;
    fs.FailNth(n, ENOSPC);
    Outcome run = RunOnFreshTree(nullptr, [&fs](KOVInsData& d) {
      ScopedFileSystem scoped(&fs);
      return d.Rollback(10);
    });
    EXPECT_EQ(-10, run.code) << step;
    EXPECT_EQ(0u, run.changes.count(Main("control/PRESENT"))) << step;
    EXPECT_EQ(0u, run.changes.count(Main("control/.PRESENT~"))) << step;
    EXPECT_EQ(0u, run.changes.count(Main("control/SPK.list"))) << step;
    EXPECT_EQ("Error Rollback - Cannot update file " + run.Path(Main("control/PRESENT")) + " : " +
                  Error(ENOSPC) + "\n\n",
              run.text)
        << step;
  }
}

}  // namespace
}  // namespace kovtest
