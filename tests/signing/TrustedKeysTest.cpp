// The check of a payload's signature against the trusted keys: a table of
// signatures and trusted-key folders on disk.
#include <gtest/gtest.h>

#include <functional>

#include "FaultFileSystem.h"
#include "Fixtures.h"
#include "KOVInsSignature.h"
#include "ScopedFileSystem.h"
#include "TempTree.h"

namespace {

using kovtest::Fixture;

// Keeps the fixture's text up to and including its first "signature ", whose 10 characters are the
// + 10, and puts `value` and a newline in place of everything after it. The fixture must contain
// that word with its space. With "AAAA" the lines before stay as they were and only the signature
// itself becomes unusable.
std::string WithSignatureLine(const std::string& file, const std::string& value) {
  std::string text = Fixture(file);
  const std::size_t at = text.find("signature ") + 10;
  return text.substr(0, at) + value + "\n";
}

// Runs the check once per table row, each with its own key folder, manifest and signature text.
// The rows tell apart the ways a check can end: key found and matching, key found but not
// matching, no key found, and a key or signature that is malformed.
TEST(TrustedKeys, AnswerForEachPayload) {
  const std::string manifest = Fixture("payload.manifest");
  std::string changed = manifest;
  // Turns 36 into 46, so the manifest keeps its length and layout and differs in one byte. Its row
  // expects kBadSignature with the key file named: the key is found, the content no longer fits.
  changed[changed.find("36 ")] = '4';  // the delivered file's size
  const std::string vendor_sig = Fixture("vendor.sig");
  // The other key's signature under the vendor key's identifier.
  std::string forged = Fixture("other.sig");
  // Cuts both files at "signature ": the part before comes from vendor.sig, the rest from
  // other.sig. The identifier therefore still leads to vendor.pem, which is why the row expects
  // kBadSignature and not the kUnknownKey that an unmodified other.sig gets.
  forged = Fixture("vendor.sig").substr(0, vendor_sig.find("signature ")) +
           forged.substr(forged.find("signature "));

  using Setup = std::function<void(const kovtest::TempTree&)>;
  // The key folder shared by the rows that vary only the manifest or the signature, so a different
  // answer there cannot come from the keys.
  const Setup trusted = [](const kovtest::TempTree& t) {
    t.Write("keys/vendor.pem", Fixture("vendor.pem"));
  };
  struct Case {
    const char* what;
    Setup setup;
    std::string manifest;
    std::string signature_text;
    KOVInsTrust::Answer answer;
    // Kept relative because the tree's own path is known only once the row runs; the loop joins
    // the two.
    const char* key_file;  // the file the answer names, below the tree; "" none
  } cases[] = {
      {"signed by a trusted key", trusted, manifest, vendor_sig, KOVInsTrust::kVerified,
       "keys/vendor.pem"},
      {"a trusted key as DER",
       [](const kovtest::TempTree& t) { t.Write("keys/vendor.der", Fixture("vendor.der")); },
       manifest, vendor_sig, KOVInsTrust::kVerified, "keys/vendor.der"},
      {"s shorter than 32 bytes", trusted, manifest, Fixture("vendor-short.sig"),
       KOVInsTrust::kVerified, "keys/vendor.pem"},
      {"signed by an untrusted key", trusted, manifest, Fixture("other.sig"),
       KOVInsTrust::kUnknownKey, ""},
      {"no trusted key at all", [](const kovtest::TempTree& t) { t.MakeFolder("keys"); }, manifest,
       vendor_sig, KOVInsTrust::kUnknownKey, ""},
      {"the trusted folder missing", [](const kovtest::TempTree&) {}, manifest, vendor_sig,
       KOVInsTrust::kUnknownKey, ""},
      {"a manifest byte changed", trusted, changed, vendor_sig, KOVInsTrust::kBadSignature,
       "keys/vendor.pem"},
      {"another key's signature under the trusted key's name", trusted, manifest, forged,
       KOVInsTrust::kBadSignature, "keys/vendor.pem"},
      {"signature truncated", trusted, manifest, vendor_sig.substr(0, 100),
       KOVInsTrust::kMalformedSignature, ""},
      {"signature garbage", trusted, manifest, WithSignatureLine("vendor.sig", "AAAA"),
       KOVInsTrust::kMalformedSignature, ""},
      {"a key file that is not a key, and the key elsewhere",
       [](const kovtest::TempTree& t) {
         // An unusable file beside the right key must not spoil the answer: the row expects
         // kVerified, with vendor.pem named.
         t.Write("keys/broken.pem", "not a key\n");
         t.Write("keys/vendor.pem", Fixture("vendor.pem"));
       },
       manifest, vendor_sig, KOVInsTrust::kVerified, "keys/vendor.pem"},
      {"a key file that is not a key, and the key nowhere",
       [](const kovtest::TempTree& t) {
         // With the same unusable file but no matching key, the answer is kMalformedKey and not
         // kUnknownKey, and it names broken.pem. A readable key that merely doesn't match,
         // other.pem, is not what gets named.
         t.Write("keys/broken.pem", "not a key\n");
         t.Write("keys/other.pem", Fixture("other.pem"));
       },
       manifest, vendor_sig, KOVInsTrust::kMalformedKey, "keys/broken.pem"},
      {"a private key where a public one belongs: passed over, named",
       [](const kovtest::TempTree& t) { t.Write("keys/vendor.pem", Fixture("vendor.key.pem")); },
       manifest, vendor_sig, KOVInsTrust::kUnknownKey, ""},
      {"a folder named like a key is passed over",
       [](const kovtest::TempTree& t) {
         // The folder carries a key's extension, so a check going by name alone would try to read
         // it as a key file.
         t.MakeFolder("keys/a.pem");
         t.Write("keys/vendor.pem", Fixture("vendor.pem"));
       },
       manifest, vendor_sig, KOVInsTrust::kVerified, "keys/vendor.pem"},
      {"other names are not read",
       [](const kovtest::TempTree& t) {
         // Both files would show in the answer if they were read: the disabled copy holds the
         // right key and would give kVerified, and README holds the text that gives kMalformedKey
         // in the row with broken.pem. Only kUnknownKey proves that neither was used.
         t.Write("keys/vendor.pem.disabled", Fixture("vendor.pem"));
         t.Write("keys/README", "not a key\n");
       },
       manifest, vendor_sig, KOVInsTrust::kUnknownKey, ""},
      {"upper-case extension",
       [](const kovtest::TempTree& t) { t.Write("keys/VENDOR.PEM", Fixture("vendor.pem")); },
       manifest, vendor_sig, KOVInsTrust::kVerified, "keys/VENDOR.PEM"},
  };
  for (const Case& c : cases) {
    // A new tree for each row, so a key written for one row cannot verify the signature of the
    // next.
    kovtest::TempTree tree;
    c.setup(tree);
    kovtest::ScopedEnv env("KOVTrustedKeys", tree.Path("keys").c_str());
    const KOVInsTrust trust = KOVInsCheckSignature(c.manifest, &c.signature_text);
    EXPECT_EQ(trust.answer, c.answer) << c.what << ": " << trust.reason;
    // An empty key_file in the row means that the answer must name no file. It is compared with ""
    // and not with the tree's own path.
    EXPECT_EQ(trust.key_file, *c.key_file ? tree.Path(c.key_file) : "") << c.what;
    EXPECT_FALSE(trust.reason.empty()) << c.what;
    // The reason must mention the key's identifier whenever the signature text could be read. Rows
    // with a malformed signature are left out, as their text need not yield an identifier.
    if (c.answer != KOVInsTrust::kMalformedSignature) {
      EXPECT_NE(trust.reason.find(trust.key_id), std::string::npos)
          << c.what << ": " << trust.reason;
    }
  }
  // A null signature pointer stands for a payload without a signature, which is a different answer
  // from a signature text that is malformed.
  const KOVInsTrust unsigned_payload = KOVInsCheckSignature(manifest, nullptr);
  EXPECT_EQ(unsigned_payload.answer, KOVInsTrust::kUnsigned);
}

// What the check passes over is named with its reason, and every answer but
// a verified one says it too: a private key beside the public one, a folder
// of KOVTrustedKeys that is not absolute (a payload's own keys, reached from
// the current folder).
TEST(TrustedKeys, WhatIsPassedOverIsNamed) {
  kovtest::TempTree tree;
  const std::string signature = Fixture("vendor.sig");
  const std::string manifest = Fixture("payload.manifest");
  tree.Write("keys/vendor.key.pem", Fixture("vendor.key.pem"));
  tree.Write("keys/vendor.pem", Fixture("vendor.pem"));
  // The full text of the warning, path included. It is compared whole with the warning list and
  // searched for inside the longer reason, so a change of wording in the check has to be made here
  // too.
  const std::string privateKey =
      tree.Path("keys/vendor.key.pem") + ": a private key does not belong here: not used";
  {
    kovtest::ScopedEnv env("KOVTrustedKeys", tree.Path("keys").c_str());
    EXPECT_EQ(KOVInsCheckSignature(manifest, &signature).answer, KOVInsTrust::kVerified);
    // Compares the whole list, so a second warning, for instance one about vendor.pem, would fail
    // the test as well. A verified answer does not suppress the warning.
    EXPECT_EQ(KOVInsTrustedKeyWarnings(), std::vector<std::string>{privateKey});
    const std::string other = Fixture("other.sig");
    const KOVInsTrust unknown = KOVInsCheckSignature(manifest, &other);
    EXPECT_EQ(unknown.answer, KOVInsTrust::kUnknownKey);
    EXPECT_NE(unknown.reason.find(privateKey), std::string::npos) << unknown.reason;
  }
  // Set only after the inner block has ended, so the absolute folder's setting is gone before the
  // relative one takes its place.
  kovtest::ScopedEnv env("KOVTrustedKeys", "keys");
  const KOVInsTrust relative = KOVInsCheckSignature(manifest, &signature);
  EXPECT_EQ(relative.answer, KOVInsTrust::kUnknownKey);
  // The answer alone proves little here, because a folder that is merely missing also gives
  // kUnknownKey. The note is what shows that the folder was refused for being relative.
  const std::string note = "trusted keys in keys are not in an absolute folder: not used";
  EXPECT_EQ(KOVInsTrustedKeyWarnings(), std::vector<std::string>{note});
  EXPECT_NE(relative.reason.find(note), std::string::npos) << relative.reason;
}

// Covers how the variable is split into folders, which folder wins when two hold the same key, and
// what applies when the variable is not set.
TEST(TrustedKeys, FoldersComeFromTheVariableInOrder) {
  kovtest::TempTree tree;
  tree.Write("second/vendor.pem", Fixture("vendor.pem"));
  tree.Write("third/vendor.pem", Fixture("vendor.pem"));
  // Split at the semicolons this gives six pieces: empty, missing, empty, second, third, empty.
  // The three empty ones are dropped and the other three keep their order. The missing folder
  // stays in the list, since the list is made without regard to what exists.
  const std::string list =
      ";" + tree.Path("missing") + ";;" + tree.Path("second") + ";" + tree.Path("third") + ";";
  kovtest::ScopedEnv env("KOVTrustedKeys", list.c_str());
  const std::vector<std::string> expected = {tree.Path("missing"), tree.Path("second"),
                                             tree.Path("third")};
  EXPECT_EQ(KOVInsTrustedKeyFolders(), expected);
  const std::string signature = Fixture("vendor.sig");
  const KOVInsTrust trust = KOVInsCheckSignature(Fixture("payload.manifest"), &signature);
  EXPECT_EQ(trust.answer, KOVInsTrust::kVerified) << trust.reason;
  // The same key lies in second and third, so only the named file shows that the search follows
  // the list's order. The missing folder ahead of them does not stop it.
  EXPECT_EQ(trust.key_file, tree.Path("second/vendor.pem"));

  // Hides the list set above until the end of the test. Scoped objects go in reverse order, so
  // this one is undone before `env`.
  kovtest::ScopedEnv unset("KOVTrustedKeys", nullptr);
  // An ASSERT, because the next line indexes the first element and must not run on an empty list.
  ASSERT_EQ(KOVInsTrustedKeyFolders().size(), 1u);
  EXPECT_NE(KOVInsTrustedKeyFolders()[0].find("trusted-keys"), std::string::npos);
}

// Checks the signature that lies in the payload's folder as payload.sig, while the manifest is
// passed as text. A missing file in an existing folder means unsigned, but a missing folder is a
// failure, so a wrong path cannot pass for an unsigned payload.
TEST(TrustedKeys, PayloadFolderSignatureFile) {
  const std::string manifest = Fixture("payload.manifest");
  struct Case {
    const char* what;
    std::function<void(const kovtest::TempTree&)> setup;
    KOVInsTrust::Answer answer;
  } cases[] = {
      {"signed",
       [](const kovtest::TempTree& t) { t.Write("SP4/payload.sig", Fixture("vendor.sig")); },
       KOVInsTrust::kVerified},
      {"unsigned", [](const kovtest::TempTree& t) { t.MakeFolder("SP4"); }, KOVInsTrust::kUnsigned},
      {"a folder in the signature's place",
       [](const kovtest::TempTree& t) { t.MakeFolder("SP4/payload.sig"); },
       KOVInsTrust::kMalformedSignature},
      {"no payload folder", [](const kovtest::TempTree&) {}, KOVInsTrust::kFailed},
  };
  for (const Case& c : cases) {
    kovtest::TempTree tree;
    // The right key is present in every row, which leaves the state of the SP4 folder as the only
    // thing that decides the answer.
    tree.Write("keys/vendor.pem", Fixture("vendor.pem"));
    c.setup(tree);
    kovtest::ScopedEnv env("KOVTrustedKeys", tree.Path("keys").c_str());
    const KOVInsTrust trust = KOVInsCheckPayloadSignature(tree.Path("SP4").c_str(), manifest);
    EXPECT_EQ(trust.answer, c.answer) << c.what << ": " << trust.reason;
  }
}

// Reading through the file-system interface: a folder or key file that
// cannot be read is a finding, never a pass.
TEST(TrustedKeys, ReadFailuresAreReported) {
  // One tree serves all rows, since the denials below are simulated and leave the files on disk as
  // they are.
  kovtest::TempTree tree;
  tree.Write("keys/vendor.pem", Fixture("vendor.pem"));
  tree.Write("more/other.pem", Fixture("other.pem"));
  const std::string list = tree.Path("keys") + ";" + tree.Path("more");
  kovtest::ScopedEnv env("KOVTrustedKeys", list.c_str());
  const std::string manifest = Fixture("payload.manifest");
  const std::string vendor = Fixture("vendor.sig");
  struct Case {
    const char* what;
    // Must be spelled exactly as the check will ask for it, because DenyRead compares paths as
    // text.
    std::string denied;
    // A reference to `vendor` above, which has to outlive the table.
    const std::string& signature;
    KOVInsTrust::Answer answer;
  } cases[] = {
      {"the key's folder", tree.Path("keys"), vendor, KOVInsTrust::kFailed},
      {"the key's file", tree.Path("keys/vendor.pem"), vendor, KOVInsTrust::kMalformedKey},
      {"another folder, the key found", tree.Path("more"), vendor, KOVInsTrust::kVerified},
  };
  for (const Case& c : cases) {
    // A new instance for each row, so a denial does not carry over. It is declared before `scoped`
    // and therefore destroyed after it, once the previous file system is back in place.
    kovtest::FaultFileSystem fs;
    fs.DenyRead(c.denied);
    kovtest::ScopedFileSystem scoped(&fs);
    const KOVInsTrust trust = KOVInsCheckSignature(manifest, &c.signature);
    EXPECT_EQ(trust.answer, c.answer) << c.what << ": " << trust.reason;
    // A denied path must appear in the reason when it kept the key from being found. In the last
    // row the key is found in the other folder, so the reason is not held to naming it.
    if (c.answer != KOVInsTrust::kVerified) {
      EXPECT_NE(trust.reason.find(c.denied), std::string::npos) << c.what << ": " << trust.reason;
    }
  }
}

}  // namespace
