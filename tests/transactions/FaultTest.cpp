// Faults injected through the file-system seam: a file that cannot be
// deleted, a control list that fails at its second opening or in the middle
// of its reading, a PRESENT that cannot be put in place.
#include <algorithm>
#include <cerrno>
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

  int OpenRead(const char* p, std::unique_ptr<KOVReadFile>* file) override {
    bool chosen = path == p;
    if (chosen && ++openings_ == failOpening) return EACCES;
    int error = FaultFileSystem::OpenRead(p, file);
    if (error == 0 && chosen && readable >= 0) {
      file->reset(new BrokenRead(std::move(*file), readable));
    }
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
// backup.
TEST_F(FaultTest, AFileThatCannotBeDeleted) {
  struct Case {
    const char* what;
    int selector;  // 0 for RemoveHFX
    std::string file;
    bool displaced;
  } cases[] = {
      {"main", 10, Main("code/bin/draft.dll"), true},
      {"hot fix", 0, Main("code/bin/hotfix.dll"), true},
      {"sdk", 20, Sdk("code/sdk.lib"), false},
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
    EXPECT_EQ(0, run(fs, fresh)) << c.what;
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
  struct Case {
    int operation;  // 0 Rollback, 1 Commit
    int code;
    const char* message;
  } cases[] = {{0, -9, "Error Rollback - Cannot open file "},
               {1, -6, "Error Commit - Cannot open file "}};
  for (const Case& c : cases) {
    FlakyReads fs;
    fs.failOpening = 2;
    Outcome run = RunOnFreshTree(nullptr, [&](KOVInsData& d) {
      fs.path = std::string(d.GetUnloadDirOS()) + Sep() + "control" + Sep() + "Drafting.SP3";
      ScopedFileSystem scoped(&fs);
      return c.operation == 0 ? d.Rollback(10) : d.Commit(10);
    });
    EXPECT_EQ(c.code, run.code);
    if (c.operation == 0) {
      EXPECT_EQ("design SP2", run.changes[Main("code/bin/design.dll")]);
      EXPECT_EQ(kGone, run.changes[Main("control/DesignCore.SP3")]);
      EXPECT_EQ(0u, run.changes.count(Main("code/bin/draft.dll")));
    } else {
      EXPECT_EQ(kGone, run.changes[Main("code/bin/design.dll.beforeSPK")]);
      EXPECT_EQ(0u, run.changes.count(Main("code/bin/draft.dll.beforeSPK")));
    }
    EXPECT_EQ(0u, run.changes.count(Main("control/PRESENT")));
    EXPECT_EQ(0u, run.changes.count(Main("control/SPK.list")));
    EXPECT_EQ(0u, run.changes.count(Main("LevelSPK.txt.beforeSPK")));
    EXPECT_EQ(std::string(c.message) + fs.path + " : " + Error(EACCES) + "\n\n", run.text);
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
