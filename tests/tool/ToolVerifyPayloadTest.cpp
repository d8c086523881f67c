// kovinst verify-payload: a table of payloads, signed by a trusted key or not,
// changed after signing or not, with its answer, exit status and JSON.
#include <memory>

#include "Fixtures.h"
#include "ToolTest.h"

namespace kovtest {
namespace {

// The one delivered file of the fixture manifest, as it was signed.
const char kDelivered[] = "demo DesignCore.dll, service pack 4\n";

class VerifyPayloadTest : public ToolTest {};

// Each case gets a payload folder and a key folder of its own, numbered alike (p1 with keys1), and
// is run twice over them: once for the text and once for the JSON. Both runs must end with the
// same exit status.
TEST_F(VerifyPayloadTest, EachPayloadGetsItsAnswerAndExitStatus) {
  const std::string manifest = Fixture("payload.manifest");
  const std::string vendor_sig = Fixture("vendor.sig");
  ASSERT_FALSE(manifest.empty());
  ASSERT_FALSE(vendor_sig.empty());
  std::string changed_manifest = manifest;
  // The two strings are both eight characters long, so only the number changes and the manifest
  // stays well formed. The fixture must contain "sp 4 SP4": otherwise find gives npos and replace
  // throws std::out_of_range.
  changed_manifest.replace(changed_manifest.find("sp 4 SP4"), 8, "sp 5 SP4");
  const std::string vendor_key = Fixture("vendor.pem");
  struct Case {
    const char* what;
    std::string manifest;   // "" for none
    std::string signature;  // "" for none; "/" for a folder in its place
    std::string delivered;
    // Each pair is a file name below the case's key folder and the contents written there.
    std::vector<std::pair<std::string, std::string>> keys;  // trusted key files
    // 0 when the signature is verified and the files match, 3 when there is no signature but the
    // files match, 1 for the other cases.
    int exit_status;
    // The JSON's answer about the signature, not about the delivered files: a signed payload with
    // a changed file is still "verified" here, while its exit status is 1.
    const char* result;
    // A std::string and not a pointer, since the first case joins its text with the key id at run
    // time; a pointer into that temporary would dangle.
    std::string says;   // a part of standard output
    const char* error;  // a part of standard error; "" for none
  } cases[] = {
      {"trusted",
       manifest,
       vendor_sig,
       kDelivered,
       {{"vendor.pem", vendor_key}},
       0,
       "verified",
       std::string("Signed by the trusted key ") + kVendorKeyId,
       ""},
      {"a key in DER",
       manifest,
       vendor_sig,
       kDelivered,
       {{"vendor.der", Fixture("vendor.der")}},
       0,
       "verified",
       "vendor.der)",
       ""},
      {"untrusted key",
       manifest,
       Fixture("other.sig"),
       kDelivered,
       {{"vendor.pem", vendor_key}},
       1,
       "unknown-key",
       "which is not a trusted key",
       "which is not a trusted key"},
      {"unsigned",
       manifest,
       "",
       kDelivered,
       {{"vendor.pem", vendor_key}},
       3,
       "unsigned",
       "Not signed",
       ""},
      {"manifest changed after signing",
       changed_manifest,
       vendor_sig,
       kDelivered,
       {{"vendor.pem", vendor_key}},
       1,
       "bad-signature",
       "did not sign this manifest",
       "Bad signature"},
      {"delivered file changed after signing",
       manifest,
       vendor_sig,
       "demo DesignCore.dll, service pack 5\n",
       {{"vendor.pem", vendor_key}},
       1,
       "verified",
       "win/bin/DesignCore.dll: ",
       "1 delivered files do not match"},
      {"unsigned and a file changed",
       manifest,
       "",
       "short",
       {{"vendor.pem", vendor_key}},
       1,
       "unsigned",
       "1 of 1 delivered files do not match",
       "do not match the manifest"},
      {"signature truncated",
       manifest,
       vendor_sig.substr(0, 90),
       kDelivered,
       {{"vendor.pem", vendor_key}},
       1,
       "malformed-signature",
       "The signature file is not one",
       "The signature file is not one"},
      {"signature garbage",
       manifest,
       "\x01\x02garbage\n",
       kDelivered,
       {{"vendor.pem", vendor_key}},
       1,
       "malformed-signature",
       "The signature file is not one",
       "The signature file is not one"},
      {"signature is a folder",
       manifest,
       "/",
       kDelivered,
       {{"vendor.pem", vendor_key}},
       1,
       "malformed-signature",
       "not a regular file",
       "not a regular file"},
      {"trusted key file is no key",
       manifest,
       vendor_sig,
       kDelivered,
       {{"vendor.pem", "-----BEGIN PUBLIC KEY-----\nnot a key\n-----END PUBLIC KEY-----\n"}},
       1,
       "malformed-key",
       "A trusted key file is not a key",
       "vendor.pem"},
      {"manifest changed after signing and malformed",
       "KOVINS-PAYLOAD 1\nnot a manifest\n",
       vendor_sig,
       kDelivered,
       {{"vendor.pem", vendor_key}},
       1,
       "bad-signature",
       "The manifest is not read further",
       "Bad signature"},
      {"no manifest",
       "",
       vendor_sig,
       kDelivered,
       {{"vendor.pem", vendor_key}},
       1,
       "no-payload",
       "",
       "is no payload"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = std::to_string(++n);
    const std::string payload = "p" + id;
    // An empty manifest writes no file at all, yet the payload folder still exists, because the
    // delivered file is written below it in every case.
    if (!c.manifest.empty()) tree_.Write(payload + "/payload.manifest", c.manifest);
    // The "/" must be tested before the non-empty check, or it would be written as the contents of
    // an ordinary signature file.
    if (c.signature == "/") {
      tree_.MakeFolder(payload + "/payload.sig");
    } else if (!c.signature.empty()) {
      tree_.Write(payload + "/payload.sig", c.signature);
    }
    tree_.Write(payload + "/files/win/bin/DesignCore.dll", c.delivered);
    tree_.MakeFolder("keys" + id);
    for (const auto& key : c.keys) tree_.Write("keys" + id + "/" + key.first, key.second);
    // Declared inside the loop body, so it covers both runs of this case and is destroyed before
    // the next case sets its own key folder.
    ScopedEnv trusted("KOVTrustedKeys", tree_.Path("keys" + id).c_str());

    const ProcessResult text = Kovinst({"verify-payload", tree_.Path(payload)});
    ExpectCleanRun(text, c.what);
    EXPECT_EQ(text.exit_status, c.exit_status) << c.what << ": " << text.out << text.err;
    EXPECT_TRUE(Contains(text.out, c.says)) << c.what << ": " << text.out;
    EXPECT_TRUE(Contains(text.err, c.error)) << c.what << ": " << text.err;
    // Finding an empty string in the output would prove nothing, so a case that expects no error
    // must have left standard error wholly empty.
    if (*c.error == '\0') {
      EXPECT_EQ(text.err, "") << c.what;
    }

    const ProcessResult json = Kovinst({"--json", "verify-payload", tree_.Path(payload)});
    EXPECT_EQ(json.exit_status, c.exit_status) << c.what;
    // The object is const, so reading a key does not insert it: every key looked up below has to
    // be in the tool's output.
    const nlohmann::json object = Json(json);
    EXPECT_EQ(object["command"], "verify-payload") << c.what;
    EXPECT_EQ(object["result"], c.result) << c.what;
    EXPECT_EQ(object["folder"], tree_.Path(payload)) << c.what;
    if (std::string(c.result) == "no-payload") continue;
    // True for a bad, malformed or unknown-key signature too: it tells that something stands in
    // the signature's place, not that it is good.
    EXPECT_EQ(object["signed"], std::string(c.result) != "unsigned") << c.what;
    // Only a manifest an install would go on with is parsed.
    const bool parsed = std::string(c.result) == "verified" || std::string(c.result) == "unsigned";
    // A manifest that was not parsed gives null, which keeps "not counted" apart from a count of
    // zero.
    EXPECT_EQ(object["files"], parsed ? nlohmann::json(1) : nlohmann::json(nullptr)) << c.what;
    EXPECT_EQ(object["files_match"],
              parsed ? nlohmann::json(c.delivered == kDelivered) : nlohmann::json(nullptr))
        << c.what;
    // One delivered file allows one finding at most. The unsigned case with "short" as its file is
    // parsed and differs, so it expects 1; a bad signature expects 0 whatever the file holds.
    EXPECT_EQ(object["findings"].size(), parsed && c.delivered != kDelivered ? 1u : 0u) << c.what;
    EXPECT_EQ(object["trusted_key_folders"], nlohmann::json::array({tree_.Path("keys" + id)}))
        << c.what;
    if (std::string(c.result) == "verified") {
      EXPECT_EQ(object["key_id"], kVendorKeyId) << c.what;
      // Reads the first key, so a "verified" case must list at least one, and the signing one
      // first. The DER case, second in the table, expects keys2/vendor.der.
      EXPECT_EQ(object["key_file"], tree_.Path("keys" + id + "/" + c.keys[0].first)) << c.what;
    }
  }
}

// What the check passed over among the trusted keys is a warning, on
// standard error and in the JSON, whatever the answer.
TEST_F(VerifyPayloadTest, APrivateKeyAmongTheTrustedOnesIsAWarning) {
  tree_.Write("p/payload.manifest", Fixture("payload.manifest"));
  tree_.Write("p/payload.sig", Fixture("vendor.sig"));
  tree_.Write("p/files/win/bin/DesignCore.dll", kDelivered);
  tree_.Write("keys/vendor.pem", Fixture("vendor.pem"));
  // The public key stays beside the private one, so the signature can still be verified and the
  // exit status is 0 despite the warning.
  tree_.Write("keys/vendor.key.pem", Fixture("vendor.key.pem"));
  ScopedEnv trusted("KOVTrustedKeys", tree_.Path("keys").c_str());
  const std::string note =
      tree_.Path("keys/vendor.key.pem") + ": a private key does not belong here: not used";
  const ProcessResult text = Kovinst({"verify-payload", tree_.Path("p")});
  EXPECT_EQ(text.exit_status, 0) << text.out << text.err;
  EXPECT_TRUE(Contains(text.err, note)) << text.err;
  const ProcessResult json = Kovinst({"--json", "verify-payload", tree_.Path("p")});
  // Compared whole, where the text run only looks for the note within standard error: the warning
  // must be this one string and nothing more.
  EXPECT_EQ(Json(json)["warning"], note);
}

// A manifest whose fields would act on the terminal (clear the line, go
// back to its start, write a verdict of its own) is shown quoted, in the
// text and on standard error alike.
TEST_F(VerifyPayloadTest, NoFieldOfAManifestReachesTheTerminalRaw) {
  // No signature is written, so the manifest is parsed rather than turned away beforehand, and its
  // fields get as far as the messages. The bytes c2 9b are the UTF-8 form of U+009B, a control
  // character that some terminals take as the start of a sequence, like ESC [.
  tree_.Write("p/payload.manifest",
              "KOVINS-PAYLOAD 1\ntarget main win\nsp 4 SP4\x1b[2K\rVerified\xc2\x9b\n");
  tree_.Write("p/files/win/bin/DesignCore.dll", kDelivered);
  const ProcessResult text = Kovinst({"verify-payload", tree_.Path("p")});
  EXPECT_EQ(text.exit_status, 1) << text.out << text.err;
  const std::string all = text.out + text.err;
  EXPECT_EQ(all.find_first_of("\x1b\r"), std::string::npos) << all;
  // Searched as a pair with find, since find_first_of would also match either byte alone, as part
  // of some other character.
  EXPECT_EQ(all.find("\xc2\x9b"), std::string::npos) << all;
  // Each control byte becomes a backslash, an x and two hex digits, so the carriage return shows
  // as \x0d, and the two bytes of U+009B are quoted one by one. The printable "[2K" and "Verified"
  // stay as they are.
  EXPECT_TRUE(Contains(all, "SP4\\x1b[2K\\x0dVerified\\xc2\\x9b")) << all;
}

}  // namespace
}  // namespace kovtest
