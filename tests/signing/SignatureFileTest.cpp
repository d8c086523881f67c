// The signature file: its one canonical text, and each way to break it.
#include <gtest/gtest.h>

#include <cerrno>

#include "Fixtures.h"
#include "KOVInsSignature.h"
#include "KOVSignature.h"

namespace {

// Parsing a signature file and writing it again must give back its exact bytes, which pins the
// writer to the form that the reader takes. The last check ties the parsed key id to kVendorKeyId.
TEST(SignatureFile, ReadsAndWritesTheSameBytes) {
  for (const char* name : {"vendor.sig", "other.sig", "vendor-short.sig"}) {
    const std::string text = kovtest::Fixture(name);
    KOVInsSignature signature;
    std::string reason;
    ASSERT_EQ(KOVInsReadSignature(text, &signature, &reason), 0) << name << ": " << reason;
    EXPECT_EQ(KOVInsWriteSignature(signature), text) << name;
  }
  KOVInsSignature signature;
  ASSERT_EQ(KOVInsReadSignature(kovtest::Fixture("vendor.sig"), &signature, nullptr), 0);
  EXPECT_EQ(signature.key_id, kovtest::kVendorKeyId);
}

// Each text must be refused with EINVAL, with a reason that names the line at fault, and with the
// caller's signature left as it was.
TEST(SignatureFile, RefusesEveryOtherText) {
  const std::string good = kovtest::Fixture("vendor.sig");
  const std::string id = kovtest::kVendorKeyId;
  const std::size_t at = good.find("signature ");
  const std::string head = good.substr(0, at);
  // The 10 is the length of "signature " and the 11 adds the final line end, which leaves the bare
  // base64 text.
  const std::string value = good.substr(at + 10, good.size() - at - 11);
  auto Replace = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* what;
    std::string text;
    const char* reason;  // the start of the reason
  } cases[] = {
      {"empty", "", "line 1: missing"},
      {"truncated", good.substr(0, good.size() / 2), "line 3"},
      {"no last line end", good.substr(0, good.size() - 1), "line 4: no line end"},
      {"a fifth line", good + "\n", "line 5"},
      {"CRLF", Replace("\n", "\r\n"), "line 1"},
      {"another format", Replace("SIGNATURE 1", "SIGNATURE 2"), "line 1"},
      {"a manifest", kovtest::Fixture("payload.manifest"), "line 1"},
      {"upper-case key id", Replace(id, "04D088F8" + id.substr(8)), "line 2"},
      {"short key id", Replace(id, id.substr(1)), "line 2"},
      {"two blanks", Replace("key ", "key  "), "line 2"},
      {"lines swapped",
       "KOVINS-SIGNATURE 1\nalgorithm ecdsa-p256-sha256\nkey " + id + "\nsignature " + value + "\n",
       "line 2"},
      {"another algorithm", Replace("ecdsa-p256-sha256", "ecdsa-p384-sha384"), "line 3"},
      {"garbage signature", head + "signature !!!!\n", "line 4: the signature is not base64"},
      {"base64 with a line break", Replace(value, value.substr(0, 8) + "\n" + value.substr(8)),
       "line 4"},
      {"signature cut short", head + "signature " + value.substr(0, value.size() - 4) + "\n",
       "line 4: the signature is not a DER"},
      {"a trailing blank", Replace(value, value + " "), "line 4"},
      {"empty signature", head + "signature \n", "line 4: the signature is not a DER"},
  };
  for (const Case& c : cases) {
    KOVInsSignature signature;
    signature.key_id = "untouched";
    std::string reason;
    EXPECT_EQ(KOVInsReadSignature(c.text, &signature, &reason), EINVAL) << c.what;
    EXPECT_EQ(reason.compare(0, std::string(c.reason).size(), c.reason), 0)
        << c.what << ": " << reason;
    EXPECT_EQ(signature.key_id, "untouched") << c.what;
  }
}

}  // namespace
