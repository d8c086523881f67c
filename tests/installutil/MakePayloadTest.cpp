#include "KOVInsPayload.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FaultFileSystem.h"
#include "KOVFileSystem.h"
#include "KOVSha256.h"
#include "ScopedFileSystem.h"
#include "TempTree.h"

namespace {

using kovtest::TempTree;

// Adding or removing just the write bits leaves the other permissions as they were, so the file
// stays readable for comparing and copying.
void SetReadOnly(const std::string& path, bool read_only) {
  namespace fs = std::filesystem;
  const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(fs::u8path(path), write,
                  read_only ? fs::perm_options::remove : fs::perm_options::add);
}

// Uses the same hash class as the payload code, so a match shows that the manifest lists the
// digest of the right bytes; it does not test the hash algorithm itself.
std::string Hex(const std::string& content) {
  KOVSha256 hash;
  hash.Update(content.data(), content.size());
  unsigned char digest[KOV_SHA256_SIZE];
  EXPECT_EQ(hash.Final(digest), 0);
  return KOVSha256Hex(digest);
}

// OLD and NEW installations "win" below one temporary folder, each with its
// control folder and level files (never compared), and the payload's place.
const char kOldTable[] =
    "KOVINS-PRESENT 1\ntoc GA R2026\nitem product DesignCore\ntoc SP 3 SP3\nitem package "
    "DesignCore.SP3 DesignCore\n";

class MakePayloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = std::make_unique<TempTree>();
    for (const char* side : {"old", "new"}) {
      const std::string root = std::string(side) + "/win/";
      // OLD's table names the level a hot fix is made against; NEW's is not read.
      tree_->Write(root + "control/PRESENT", side == std::string("old") ? kOldTable : side);
      tree_->Write(root + "control/DesignCore.SP3", side);
      tree_->Write(root + "LevelSPK.txt", side);
      tree_->Write(root + "LevelHFX.txt", side);
      tree_->Write(root + "bin/same.dll", "same");
      tree_->Write(root + "bin/locked.res", "flag");
      tree_->Write(root + "render/r.dll", std::string("render ") + side);
    }
    tree_->Write("old/win/bin/core.dll", "core 3");
    tree_->Write("new/win/bin/core.dll", "core 4");  // same size, other bytes
    tree_->Write("new/win/bin/grown.dll", "longer");
    tree_->Write("old/win/bin/grown.dll", "short");
    tree_->Write("new/win/render/shaders/new.glsl", "void main() {}");
    tree_->Write("new/win/docs/readme.txt", "read me");
    SetReadOnly(tree_->Path("new/win/bin/locked.res"), true);
    SetReadOnly(tree_->Path("new/win/docs/readme.txt"), true);
  }
  void TearDown() override {
    for (const char* path : {"new/win/bin/locked.res", "new/win/docs/readme.txt"}) {
      if (tree_->Exists(path)) SetReadOnly(tree_->Path(path), false);
    }
  }

  // A request that succeeds as it stands, so a test that changes one field knows what caused a
  // failure. Its single package is named after product and name, DesignCore.SP4.
  KOVInsPayloadSpec Request() const {
    KOVInsPayloadSpec request;
    request.old_folder = tree_->Path("old/win");
    request.new_folder = tree_->Path("new/win");
    request.out_folder = tree_->Path("out");
    request.level = 4;
    request.name = "SP4";
    request.products = {"DesignCore"};
    return request;
  }

  // The payload's manifest, read back.
  KOVInsPayload Manifest() const {
    KOVInsPayload payload;
    KOVInsPayloadError error;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. The test goes on with whatever was read.
    EXPECT_TRUE(KOVInsReadPayload(tree_->Read("out/" KOVINS_PAYLOAD_MANIFEST), &payload, &error))
        << error.line << " " << error.reason;
    return payload;
  }

  // Every file of the payload folder, as TempTree::Snapshot lists them.
  std::vector<std::string> OutFiles() const {
    std::vector<std::string> files;
    for (const std::string& entry : tree_->Snapshot()) {
      // The comparison is with the first four characters, so "old/" and "new/" entries drop out.
      // The list is empty when the payload folder does not exist.
      if (entry.compare(0, 4, "out/") == 0) files.push_back(entry);
    }
    return files;
  }

  std::unique_ptr<TempTree> tree_;
};

TEST_F(MakePayloadTest, DeliversChangedAndAddedFilesWithHashesFlagsAndPackagesByFolder) {
  KOVInsPayloadSpec request = Request();
  request.products = {"DesignCore", "Rendering"};
  request.new_products = {"Shaders"};
  request.new_configs = {"DesignSuite2"};
  // The two folders overlap, and the deeper one wins: render/shaders/new.glsl goes to Shaders.SP4
  // and render/r.dll to Rendering.SP4. Files below no mapped folder go to the first package.
  request.maps = {{"render", "Rendering.SP4"}, {"render/shaders", "Shaders.SP4"}};
  std::vector<std::string> progress;
  request.progress = [&progress](const char* step, long long done, long long total) {
    progress.push_back(std::string(step) + " " + std::to_string(done) + "/" +
                       std::to_string(total));
  };
  KOVInsPayloadReport report;
  ASSERT_EQ(KOVInsMakePayload(request, &report), 0) << report.error;
  // Each of NEW's 7 files compared, then each of the 6 delivered copied.
  ASSERT_EQ(progress.size(), 8u + 7u);
  EXPECT_EQ(progress.front(), "compare 0/7");
  // Each step reports once at 0 and once per file: 8 calls for 7 compared files, then 7 calls for
  // 6 copied ones. So index 7 ends the comparison and index 8 starts the copying.
  EXPECT_EQ(progress[7], "compare 7/7");
  EXPECT_EQ(progress[8], "copy 0/6");
  EXPECT_EQ(progress.back(), "copy 6/6");
  EXPECT_EQ(report.unchanged, 1u);  // bin/same.dll
  EXPECT_EQ(report.added,
            (std::vector<std::string>{"win/docs/readme.txt", "win/render/shaders/new.glsl"}));
  EXPECT_EQ(report.changed, (std::vector<std::string>{"win/bin/core.dll", "win/bin/grown.dll",
                                                      "win/bin/locked.res", "win/render/r.dll"}));

  const KOVInsPayload payload = Manifest();
  EXPECT_EQ(payload.install_folder, "win");
  EXPECT_EQ(payload.level, 4);
  ASSERT_EQ(payload.packages.size(), 3u);
  struct Case {
    std::size_t package;
    std::string name;
    std::string product;
    std::string items;               // "product X", "config Y", blank-separated
    std::vector<std::string> files;  // "path ro|rw"
  } cases[] = {
      {0,
       "DesignCore.SP4",
       "DesignCore",
       "config DesignSuite2 ",
       {"win/bin/core.dll rw", "win/bin/grown.dll rw", "win/bin/locked.res ro",
        "win/docs/readme.txt ro"}},
      {1, "Rendering.SP4", "Rendering", "", {"win/render/r.dll rw"}},
      {2, "Shaders.SP4", "Shaders", "product Shaders ", {"win/render/shaders/new.glsl rw"}},
  };
  // A new product is listed in the package of that product, Shaders.SP4, while the new
  // configuration goes to the first package. Rendering is not new and so adds no item.
  for (const Case& c : cases) {
    const KOVInsPayloadPackage& package = payload.packages[c.package];
    EXPECT_EQ(package.name, c.name);
    EXPECT_EQ(package.product, c.product);
    std::string items;
    for (const KOVInsPayloadItem& item : package.items) {
      items +=
          (item.kind == KOVInsPayloadItem::kProduct ? "product " : "config ") + item.name + " ";
    }
    EXPECT_EQ(items, c.items) << c.name;
    std::vector<std::string> files;
    for (const KOVInsPayloadFile& file : package.files) {
      // The flag comes from NEW: locked.res is writable in OLD but must be listed as read-only.
      files.push_back(file.path + (file.read_only ? " ro" : " rw"));
      // The delivered copy is NEW's file, with the size and digest listed.
      const std::string content = tree_->Read("new/" + file.path);
      // Listed paths begin with the installation folder's name, win/, so the same path fits below
      // both new/ and out/files/.
      EXPECT_EQ(tree_->Read("out/files/" + file.path), content) << file.path;
      EXPECT_EQ(file.size, content.size()) << file.path;
      EXPECT_EQ(file.sha256, Hex(content)) << file.path;
    }
    EXPECT_EQ(files, c.files) << c.name;
  }
  // In package order: core.dll, grown.dll, locked.res, readme.txt, r.dll and new.glsl, 47 bytes in
  // all. The unchanged same.dll is not counted.
  EXPECT_EQ(report.bytes, 6u + 6 + 4 + 7 + 10 + 14);
}

// The same trees give bin/core.dll here instead of win/bin/core.dll, both in the manifest and
// below out/files. Without maps, all 6 delivered files land in the one package.
TEST_F(MakePayloadTest, AnSdkPayloadNamesItsPathsFromTheSdkFolderItself) {
  KOVInsPayloadSpec request = Request();
  request.target = KOVInsPayload::kSdk;
  request.kind = KOVInsPayload::kHotFix;
  request.level = 7;
  request.name = "HF4_7";
  KOVInsPayloadReport report;
  ASSERT_EQ(KOVInsMakePayload(request, &report), 0) << report.error;
  const KOVInsPayload payload = Manifest();
  EXPECT_EQ(payload.target, KOVInsPayload::kSdk);
  EXPECT_EQ(payload.kind, KOVInsPayload::kHotFix);
  ASSERT_EQ(payload.packages.size(), 1u);
  EXPECT_EQ(payload.packages[0].name, "DesignCore.HF4_7");
  ASSERT_EQ(payload.packages[0].files.size(), 6u);
  EXPECT_EQ(payload.packages[0].files[0].path, "bin/core.dll");
  EXPECT_TRUE(tree_->Exists("out/files/bin/core.dll"));
}

// A refusal writes nothing: no payload folder, no file.
TEST_F(MakePayloadTest, RefusesRemovedFilesBadOptionsAndATakenOutFolderWritingNothing) {
  struct Case {
    const char* what;
    std::function<void(KOVInsPayloadSpec&, TempTree&)> change;
    int error;
    const char* says;     // a part of the error
    const char* refused;  // a part of the first refused path, or ""
  } cases[] = {
      {"a file removed", [](KOVInsPayloadSpec&, TempTree& t) { t.Write("old/win/bin/gone", "x"); },
       EINVAL, "cannot deliver: 1 refused path", "OLD bin/gone (missing in NEW"},
      {"a file where OLD has a folder",
       [](KOVInsPayloadSpec&, TempTree& t) {
         t.MakeFolder("old/win/was-folder");
         t.Write("new/win/was-folder", "x");
       },
       EINVAL, "cannot deliver: 1 refused path", "NEW was-folder (a folder in OLD)"},
      {"a bad name in NEW", [](KOVInsPayloadSpec&, TempTree& t) { t.Write("new/win/a b", "x"); },
       EINVAL, "cannot deliver: 1 refused path", "NEW a b (a blank"},
      {"a new backup name",
       [](KOVInsPayloadSpec&, TempTree& t) { t.Write("new/win/bin/x.beforeSPK", "x"); }, EINVAL,
       "cannot deliver: 1 refused path", "NEW bin/x.beforeSPK"},
      {"no product", [](KOVInsPayloadSpec& s, TempTree&) { s.products.clear(); }, EINVAL,
       "at least one product", ""},
      {"two products that differ in case alone",
       [](KOVInsPayloadSpec& s, TempTree&) {
         s.products = {"DesignCore", "designcore"};
       },
       EINVAL, "\"designcore.SP4\" comes twice: \"DesignCore.SP4\" differs in case alone", ""},
      {"a bad name", [](KOVInsPayloadSpec& s, TempTree&) { s.name = "SP 4"; }, EINVAL,
       "bad name \"SP 4\"", ""},
      {"a bad level", [](KOVInsPayloadSpec& s, TempTree&) { s.level = 0; }, EINVAL, "bad level",
       ""},
      {"a hot fix level",
       [](KOVInsPayloadSpec& s, TempTree&) {
         s.kind = KOVInsPayload::kHotFix;
         s.level = 256;
       },
       EINVAL, "1 to 255", ""},
      {"a hot fix adding a product",
       [](KOVInsPayloadSpec& s, TempTree&) {
         s.kind = KOVInsPayload::kHotFix;
         s.new_products = {"X"};
       },
       EINVAL, "packages only", ""},
      {"a map to no package",
       [](KOVInsPayloadSpec& s, TempTree&) {
         s.maps = {{"render", "Rendering.SP4"}};
       },
       EINVAL, "no package \"Rendering.SP4\"", ""},
      {"a map of a bad folder",
       [](KOVInsPayloadSpec& s, TempTree&) {
         s.maps = {{"../render", "DesignCore.SP4"}};
       },
       EINVAL, "bad folder", ""},
      {"a missing OLD", [](KOVInsPayloadSpec& s, TempTree& t) { s.old_folder = t.Path("none"); },
       ENOENT, "cannot list", ""},
      {"an OUT not empty", [](KOVInsPayloadSpec&, TempTree& t) { t.Write("out/x", "x"); }, EEXIST,
       "not a new or empty folder", ""},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    KOVInsPayloadSpec request = Request();
    c.change(request, *tree_);
    const std::vector<std::string> before = OutFiles();
    KOVInsPayloadReport report;
    EXPECT_EQ(KOVInsMakePayload(request, &report), c.error) << c.what;
    EXPECT_NE(report.error.find(c.says), std::string::npos) << c.what << ": " << report.error;
    if (*c.refused) {
      ASSERT_FALSE(report.refused.empty()) << c.what;
      EXPECT_NE(report.refused[0].find(c.refused), std::string::npos)
          << c.what << ": " << report.refused[0];
    } else {
      EXPECT_TRUE(report.refused.empty()) << c.what;
    }
    EXPECT_EQ(OutFiles(), before) << c.what;
    if (before.empty()) {
      EXPECT_FALSE(tree_->Exists("out")) << c.what;
    }
  }
}

// A folder or file that cannot be read fails the run before anything is
// written, naming it.
TEST_F(MakePayloadTest, AnUnreadableFolderOrFileFailsBeforeAnyWrite) {
  // Both trees are covered, for listing and for reading. same.dll ends up undelivered, but it has
  // to be read to learn that it is unchanged, so failing to read it stops the run too.
  struct Case {
    const char* path;
    const char* says;
  } cases[] = {
      {"new/win/render", "cannot list "},
      {"old/win/bin", "cannot list "},
      {"old/win/bin/core.dll", "cannot read "},
      {"new/win/bin/same.dll", "cannot read "},
  };
  for (const Case& c : cases) {
    kovtest::FaultFileSystem faults;
    faults.DenyRead(tree_->Path(c.path), EACCES);
    // Declared after faults, so it is destroyed first and the installed file system never outlives
    // the object it points to.
    kovtest::ScopedFileSystem scoped(&faults);
    KOVInsPayloadReport report;
    EXPECT_EQ(KOVInsMakePayload(Request(), &report), EACCES) << c.path;
    EXPECT_EQ(report.error, c.says + tree_->Path(c.path) + ": " + std::strerror(EACCES)) << c.path;
    // Counts the calls that change something, so it also catches a file or folder that was created
    // and then removed again.
    EXPECT_EQ(faults.changes(), 0) << c.path;
  }
}

// A failed write at any point leaves no file of the payload behind: without
// its manifest and every file, a folder is no payload.
TEST_F(MakePayloadTest, AFailedCallAtAnyPointLeavesNoFileOfThePayload) {
  int calls = 0;
  {
    kovtest::FaultFileSystem counter;
    kovtest::ScopedFileSystem scoped(&counter);
    KOVInsPayloadReport report;
    ASSERT_EQ(KOVInsMakePayload(Request(), &report), 0) << report.error;
    calls = counter.changes();
  }
  ASSERT_GT(calls, 10);
  for (int n = 1; n <= calls; ++n) {
    std::filesystem::remove_all(std::filesystem::u8path(tree_->Path("out")));
    kovtest::FaultFileSystem faults;
    faults.FailNth(n, ENOSPC);
    KOVInsPayloadReport report;
    int result;
    {
      kovtest::ScopedFileSystem scoped(&faults);
      result = KOVInsMakePayload(Request(), &report);
    }
    // A failed removal of the cleanup itself may leave a file, never a manifest.
    const bool cleanup_failed = faults.Log().size() >= static_cast<std::size_t>(n) &&
                                faults.Log()[n - 1].compare(0, 6, "remove") == 0;
    EXPECT_NE(result, 0) << "call " << n;
    EXPECT_FALSE(report.error.empty()) << "call " << n;
    EXPECT_FALSE(tree_->Exists("out/" KOVINS_PAYLOAD_MANIFEST)) << "call " << n;
    if (!cleanup_failed) {
      EXPECT_EQ(OutFiles(), std::vector<std::string>{}) << "call " << n;
      EXPECT_FALSE(tree_->Exists("out")) << "call " << n << ": the folders it made stay";
    }
  }
}

// A stop asked for before any file's copy ends the make with ECANCELED and
// nothing in OUT: an OUT it made is gone, an empty one it was given stays
// empty, and the next run into it writes the payload.
TEST_F(MakePayloadTest, AStopAtAnyFileLeavesNothingAndARerunWrites) {
  for (const bool given : {false, true}) {
    for (int stopAt = 1;; ++stopAt) {
      std::filesystem::remove_all(std::filesystem::u8path(tree_->Path("out")));
      if (given) tree_->MakeFolder("out");
      int asked = 0;
      KOVInsPayloadReport report;
      KOVInsPayloadDeltaReport deltas;
      const int result = KOVInsMakePayload(Request(), KOVInsPayloadDeltaSpec(), &report, &deltas,
                                           [&asked, stopAt] { return ++asked == stopAt; });
      const std::string what =
          (given ? "an empty OUT, stop at " : "stop at ") + std::to_string(stopAt);
      if (result == 0) {
        ASSERT_GT(stopAt, 2) << "no stop was asked for";
        break;  // past the last file
      }
      EXPECT_EQ(result, ECANCELED) << what << ": " << report.error;
      EXPECT_NE(report.error.find("stopped on request"), std::string::npos) << what;
      EXPECT_EQ(OutFiles(), std::vector<std::string>{}) << what;
      EXPECT_EQ(tree_->Exists("out"), given) << what;
      if (given) {
        std::vector<KOVFolderEntry> entries;
        ASSERT_EQ(KOVReadFolder(tree_->Path("out").c_str(), &entries), 0) << what;
        EXPECT_TRUE(entries.empty()) << what << ": " << entries.front().name;
      }
      ASSERT_EQ(KOVInsMakePayload(Request(), &report), 0) << what << ": " << report.error;
      EXPECT_TRUE(tree_->Exists("out/" KOVINS_PAYLOAD_MANIFEST)) << what;
    }
  }
}

}  // namespace
