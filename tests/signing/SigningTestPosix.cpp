// Signing, which Linux has: sign then verify, and both directions against
// the openssl tool, with a key that openssl makes now.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "KOVInsSignature.h"
#include "KOVSignature.h"
#include "TempTree.h"

namespace {

using kovtest::Fixture;

bool HaveOpenssl() { return std::system("openssl version >/dev/null 2>&1") == 0; }

int Shell(const std::string& command) {
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str());
}

TEST(Signing, SignedManifestsVerifyAndNothingElse) {
  const std::string manifest = Fixture("payload.manifest");
  kovtest::TempTree tree;
  tree.Write("keys/vendor.pem", Fixture("vendor.pem"));
  kovtest::ScopedEnv env("KOVTrustedKeys", tree.Path("keys").c_str());
  struct Case {
    const char* what;
    std::string key;
    std::string message;
    KOVInsTrust::Answer answer;
  } cases[] = {
      {"the trusted key", Fixture("vendor.key.pem"), manifest, KOVInsTrust::kVerified},
      {"an empty manifest", Fixture("vendor.key.pem"), "", KOVInsTrust::kVerified},
      {"another key", Fixture("other.key.pem"), manifest, KOVInsTrust::kUnknownKey},
  };
  for (const Case& c : cases) {
    std::string text, reason;
    ASSERT_EQ(KOVInsSignManifest(c.message, c.key, &text, &reason), 0) << c.what << ": " << reason;
    EXPECT_EQ(KOVInsCheckSignature(c.message, &text).answer, c.answer) << c.what;
    EXPECT_EQ(KOVInsCheckSignature(c.message + "x", &text).answer,
              c.answer == KOVInsTrust::kVerified ? KOVInsTrust::kBadSignature : c.answer)
        << c.what;
  }
}

TEST(Signing, RefusesWhatIsNoUnencryptedP256PrivateKey) {
  struct Case {
    const char* what;
    std::string key;
  } cases[] = {
      {"a public key", Fixture("vendor.pem")},
      {"empty", ""},
      {"encrypted",
       "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMAA=\n-----END ENCRYPTED PRIVATE KEY-----\n"},
      {"garbage in the armour", "-----BEGIN PRIVATE KEY-----\nMAA=\n-----END PRIVATE KEY-----\n"},
  };
  for (const Case& c : cases) {
    std::string text = "untouched", reason;
    EXPECT_EQ(KOVInsSignManifest("m", c.key, &text, &reason), EINVAL) << c.what;
    EXPECT_EQ(text, "untouched") << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
  }
}

TEST(Signing, AgreesWithTheOpensslTool) {
  if (!HaveOpenssl()) GTEST_SKIP() << "no openssl tool";
  kovtest::TempTree tree;
  const std::string key = tree.Path("key.pem"), pub = tree.Path("keys/key.pem");
  tree.MakeFolder("keys");
  ASSERT_EQ(Shell("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + key), 0);
  ASSERT_EQ(Shell("openssl pkey -in " + key + " -pubout -out " + pub), 0);
  const std::string manifest = Fixture("payload.manifest");
  tree.Write("payload.manifest", manifest);

  // openssl's signature and key identifier, in a signature file of ours.
  ASSERT_EQ(Shell("openssl dgst -sha256 -sign " + key + " -out " + tree.Path("sig.der") + " " +
                  tree.Path("payload.manifest")),
            0);
  ASSERT_EQ(Shell("openssl pkey -pubin -in " + pub + " -outform DER | sha256sum | cut -c1-64 > " +
                  tree.Path("id")),
            0);
  KOVInsSignature theirs;
  theirs.key_id = tree.Read("id").substr(0, 64);
  theirs.signature = tree.Read("sig.der");
  kovtest::ScopedEnv env("KOVTrustedKeys", tree.Path("keys").c_str());
  const std::string text = KOVInsWriteSignature(theirs);
  EXPECT_EQ(KOVInsCheckSignature(manifest, &text).answer, KOVInsTrust::kVerified);

  // Ours, checked by openssl.
  std::string ours, reason;
  ASSERT_EQ(KOVInsSignManifest(manifest, tree.Read("key.pem"), &ours, &reason), 0) << reason;
  KOVInsSignature read;
  ASSERT_EQ(KOVInsReadSignature(ours, &read, nullptr), 0);
  EXPECT_EQ(read.key_id, theirs.key_id);
  tree.Write("ours.der", read.signature);
  EXPECT_EQ(Shell("openssl dgst -sha256 -verify " + pub + " -signature " + tree.Path("ours.der") +
                  " " + tree.Path("payload.manifest")),
            0);
  tree.Write("payload.manifest", manifest + "x");
  EXPECT_NE(Shell("openssl dgst -sha256 -verify " + pub + " -signature " + tree.Path("ours.der") +
                  " " + tree.Path("payload.manifest")),
            0);
}

// libcrypto checks that a key's point lies on the curve; CNG under Wine
// does not, and such a key then verifies nothing.
TEST(PublicKeyPosix, RefusesAPointOffTheCurve) {
  std::string off_curve = Fixture("vendor.der");
  off_curve[90] = static_cast<char>(off_curve[90] ^ 1);
  std::string spki = "untouched", reason;
  EXPECT_EQ(KOVReadPublicKey(off_curve, &spki, &reason), EINVAL);
  EXPECT_EQ(spki, "untouched");
  EXPECT_EQ(reason, "not a point of P-256");
}

// Trusted keys as sshd takes authorized_keys: a folder or key file that
// another user owns, or that its group or others can write, is not used,
// a folder reached through a link as the folder it leads to; each is named
// with its reason, and the check then answers as with no key.
TEST(TrustedKeysPosix, FoldersAndKeysOthersCanChangeAreNotUsed) {
  const std::string signature = Fixture("vendor.sig");
  const std::string manifest = Fixture("payload.manifest");
  struct Case {
    const char* what;
    std::function<void(kovtest::TempTree&)> setUp;
    const char* keys;  // KOVTrustedKeys, below the tree
    const char* note;  // what is named, after the folder's or file's path; "" for nothing
  } cases[] = {
      {"the folder as it should be", [](kovtest::TempTree&) {}, "keys", ""},
      {"a folder others can write",
       [](kovtest::TempTree& t) { ::chmod(t.Path("keys").c_str(), 0777); }, "keys",
       " are writable by others: not used"},
      {"a folder its group can write",
       [](kovtest::TempTree& t) { ::chmod(t.Path("keys").c_str(), 0775); }, "keys",
       " are writable by its group: not used"},
      {"a key file others can write",
       [](kovtest::TempTree& t) { ::chmod(t.Path("keys/vendor.pem").c_str(), 0666); }, "keys",
       "/vendor.pem is writable by others: not used"},
      {"a link to a folder others can write",
       [](kovtest::TempTree& t) {
         ::chmod(t.Path("keys").c_str(), 0777);
         ASSERT_EQ(::symlink(t.Path("keys").c_str(), t.Path("linked").c_str()), 0);
       },
       "linked", " are writable by others: not used"},
      {"a link to a sound folder",
       [](kovtest::TempTree& t) {
         ASSERT_EQ(::symlink(t.Path("keys").c_str(), t.Path("linked").c_str()), 0);
       },
       "linked", ""},
      {"a folder of another user",
       [](kovtest::TempTree& t) {
         if (::geteuid() != 0) return;  // only root can give a folder away
         ASSERT_EQ(::chown(t.Path("keys").c_str(), 65534, 65534), 0);
       },
       "keys", " are owned by another user (65534): not used"},
  };
  for (const Case& c : cases) {
    kovtest::TempTree tree;
    tree.Write("keys/vendor.pem", Fixture("vendor.pem"));
    ::chmod(tree.Path("keys").c_str(), 0755);
    ::chmod(tree.Path("keys/vendor.pem").c_str(), 0644);
    c.setUp(tree);
    const bool skipped = std::string(c.what) == "a folder of another user" && ::geteuid() != 0;
    kovtest::ScopedEnv env("KOVTrustedKeys", tree.Path(c.keys).c_str());
    const KOVInsTrust trust = KOVInsCheckSignature(manifest, &signature);
    const std::vector<std::string> warnings = KOVInsTrustedKeyWarnings();
    if (*c.note == '\0' || skipped) {
      EXPECT_EQ(trust.answer, KOVInsTrust::kVerified) << c.what << ": " << trust.reason;
      EXPECT_TRUE(warnings.empty()) << c.what << ": " << warnings[0];
      continue;
    }
    EXPECT_EQ(trust.answer, KOVInsTrust::kUnknownKey) << c.what;
    const bool file = c.note[0] == '/';
    const std::string named =
        (file ? "the trusted key " + tree.Path(c.keys) : "trusted keys in " + tree.Path(c.keys)) +
        c.note;
    EXPECT_EQ(warnings, std::vector<std::string>{named}) << c.what;
    EXPECT_NE(trust.reason.find(named), std::string::npos) << c.what << ": " << trust.reason;
  }
}

TEST(TrustedKeysPosix, FifosAndLinksArePassedOver) {
  kovtest::TempTree tree;
  tree.Write("elsewhere/vendor.pem", Fixture("vendor.pem"));
  tree.MakeFolder("keys");
  ASSERT_EQ(::mkfifo(tree.Path("keys/a.pem").c_str(), 0644), 0);
  ASSERT_EQ(::symlink(tree.Path("elsewhere/vendor.pem").c_str(), tree.Path("keys/b.pem").c_str()),
            0);
  kovtest::ScopedEnv env("KOVTrustedKeys", tree.Path("keys").c_str());
  const std::string signature = Fixture("vendor.sig");
  // Opening the FIFO would wait for a writer for ever; the link is never followed.
  EXPECT_EQ(KOVInsCheckSignature(Fixture("payload.manifest"), &signature).answer,
            KOVInsTrust::kUnknownKey);
  tree.Write("keys/vendor.pem", Fixture("vendor.pem"));
  EXPECT_EQ(KOVInsCheckSignature(Fixture("payload.manifest"), &signature).answer,
            KOVInsTrust::kVerified);

  // A FIFO in the signature's place is malformed, never opened.
  tree.MakeFolder("SP4");
  ASSERT_EQ(::mkfifo(tree.Path("SP4/payload.sig").c_str(), 0644), 0);
  EXPECT_EQ(KOVInsCheckPayloadSignature(tree.Path("SP4").c_str(), "").answer,
            KOVInsTrust::kMalformedSignature);
}

}  // namespace
