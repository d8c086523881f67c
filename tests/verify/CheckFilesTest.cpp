// KOVInsData::CheckFiles on trees installed from payloads: each planted fault
// found exactly (and alike with several jobs), the records kept true by a
// rollback and a hot-fix removal, and a tree without records told apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KOVInsData.h"
#include "PayloadInstaller.h"
#include "TempTree.h"

namespace kovtest {
namespace {

namespace fs = std::filesystem;
using Kind = KOVInsFileFinding::Kind;

// What a receiver was told, one text per finding: "<kind> <list> <path>".
struct Collect : KOVInsFileFindings {
  std::vector<std::string> seen;
  // Both vectors grow together, so seen[i] and last[i] tell of the same finding. The text must
  // keep the form that K builds, since the tests compare the two as whole strings.
  void OnFinding(const KOVInsFileFinding& f) override {
    seen.push_back(std::to_string(f.kind) + " " + f.list + " " + f.path);
    last.push_back({f.foundSize, f.foundSha256, f.expectedSha256, f.reason});
  }
  // Strings of its own, so the hashes and the reason can still be read after CheckFiles has
  // returned.
  struct Texts {
    unsigned long long foundSize;
    std::string found, expected, reason;
  };
  // One entry for each finding, in the order they came, not just the final one.
  std::vector<Texts> last;
};

// The result, the findings and the stream's lines of one CheckFiles.
struct Outcome {
  // As the tests expect it: 1 when no file is at fault, 2 when a fault was found, 0 when no list
  // has a record, -1 when there was nothing to check.
  int result;
  std::vector<std::string> findings;
  // The message stream split at its newlines, without line ends; empty when no text was handed
  // out.
  std::vector<std::string> lines;
  Collect collect;
};

// Runs one check with a new KOVInsData, so nothing is carried over from an earlier one. Init gets
// no path; the environment variable names the installation while this function runs. Selector 10
// is the main installation, 20 the SDK, which is found through the same install path.
std::unique_ptr<Outcome> Check(const PayloadInstaller& installer, int selector = 10, int jobs = 1) {
  ScopedEnv path("KOVInstallPath", installer.installPath().c_str());
  KOVInsData data;
  EXPECT_EQ(data.Init(nullptr), 0);
  EXPECT_EQ(data.SetJobs(jobs), jobs);
  // On the heap, because `data` is given the address of `collect`: returning the pointer does not
  // move the outcome, and it outlives `data`.
  auto run = std::make_unique<Outcome>();
  data.SetFileFindings(&run->collect);
  // The stream must be open before the check, or its lines are not collected.
  data.InitDataMsg();
  run->result = data.CheckFiles(selector);
  char* text = nullptr;
  data.GetDataMsg(text);
  // The caller owns the text and frees it with delete[]; a null text is fine here too.
  std::unique_ptr<char[]> owned(text);
  std::string all = text ? text : "";
  // With "ab\r\ncd" the first newline is at 3, which gives "ab" without its '\r'; the next start
  // is 4, no newline follows, so the end is 6 and "cd" is the second line. A newline at the very
  // end adds no empty line, but an empty line in the middle is kept, and would upset the tests'
  // line counts.
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    run->lines.push_back(line);
    start = end + 1;
  }
  run->findings = run->collect.seen;
  return run;
}

// The text Collect makes of the same finding. Without a path it ends in a space, as "<kind>
// Drafting.SP1 ", which the line check in the first test relies on.
std::string K(Kind kind, const std::string& list, const std::string& path = "") {
  return std::to_string(kind) + " " + list + " " + path;
}

// GA, service pack 1 committed (two packages), service pack 2 pending: its
// DesignCore package replaces win/bin/a.dll and adds win/bin/new.dll.
struct Installed {
  // The later package answers for a file that two of them deliver. So a.dll and new.dll are judged
  // by DesignCore.SP2, b.res and c.cfg by DesignCore.SP1, and d.dll by Drafting.SP1; the expected
  // findings below rest on this. The `true` after b.res delivers it read-only.
  Installed() {
    installer.Ga({"DesignCore", "Drafting"});
    installer.ServicePack(1, "SP1",
                          {{"DesignCore.SP1",
                            "DesignCore",
                            {{"win/bin/a.dll", "a, service pack 1"},
                             {"win/bin/b.res", "resources", true},
                             {"win/data/c.cfg", "configuration of service pack 1"}}},
                           {"Drafting.SP1", "Drafting", {{"win/draft/d.dll", "drafting"}}}},
                          false);
    installer.ServicePack(
        2, "SP2",
        {{"DesignCore.SP2",
          "DesignCore",
          {{"win/bin/a.dll", "a, service pack 2"}, {"win/bin/new.dll", "added by 2"}}}},
        true);
  }
  // This body runs before the members are destroyed, so the tree is still there. Windows refuses
  // to delete a read-only file, hence the write permission is put back first.
  ~Installed() {
    // Read-only files go with the tree.
    for (auto& entry : fs::recursive_directory_iterator(fs::u8path(tree.root()))) {
      // The form with an error code does not throw; an exception leaving a destructor would end
      // the whole test program.
      std::error_code ec;
      // Changing permissions follows a link, and would touch its target instead.
      if (!entry.is_symlink()) {
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ec);
      }
    }
  }
  // The path of `relative` below the base folder, in the platform's form.
  std::string At(const std::string& relative) const { return tree.Path(installer.Below(relative)); }
  // Writes `content` to `relative` below the base folder.
  void Write(const std::string& relative, const std::string& content) const {
    tree.Write(installer.Below(relative), content);
  }
  // The folder of the records, with its closing slash: a list's name appended to it gives that
  // list's record.
  std::string Records() const { return installer.install() + "/control/.kovhash/"; }

  // Must stay declared before `installer`, which is built on it; members are made in this order
  // and destroyed in reverse.
  TempTree tree;
  PayloadInstaller installer{tree};
};

// The modified byte keeps the length: "a, service pack 2" and "a, service pack 3" both have 17
// bytes, so only the content can give it away. Findings are compared as whole vectors, so an extra
// one, a lacking one or another order fails the case.
TEST(CheckFiles, FindsExactlyThePlantedFault) {
  struct Case {
    const char* what;
    std::function<void(Installed&)> plant;
    std::vector<std::string> findings;
  } cases[] = {
      {"untouched", [](Installed&) {}, {}},
      {"a modified byte",
       [](Installed& t) { t.Write("win/bin/a.dll", "a, service pack 3"); },
       {K(Kind::kModified, "DesignCore.SP2", "win/bin/a.dll")}},
      {"a truncated file",
       [](Installed& t) { t.Write("win/data/c.cfg", "configuration"); },
       {K(Kind::kModified, "DesignCore.SP1", "win/data/c.cfg")}},
      {"a missing file",
       [](Installed& t) { fs::remove(fs::u8path(t.At("win/draft/d.dll"))); },
       {K(Kind::kMissing, "Drafting.SP1", "win/draft/d.dll")}},
      {"a missing folder",
       [](Installed& t) { fs::remove_all(fs::u8path(t.At("win/draft"))); },
       {K(Kind::kMissing, "Drafting.SP1", "win/draft/d.dll")}},
      {"a folder where the file was",
       [](Installed& t) {
         fs::remove(fs::u8path(t.At("win/bin/new.dll")));
         fs::create_directory(fs::u8path(t.At("win/bin/new.dll")));
       },
       {K(Kind::kNotRegular, "DesignCore.SP2", "win/bin/new.dll")}},
      {"a file where its folder was",
       [](Installed& t) {
         // The path of c.cfg now leads through a file. This counts as not regular, unlike the
         // removed folder above, whose file is simply missing.
         fs::remove_all(fs::u8path(t.At("win/data")));
         t.Write("win/data", "x");
       },
       {K(Kind::kNotRegular, "DesignCore.SP1", "win/data/c.cfg")}},
      {"read-only taken away",
       [](Installed& t) { SetReadOnly(t.At("win/bin/b.res"), false); },
       {K(Kind::kReadOnlyChanged, "DesignCore.SP1", "win/bin/b.res")}},
      {"made read-only",
       [](Installed& t) { SetReadOnly(t.At("win/bin/a.dll"), true); },
       {K(Kind::kReadOnlyChanged, "DesignCore.SP2", "win/bin/a.dll")}},
      {"modified and made read-only",
       [](Installed& t) {
         // The content is written first, since a read-only file may refuse the write. One file
         // then gives two findings, the content before the attribute.
         t.Write("win/bin/new.dll", "changed");
         SetReadOnly(t.At("win/bin/new.dll"), true);
       },
       {K(Kind::kModified, "DesignCore.SP2", "win/bin/new.dll"),
        K(Kind::kReadOnlyChanged, "DesignCore.SP2", "win/bin/new.dll")}},
      {"several files",
       [](Installed& t) {
         // The expected order follows the paths, not the lists: b.res of DesignCore.SP1 stands
         // between two files of other lists.
         t.Write("win/bin/a.dll", "a, service pack 3");
         SetReadOnly(t.At("win/bin/b.res"), false);
         t.Write("win/data/c.cfg", "configuration");
         fs::remove(fs::u8path(t.At("win/draft/d.dll")));
       },
       {K(Kind::kModified, "DesignCore.SP2", "win/bin/a.dll"),
        K(Kind::kReadOnlyChanged, "DesignCore.SP1", "win/bin/b.res"),
        K(Kind::kModified, "DesignCore.SP1", "win/data/c.cfg"),
        K(Kind::kMissing, "Drafting.SP1", "win/draft/d.dll")}},
      {"the earlier content back, under the later package",
       [](Installed& t) { t.Write("win/bin/a.dll", "a, service pack 1"); },
       {K(Kind::kModified, "DesignCore.SP2", "win/bin/a.dll")}},
      {"a damaged record",
       [](Installed& t) { t.tree.Write(t.Records() + "Drafting.SP1", "KOVINS-FILES 1\n"); },
       {K(Kind::kBadRecord, "Drafting.SP1")}},
      {"a record under another list's name",
       [](Installed& t) {
         // The copied record is whole in itself but belongs to DesignCore.SP2, so being readable
         // is not enough for it to count under another name.
         const std::string folder = t.Records() + "";
         t.tree.Write(folder + "Drafting.SP1", t.tree.Read(folder + "DesignCore.SP2"));
       },
       {K(Kind::kBadRecord, "Drafting.SP1")}},
      {"a folder where a record was",
       [](Installed& t) {
         const std::string record = t.Records() + "Drafting.SP1";
         // The file has to go first, as a folder cannot be made under a name still in use.
         fs::remove(fs::u8path(t.tree.Path(record)));
         t.tree.MakeFolder(record);
       },
       {K(Kind::kBadRecord, "Drafting.SP1")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installed t;
    c.plant(t);
    const std::unique_ptr<Outcome> run = Check(t.installer);
    EXPECT_EQ(run->result, c.findings.empty() ? 1 : 2);
    EXPECT_EQ(run->findings, c.findings);
    // With four threads hashing, the same findings in the same order.
    const std::unique_ptr<Outcome> four = Check(t.installer, 10, 4);
    // The second check runs on the same tree, so this also fails if the first one changed what is
    // judged.
    EXPECT_EQ(four->result, run->result);
    EXPECT_EQ(four->findings, run->findings);
    EXPECT_EQ(four->lines, run->lines);
    // One line per finding, naming the file or the list.
    ASSERT_EQ(run->lines.size(), c.findings.size());
    // The assertion above keeps the index within both vectors. The name is what follows the last
    // space, for example "win/bin/a.dll"; a record's finding ends in a space and leaves it empty.
    // Those cases all concern Drafting.SP1, so that is looked for instead. Paths with spaces would
    // break this.
    for (std::size_t i = 0; i < run->lines.size(); ++i) {
      const std::string name = run->collect.seen[i].substr(run->collect.seen[i].rfind(' ') + 1);
      EXPECT_NE(run->lines[i].find(name.empty() ? "Drafting.SP1" : name), std::string::npos)
          << run->lines[i];
    }
  }
}

TEST(CheckFiles, AModifiedFileIsToldWithBothSizesAndHashes) {
  Installed t;
  t.Write("win/data/c.cfg", "configuration");
  const std::unique_ptr<Outcome> run = Check(t.installer);
  ASSERT_EQ(run->collect.last.size(), 1u);
  const Collect::Texts& f = run->collect.last[0];
  // "configuration" has 13 bytes, the delivered "configuration of service pack 1" has 31. A
  // SHA-256 is 32 bytes, so 64 hexadecimal digits.
  EXPECT_EQ(f.foundSize, 13u);
  EXPECT_EQ(f.found.size(), 64u);
  EXPECT_EQ(f.expected.size(), 64u);
  EXPECT_NE(f.found, f.expected);
  ASSERT_EQ(run->lines.size(), 1u);
  EXPECT_EQ(run->lines[0], "File win/data/c.cfg is modified: 13 bytes, SHA-256 " + f.found +
                               "; DesignCore.SP1 delivered 31 bytes, SHA-256 " + f.expected);
}

TEST(CheckFiles, TheDefaultTextsAreTheCatalogsTexts) {
  Installed t;
  t.Write("win/data/c.cfg", "configuration");
  // This gives no line of its own: the record that lists d.dll is spoiled below, so the file is
  // not judged. That leaves c.cfg, b.res, new.dll and the record itself, the four lines counted at
  // the end.
  fs::remove(fs::u8path(t.At("win/draft/d.dll")));
  SetReadOnly(t.At("win/bin/b.res"), false);
  fs::remove(fs::u8path(t.At("win/bin/new.dll")));
  fs::create_directory(fs::u8path(t.At("win/bin/new.dll")));
  t.tree.Write(t.Records() + "Drafting.SP1", "bad\n");
  const std::vector<std::string> withCatalog = Check(t.installer)->lines;
  // Set only after the first check, so that one still finds the catalog and this second one falls
  // back to the default texts.
  ScopedEnv none("KOVMsgCatalogPath", t.tree.Path("no-catalogs").c_str());
  EXPECT_EQ(Check(t.installer)->lines, withCatalog);
  EXPECT_EQ(withCatalog.size(), 4u);
}

TEST(CheckFiles, RollbackDropsTheRecordsAndTheEarlierOnesCountAgain) {
  Installed t;
  const std::string records = t.Records() + "";
  {
    ScopedEnv path("KOVInstallPath", t.installer.installPath().c_str());
    KOVInsData data;
    ASSERT_EQ(data.Init(nullptr), 0);
    ASSERT_EQ(data.Rollback(10), 0);
  }
  EXPECT_FALSE(t.tree.Exists(records + "DesignCore.SP2"));
  EXPECT_TRUE(t.tree.Exists(records + "DesignCore.SP1"));
  EXPECT_EQ(t.tree.Read(t.installer.Below("win/bin/a.dll")), "a, service pack 1");
  std::unique_ptr<Outcome> run = Check(t.installer);
  EXPECT_EQ(run->result, 1);
  EXPECT_EQ(run->findings, std::vector<std::string>());
  // The earlier package's record is the one that counts now.
  t.Write("win/bin/a.dll", "a, service pack 2");
  run = Check(t.installer);
  EXPECT_EQ(run->findings,
            std::vector<std::string>{K(Kind::kModified, "DesignCore.SP1", "win/bin/a.dll")});
}

TEST(CheckFiles, CommitKeepsTheRecords) {
  Installed t;
  const std::string records = t.Records() + "";
  // Read before the commit, to show that the record stays the same byte for byte, not merely that
  // it exists.
  const std::string before = t.tree.Read(records + "DesignCore.SP2");
  {
    ScopedEnv path("KOVInstallPath", t.installer.installPath().c_str());
    KOVInsData data;
    ASSERT_EQ(data.Init(nullptr), 0);
    ASSERT_EQ(data.Commit(10), 0);
  }
  EXPECT_EQ(t.tree.Read(records + "DesignCore.SP2"), before);
  EXPECT_EQ(Check(t.installer)->result, 1);
}

TEST(CheckFiles, HotFixRemovalDropsItsRecordAndTheServicePacksCountAgain) {
  Installed t;
  // Two packages, but one record under the hot fix's own name, which then answers for both files.
  t.installer.HotFix(3, "HF2_3",
                     {{"HF2_3.DesignCore", "DesignCore", {{"win/bin/a.dll", "a, hot fix 3"}}},
                      {"HF2_3.Drafting", "Drafting", {{"win/draft/d.dll", "drafting, hot fix"}}}});
  const std::string record = t.Records() + "HF2_3";
  EXPECT_TRUE(t.tree.Exists(record));
  // The service pack's content is a fault as long as the hot fix is installed.
  t.Write("win/draft/d.dll", "drafting");
  std::unique_ptr<Outcome> run = Check(t.installer);
  EXPECT_EQ(run->findings,
            std::vector<std::string>{K(Kind::kModified, "HF2_3", "win/draft/d.dll")});
  // Put back, so that the check passes before the removal and the one after it shows the removal's
  // work alone.
  t.Write("win/draft/d.dll", "drafting, hot fix");
  EXPECT_EQ(Check(t.installer)->result, 1);
  {
    ScopedEnv path("KOVInstallPath", t.installer.installPath().c_str());
    KOVInsData data;
    ASSERT_EQ(data.Init(nullptr), 0);
    char* name = nullptr;
    ASSERT_EQ(data.GetHFXLevel(name), 3);
    ASSERT_EQ(data.RemoveHFX(), 0);
  }
  EXPECT_FALSE(t.tree.Exists(record));
  run = Check(t.installer);
  EXPECT_EQ(run->result, 1);
  EXPECT_EQ(run->findings, std::vector<std::string>());
}

TEST(CheckFiles, ATreeWithoutRecordsSaysSo) {
  Installed t;
  // Every list gets its finding, in the order of installation, but the stream has a single line
  // for them all, and the result is 0 rather than 2.
  fs::remove_all(fs::u8path(t.tree.Path(t.installer.install() + "/control/.kovhash")));
  std::unique_ptr<Outcome> run = Check(t.installer);
  EXPECT_EQ(run->result, 0);
  EXPECT_EQ(run->findings, (std::vector<std::string>{K(Kind::kNoRecord, "DesignCore.SP1"),
                                                     K(Kind::kNoRecord, "Drafting.SP1"),
                                                     K(Kind::kNoRecord, "DesignCore.SP2")}));
  EXPECT_EQ(run->lines,
            std::vector<std::string>{"No record of the installed files: this installation, or its "
                                     "packages, were installed by another tool"});
}

TEST(CheckFiles, APackageWithoutARecordIsNamedAndItsFilesAreNotJudged) {
  Installed t;
  fs::remove(fs::u8path(t.tree.Path(t.Records() + "Drafting.SP1")));
  // Changed on purpose: with no record to compare against, this must not be reported. The other
  // lists still have theirs, so the result stays 1 although there is a finding.
  t.Write("win/draft/d.dll", "anything");
  std::unique_ptr<Outcome> run = Check(t.installer);
  EXPECT_EQ(run->result, 1);
  EXPECT_EQ(run->findings, std::vector<std::string>{K(Kind::kNoRecord, "Drafting.SP1")});
  EXPECT_EQ(run->lines,
            std::vector<std::string>{"Drafting.SP1 has no record of its files: it was installed by "
                                     "another tool"});
}

TEST(CheckFiles, WithoutATableNothingIsChecked) {
  // Init is never called on this object, so both selectors answer -1.
  KOVInsData data;
  data.InitDataMsg();
  EXPECT_EQ(data.CheckFiles(10), -1);
  EXPECT_EQ(data.CheckFiles(20), -1);
}

TEST(CheckFiles, TheSdkIsCheckedBelowItsOwnFolder) {
  TempTree tree;
  PayloadInstaller main(tree);
  main.Ga({"DesignCore"});
  PayloadInstaller sdk(tree, true);
  sdk.Ga({"DesignCoreSDK"});
  sdk.ServicePack(1, "ZSP1", {{"DesignCoreSDK.ZSP1", "DesignCoreSDK", {{"lib/x.lib", "lib 1"}}}},
                  true);
  // The main installation has only its GA and no package with a record, hence 0, while the SDK in
  // the same tree has one and passes.
  EXPECT_EQ(Check(main, 10)->result, 0);
  EXPECT_EQ(Check(main, 20)->result, 1);
  // The same length as "lib 1", so again only the content differs. The path in the finding is
  // relative to the SDK's own base folder.
  tree.Write(sdk.Below("lib/x.lib"), "lib 2");
  const std::unique_ptr<Outcome> run = Check(main, 20);
  EXPECT_EQ(run->result, 2);
  EXPECT_EQ(run->findings,
            std::vector<std::string>{K(Kind::kModified, "DesignCoreSDK.ZSP1", "lib/x.lib")});
}

}  // namespace
}  // namespace kovtest
