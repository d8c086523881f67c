// Payloads with deltas: the manifest's format 3 (a file made from a delta),
// and make-sp's deltas over a real tree, applied back to OLD's bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FaultFileSystem.h"
#include "KOVDelta.h"
#include "KOVInsPayload.h"
#include "KOVSha256.h"
#include "ScopedFileSystem.h"
#include "TempTree.h"

namespace {

using kovtest::TempTree;

const std::string kA(64, 'a');
const std::string kB(64, 'b');
const std::string kC(64, 'c');

std::string Manifest(const std::string& format, const std::string& file_lines) {
  return "KOVINS-PAYLOAD " + format +
         "\ntarget main win\nsp 4 SP4\npackage DesignCore.SP4 DesignCore\n" + file_lines;
}

TEST(DeltaManifestTest, FormatThreeStatesEachDeltaAndWritesTheSameBytes) {
  const std::string text =
      Manifest("3", "file win/a.dll 100 " + kA + " 755 delta 90 " + kB + " 30 " + kC + "\n" +
                        "file win/b.dll 7 " + kA + " 644\n" + "file win/c.dll 50 " + kB +
                        " 644 delta+file 0 " + kC + " 40 " + kA + "\n");
  KOVInsPayload payload;
  KOVInsPayloadBase base;
  std::vector<KOVInsPayloadDelta> deltas;
  KOVInsPayloadError error;
  ASSERT_TRUE(KOVInsReadPayload(text, &payload, &base, &deltas, &error)) << error.reason;
  ASSERT_EQ(deltas.size(), 2u);
  EXPECT_EQ(deltas[0].path, "win/a.dll");
  EXPECT_EQ(deltas[0].base_size, 90u);
  EXPECT_EQ(deltas[0].base_sha256, kB);
  EXPECT_EQ(deltas[0].delta_size, 30u);
  EXPECT_EQ(deltas[0].delta_sha256, kC);
  EXPECT_FALSE(deltas[0].whole);
  EXPECT_TRUE(deltas[1].whole);
  EXPECT_EQ(payload.packages[0].files[0].mode, 0755);
  EXPECT_EQ(KOVInsWritePayload(payload, base, deltas), text);
  // Without deltas the format stays 2, which earlier readers take.
  EXPECT_EQ(KOVInsWritePayload(payload, base, {}).substr(0, 17), "KOVINS-PAYLOAD 2\n");

  // A reader for whole files only takes the delta+file line, not the other.
  EXPECT_FALSE(KOVInsReadPayload(text, &payload, &error));
  EXPECT_EQ(error.line, 5);
  EXPECT_NE(error.reason.find("delivered as a delta alone"), std::string::npos) << error.reason;
  const std::string whole_too =
      Manifest("3", "file win/c.dll 50 " + kB + " 644 delta+file 0 " + kC + " 40 " + kA + "\n");
  EXPECT_TRUE(KOVInsReadPayload(whole_too, &payload, &error)) << error.reason;
}

TEST(DeltaManifestTest, RefusesEachMalformedDeltaWithItsReason) {
  struct Case {
    std::string format;
    std::string tail;  // after "file win/a.dll 100 <sha> 755"
    const char* says;
  } cases[] = {
      {"2", " delta 90 " + kB + " 30 " + kC, "a file is"},
      {"3", " patch 90 " + kB + " 30 " + kC, "bad carriage \"patch\""},
      {"3", " delta 090 " + kB + " 30 " + kC, "bad base size \"090\""},
      {"3", " delta 90 " + kB.substr(1) + " 30 " + kC, "bad base SHA-256"},
      {"3", " delta 90 " + kB + " 0 " + kC, "bad delta size \"0\""},
      {"3", " delta 90 " + kB + " 30 " + std::string(64, 'C'), "bad delta SHA-256"},
      {"3", " delta 90 " + kB + " 30", "a file is"},
      {"3", " delta 90 " + kB + " 30 " + kC + " extra", "a file is"},
  };
  for (const Case& c : cases) {
    const std::string text =
        Manifest(c.format, "file win/a.dll 100 " + kA + " 755" + c.tail + "\n");
    KOVInsPayload payload;
    KOVInsPayloadBase base;
    std::vector<KOVInsPayloadDelta> deltas;
    KOVInsPayloadError error;
    EXPECT_FALSE(KOVInsReadPayload(text, &payload, &base, &deltas, &error)) << c.tail;
    EXPECT_EQ(error.line, 5) << c.tail;
    EXPECT_NE(error.reason.find(c.says), std::string::npos) << c.tail << ": " << error.reason;
  }
}

std::string Random(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

std::string Hex(const std::string& content) {
  KOVSha256 hash;
  hash.Update(content.data(), content.size());
  unsigned char digest[KOV_SHA256_SIZE];
  EXPECT_EQ(hash.Final(digest), 0);
  return KOVSha256Hex(digest);
}

// OLD and NEW trees "win": a large file changed in a few places (a delta
// pays), a small one changed (it does not), one unchanged, one added.
class DeltaPayloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string big = Random(200000, 1);
    std::string rebuilt = big;
    rebuilt.insert(50000, "a new function");
    rebuilt[150000] ^= 1;
    for (const char* side : {"old", "new"}) {
      const std::string root = std::string(side) + "/win/";
      tree_.Write(root + "control/PRESENT", "KOVINS-PRESENT 1\ntoc GA R1\nitem product P\n");
      tree_.Write(root + "bin/same.dll", "same");
    }
    tree_.Write("old/win/bin/big.dll", big);
    tree_.Write("new/win/bin/big.dll", rebuilt);
    tree_.Write("old/win/bin/small.dll", "small 1");
    tree_.Write("new/win/bin/small.dll", "small 22");
    tree_.Write("new/win/bin/added.dll", "added");
  }

  KOVInsPayloadSpec Request() const {
    KOVInsPayloadSpec request;
    request.old_folder = tree_.Path("old/win");
    request.new_folder = tree_.Path("new/win");
    request.out_folder = tree_.Path("out");
    request.level = 4;
    request.name = "SP4";
    request.products = {"P"};
    return request;
  }

  TempTree tree_;
};

TEST_F(DeltaPayloadTest, AChangedFileGoesAsADeltaOfOldsBytesWhereThatIsSmaller) {
  struct Case {
    KOVInsPayloadDeltaSpec::Mode mode;
    bool whole_too;
  } cases[] = {{KOVInsPayloadDeltaSpec::kDelta, false},
               {KOVInsPayloadDeltaSpec::kDeltaAndWhole, true}};
  for (const Case& c : cases) {
    std::filesystem::remove_all(std::filesystem::u8path(tree_.Path("out")));
    KOVInsPayloadDeltaSpec deltaRequest;
    deltaRequest.mode = c.mode;
    KOVInsPayloadReport report;
    KOVInsPayloadDeltaReport deltas;
    ASSERT_EQ(KOVInsMakePayload(Request(), deltaRequest, &report, &deltas), 0) << report.error;
    ASSERT_EQ(deltas.deltas.size(), 1u) << c.whole_too;
    const KOVInsPayloadDelta& delta = deltas.deltas[0];
    const std::string old_big = tree_.Read("old/win/bin/big.dll");
    const std::string new_big = tree_.Read("new/win/bin/big.dll");
    EXPECT_EQ(delta.path, "win/bin/big.dll");
    EXPECT_EQ(delta.whole, c.whole_too);
    EXPECT_EQ(delta.base_size, old_big.size());
    EXPECT_EQ(delta.base_sha256, Hex(old_big));
    EXPECT_EQ(deltas.target_bytes, new_big.size());
    // The delta under deltas/ is what the manifest lists, and makes NEW's
    // file from OLD's.
    const std::string written = tree_.Read("out/deltas/win/bin/big.dll");
    EXPECT_EQ(written.size(), delta.delta_size);
    EXPECT_EQ(Hex(written), delta.delta_sha256);
    EXPECT_LT(written.size(), new_big.size() / 20);
    std::string made, message;
    ASSERT_EQ(kovdelta::ApplyBytes(old_big, written, kovdelta::Limits(), &made, &message),
              kovdelta::Result::kOk)
        << message;
    EXPECT_TRUE(made == new_big);
    // The whole file goes only with --delta=full; the small change and the
    // added file go whole, and nothing else is made a delta.
    EXPECT_EQ(tree_.Exists("out/files/win/bin/big.dll"), c.whole_too);
    EXPECT_EQ(tree_.Read("out/files/win/bin/small.dll"), "small 22");
    EXPECT_EQ(tree_.Read("out/files/win/bin/added.dll"), "added");
    EXPECT_FALSE(tree_.Exists("out/deltas/win/bin/small.dll"));
    // The manifest says it, in format 3, and reads back to the same deltas.
    const std::string text = tree_.Read("out/" KOVINS_PAYLOAD_MANIFEST);
    EXPECT_EQ(text.substr(0, 17), "KOVINS-PAYLOAD 3\n");
    KOVInsPayload payload;
    KOVInsPayloadBase base;
    std::vector<KOVInsPayloadDelta> read;
    KOVInsPayloadError error;
    ASSERT_TRUE(KOVInsReadPayload(text, &payload, &base, &read, &error)) << error.reason;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].delta_sha256, delta.delta_sha256);
    bool listed = false;
    for (const KOVInsPayloadFile& file : payload.packages[0].files) {
      if (file.path != "win/bin/big.dll") continue;
      listed = true;
      EXPECT_EQ(file.size, new_big.size());
      EXPECT_EQ(file.sha256, Hex(new_big));
    }
    EXPECT_TRUE(listed);
  }
  // Without --delta nothing changes: format 2, every file whole.
  std::filesystem::remove_all(std::filesystem::u8path(tree_.Path("out")));
  KOVInsPayloadReport report;
  ASSERT_EQ(KOVInsMakePayload(Request(), &report), 0) << report.error;
  EXPECT_EQ(tree_.Read("out/" KOVINS_PAYLOAD_MANIFEST).substr(0, 17), "KOVINS-PAYLOAD 2\n");
  EXPECT_FALSE(tree_.Exists("out/deltas"));
}

// A failed write at any point of a payload with deltas leaves no file of
// the payload behind, as without them.
TEST_F(DeltaPayloadTest, AFailedCallAtAnyPointLeavesNoFileOfThePayload) {
  KOVInsPayloadDeltaSpec deltaRequest;
  deltaRequest.mode = KOVInsPayloadDeltaSpec::kDeltaAndWhole;
  int calls = 0;
  {
    kovtest::FaultFileSystem counter;
    kovtest::ScopedFileSystem scoped(&counter);
    KOVInsPayloadReport report;
    KOVInsPayloadDeltaReport deltas;
    ASSERT_EQ(KOVInsMakePayload(Request(), deltaRequest, &report, &deltas), 0) << report.error;
    calls = counter.changes();
  }
  for (int n = 1; n <= calls; ++n) {
    std::filesystem::remove_all(std::filesystem::u8path(tree_.Path("out")));
    kovtest::FaultFileSystem faults;
    faults.FailNth(n, ENOSPC);
    KOVInsPayloadReport report;
    KOVInsPayloadDeltaReport deltas;
    int result;
    {
      kovtest::ScopedFileSystem scoped(&faults);
      result = KOVInsMakePayload(Request(), deltaRequest, &report, &deltas);
    }
    const bool cleanup_failed = faults.Log().size() >= static_cast<std::size_t>(n) &&
                                faults.Log()[n - 1].compare(0, 6, "remove") == 0;
    EXPECT_NE(result, 0) << "call " << n;
    EXPECT_FALSE(tree_.Exists("out/" KOVINS_PAYLOAD_MANIFEST)) << "call " << n;
    if (!cleanup_failed) {
      for (const std::string& entry : tree_.Snapshot()) {
        EXPECT_NE(entry.compare(0, 4, "out/"), 0) << "call " << n << ": " << entry;
      }
    }
  }
}

}  // namespace
