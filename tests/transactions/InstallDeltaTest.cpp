// Installs of payloads whose changed files come as deltas: each file built
// from the installed one into its copy, checked before anything is placed;
// rollback and commit as after any install; an installed file that is not
// the delta's base refuses the install before any change, unless the
// payload carries the whole file too; and the crashes, faults and stops of
// the fault loop finished by the next run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InstallFixture.h"
#include "KOVInsPayload.h"
#include "KOVSha256.h"

namespace kovtest {
namespace {

std::string Hex(const std::string& content) {
  KOVSha256 hash;
  hash.Update(content.data(), content.size());
  unsigned char digest[KOV_SHA256_SIZE];
  EXPECT_EQ(hash.Final(digest), 0);
  return KOVSha256Hex(digest);
}

using Mode = KOVInsPayloadDeltaSpec::Mode;

// The paths (below win/) of the payload's files made from deltas.
std::vector<std::string> DeltaPaths(const TempTree& tree) {
  KOVInsPayload payload;
  KOVInsPayloadBase base;
  std::vector<KOVInsPayloadDelta> deltas;
  KOVInsPayloadError error;
  EXPECT_TRUE(
      KOVInsReadPayload(tree.Read("PAY/payload.manifest"), &payload, &base, &deltas, &error))
      << error.reason;
  std::vector<std::string> paths;
  for (const KOVInsPayloadDelta& delta : deltas) paths.push_back(delta.path.substr(4));
  return paths;
}

TEST_F(InstallTest, ADeltaPayloadInstallsRollsBackAndCommitsByteForByte) {
  struct Case {
    const char* what;
    Mode mode;
    bool hotfix;
  } cases[] = {
      {"service pack, deltas alone", KOVInsPayloadDeltaSpec::kDelta, false},
      {"service pack, deltas and whole files", KOVInsPayloadDeltaSpec::kDeltaAndWhole, false},
      {"hot fix, deltas alone", KOVInsPayloadDeltaSpec::kDelta, true},
  };
  for (const Case& c : cases) {
    Clear();
    deltas = c.mode;
    Make(Seed() + 7, c.hotfix);
    ASSERT_FALSE(DeltaPaths(tree).empty()) << c.what;
    const std::vector<std::string> start = tree.Snapshot();
    ASSERT_EQ(1, Install(1, c.hotfix)) << c.what << ": " << messages;
    Files pending = newFiles;
    for (const auto& file : oldFiles) {
      if (newFiles.at(file.first) != file.second || flagChanged.count(file.first)) {
        pending[file.first + ".beforeSPK"] = file.second;
      }
    }
    EXPECT_EQ(pending, Installed()) << c.what;
    EXPECT_EQ(1, Run("checkfiles")) << c.what;  // every file as delivered (unsigned: 1)
    EXPECT_EQ(0, Run(c.hotfix ? "removehfx" : "rollback")) << c.what;
    EXPECT_EQ("", Diff(start, tree.Snapshot())) << c.what;
    if (c.hotfix) continue;
    ASSERT_EQ(1, Install()) << c.what << ": " << messages;
    EXPECT_EQ(0, Run("commit")) << c.what;
    EXPECT_EQ(newFiles, Installed()) << c.what;
  }
}

TEST_F(InstallTest, AnInstalledFileThatIsNotTheBaseRefusesUnlessTheWholeFileComes) {
  struct Case {
    Mode mode;
    int answer;
  } cases[] = {{KOVInsPayloadDeltaSpec::kDelta, -25}, {KOVInsPayloadDeltaSpec::kDeltaAndWhole, 1}};
  for (const Case& c : cases) {
    Clear();
    deltas = c.mode;
    Make(Seed() + 8);
    const std::string path = DeltaPaths(tree).front();
    // The installation's file is another than the one the delta was made from.
    std::string other = tree.Read("P/win/" + path);
    other[0] = other[0] == 'x' ? 'y' : 'x';
    tree.Write("P/win/" + path, other);
    const std::vector<std::string> start = tree.Snapshot();
    EXPECT_EQ(c.answer, Install()) << messages;
    if (c.answer < 0) {
      // Before any change; the file and both hashes named.
      EXPECT_EQ("", Diff(start, tree.Snapshot()));
      EXPECT_NE(messages.find("win/" + path + ": the installed file is not the base of its delta"),
                std::string::npos)
          << messages;
      EXPECT_NE(messages.find(Hex(other)), std::string::npos) << messages;
      EXPECT_NE(messages.find(Hex(oldFiles.at(path))), std::string::npos) << messages;
    } else {
      EXPECT_EQ(newFiles.at(path), tree.Read("P/win/" + path));
      EXPECT_EQ(other, tree.Read("P/win/" + path + ".beforeSPK"));
    }
  }
}

TEST_F(InstallTest, ADeltaThatDoesNotMatchItsManifestRefusesBeforeAnyChange) {
  deltas = KOVInsPayloadDeltaSpec::kDelta;
  Make(Seed() + 9);
  const std::string path = DeltaPaths(tree).front();
  std::string delta = tree.Read("PAY/deltas/win/" + path);
  delta[delta.size() / 2] ^= 1;
  tree.Write("PAY/deltas/win/" + path, delta);
  const std::vector<std::string> start = tree.Snapshot();
  EXPECT_EQ(-25, Install()) << messages;
  EXPECT_EQ("", Diff(start, tree.Snapshot()));
  EXPECT_NE(messages.find("win/" + path + " (its delta): SHA-256"), std::string::npos) << messages;
}

TEST_F(InstallTest, ADeltaServicePacksCrashesAndFailedCallsAreFinishedByTheNextRun) {
  deltas = KOVInsPayloadDeltaSpec::kDelta;
  FaultLoop(false);
}

TEST_F(InstallTest, ADeltaHotFixsCrashesAndFailedCallsAreFinishedByTheNextRun) {
  deltas = KOVInsPayloadDeltaSpec::kDeltaAndWhole;
  FaultLoop(true);
}

}  // namespace
}  // namespace kovtest
