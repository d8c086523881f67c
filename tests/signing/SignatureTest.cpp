// The framework's signatures: base64, the forms of keys and signatures, key
// identifiers, verification of signatures that openssl made, and signing with
// a key that openssl made, alike on both platforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "Fixtures.h"
#include "KOVInsSignature.h"
#include "KOVSignature.h"

namespace {

using kovtest::Fixture;

// The DER signature inside a fixture signature file.
std::string SignatureOf(const std::string& file) {
  KOVInsSignature signature;
  // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns a
  // string. A bad fixture is reported and the caller goes on with whatever was read.
  EXPECT_EQ(KOVInsReadSignature(Fixture(file), &signature, nullptr), 0) << file;
  return signature.signature;
}

// Checks both directions on inputs of every length modulo 3, so with two, one and no padding
// characters, then that the decoder refuses any other spelling. The bytes 00 ff fe bring in both /
// and +, and need an explicit length because a plain literal would end at the zero.
TEST(Base64, EncodesAndDecodesOnlyTheOneForm) {
  struct Case {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KOVBase64Encode(c.bytes), c.text);
    std::string back;
    EXPECT_TRUE(KOVBase64Decode(c.text, &back)) << c.text;
    EXPECT_EQ(back, c.bytes) << c.text;
  }
  // Besides wrong padding, blanks and foreign characters, this covers unused bits that are not
  // zero. Zg== is the one form of "f"; Zh== would yield the same byte, but its h (33, binary
  // 100001) leaves a 1 in the four bits that are dropped. Zm9= fails likewise against Zm8=.
  for (const char* bad : {"Zg=", "Zg", "Z===", "Zh==", "Zm9=", "Zg==Zg==", "Zm 9v", "Zm9v\n",
                          "Zm-v", "=Zm9", "Zm=v"}) {
    // A refused text must leave the output alone, even if its first groups were good.
    std::string untouched = "x";
    EXPECT_FALSE(KOVBase64Decode(bad, &untouched)) << bad;
    EXPECT_EQ(untouched, "x") << bad;
  }
}

TEST(EcdsaSignature, TakesOnlyTheDerOfTwoPositiveIntegers) {
  const std::string good = SignatureOf("vendor.sig");
  const std::string short_s = SignatureOf("vendor-short.sig");
  ASSERT_TRUE(KOVIsEcdsaSignature(good));
  ASSERT_TRUE(KOVIsEcdsaSignature(short_s));
  const std::string one(1, '\x01');
  // Builds a SEQUENCE of two INTEGERs without checking them, so that bad ones can be made too. The
  // 4 counts the two tags and two length bytes: Der(one, one) is 30 06 02 01 01 02 01 01. One
  // length byte is enough below 128, and the longest content here is 38.
  auto Der = [](const std::string& r, const std::string& s) {
    return std::string("\x30") + static_cast<char>(r.size() + s.size() + 4) + "\x02" +
           static_cast<char>(r.size()) + r + "\x02" + static_cast<char>(s.size()) + s;
  };
  // DER integers are signed, so a first byte of 80 or more means a negative number. A 32-byte
  // value with its high bit set therefore needs a zero in front and takes 33 bytes, which is
  // valid, while 33 bytes of 01 are a number too large for P-256. The one-integer case uses
  // good[3], the length of the first integer, to cut right after it; the outer length still counts
  // both.
  struct Case {
    const char* what;
    std::string der;
    bool valid;
  } cases[] = {
      {"small integers", Der(one, one), true},
      {"32 bytes, high bit behind a zero", Der(std::string(1, '\0') + std::string(32, '\x80'), one),
       true},
      {"empty", "", false},
      {"truncated", good.substr(0, good.size() - 1), false},
      {"a byte after it", good + '\0', false},
      {"not a SEQUENCE", "\x31" + good.substr(1), false},
      {"zero", Der(std::string(1, '\0'), one), false},
      {"negative", Der("\x80", one), false},
      {"a needless leading zero", Der(std::string("\0\x01", 2), one), false},
      {"33 significant bytes", Der(std::string(33, '\x01'), one), false},
      {"empty integer", Der("", one), false},
      {"one integer", good.substr(0, 2 + 2 + static_cast<unsigned char>(good[3])), false},
  };
  for (const Case& c : cases) EXPECT_EQ(KOVIsEcdsaSignature(c.der), c.valid) << c.what;
}

TEST(PublicKey, ReadsP256KeysAsPemOrDer) {
  const std::string der = Fixture("vendor.der");
  // RefusesWhatIsNoP256PublicKey relies on this size: its cut at 90 bytes drops exactly the last
  // one.
  ASSERT_EQ(der.size(), 91u);
  std::string crlf;
  for (char c : Fixture("vendor.pem")) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"PEM", Fixture("vendor.pem")},
      {"DER", der},
      {"PEM with CRLF", crlf},
      {"PEM with text around it", "a comment\n" + Fixture("vendor.pem") + "more\n"},
  };
  // Whatever the input form, the result is the same DER, so a key has one identifier however it
  // was stored.
  for (const Case& c : cases) {
    std::string spki, reason;
    EXPECT_EQ(KOVReadPublicKey(c.text, &spki, &reason), 0) << c.what << ": " << reason;
    EXPECT_EQ(spki, der) << c.what;
  }
  std::string id;
  ASSERT_EQ(KOVPublicKeyId(der, &id), 0);
  EXPECT_EQ(id, kovtest::kVendorKeyId);
}

// A refusal must give EINVAL and a reason, and must not touch the output. The P-384 key is well
// formed but on another curve, so reading the structure alone is not enough.
TEST(PublicKey, RefusesWhatIsNoP256PublicKey) {
  const std::string der = Fixture("vendor.der");
  std::string pem = Fixture("vendor.pem");
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"a private key", Fixture("vendor.key.pem")},
      {"a key of P-384", Fixture("p384.pem")},
      {"DER cut short", der.substr(0, 90)},
      {"DER with a byte more", der + '\0'},
      {"PEM without its end", pem.substr(0, pem.find("-----END"))},
      {"PEM with a bad base64 line",
       "-----BEGIN PUBLIC KEY-----\nno base64!\n-----END PUBLIC KEY-----\n"},
      {"a signature file", Fixture("vendor.sig")},
  };
  for (const Case& c : cases) {
    std::string spki = "untouched", reason;
    EXPECT_EQ(KOVReadPublicKey(c.text, &spki, &reason), EINVAL) << c.what;
    EXPECT_EQ(spki, "untouched") << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
  }
}

// Tells two failures apart: EBADMSG when the signature does not fit the message and key, which
// includes an empty signature, and EINVAL when the key itself cannot be used.
TEST(Verify, ChecksOpensslSignaturesOverTheExactBytes) {
  const std::string manifest = Fixture("payload.manifest");
  const std::string vendor = Fixture("vendor.der");
  std::string other;
  // Verification takes the key as DER, so the PEM is converted first.
  ASSERT_EQ(KOVReadPublicKey(Fixture("other.pem"), &other, nullptr), 0);
  std::string changed = manifest;
  // Flipping one bit always changes the byte and keeps the length, so only the content differs.
  changed[20] = static_cast<char>(changed[20] ^ 0x20);
  struct Case {
    const char* what;
    std::string key, message, signature;
    int expected;
  } cases[] = {
      {"signed by the key", vendor, manifest, SignatureOf("vendor.sig"), 0},
      {"s shorter than 32 bytes", vendor, manifest, SignatureOf("vendor-short.sig"), 0},
      {"another key's signature", vendor, manifest, SignatureOf("other.sig"), EBADMSG},
      {"checked with another key", other, manifest, SignatureOf("vendor.sig"), EBADMSG},
      {"a byte changed", vendor, changed, SignatureOf("vendor.sig"), EBADMSG},
      {"a byte more", vendor, manifest + "\n", SignatureOf("vendor.sig"), EBADMSG},
      {"no signature", vendor, manifest, "", EBADMSG},
      {"no key", "", manifest, SignatureOf("vendor.sig"), EINVAL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KOVVerifySignature(c.key, c.message, c.signature), c.expected) << c.what;
    // The same answer over the message's digest, as a streamed manifest gives it.
    KOVSha256 hash;
    // Hashing the message here and passing the digest must give the same result in each case,
    // including the error for a missing key.
    hash.Update(c.message.data(), c.message.size());
    unsigned char digest[KOV_SHA256_SIZE];
    ASSERT_EQ(hash.Final(digest), 0);
    EXPECT_EQ(KOVVerifySignedDigest(c.key, digest, c.signature), c.expected) << c.what;
  }
}

// A PEM block of `label` around `der`, in one base64 line.
std::string Pem(const char* label, const std::string& der) {
  return std::string("-----BEGIN ") + label + "-----\n" + KOVBase64Encode(der) + "\n-----END " +
         label + "-----\n";
}

// The DER of the PKCS#8 PEM fixture `name`.
std::string PrivateDer(const char* name) {
  const std::string pem = Fixture(name);
  const std::size_t begin = pem.find('\n') + 1;
  std::string body = pem.substr(begin, pem.find("-----END") - begin), der;
  body.erase(std::remove(body.begin(), body.end(), '\n'), body.end());
  EXPECT_TRUE(KOVBase64Decode(body, &der)) << name;
  return der;
}

TEST(Sign, SignsWithAnOpensslKeySoThatItsPublicKeyVerifies) {
  const std::string manifest = Fixture("payload.manifest");
  std::string vendor;
  ASSERT_EQ(KOVReadPublicKey(Fixture("vendor.pem"), &vendor, nullptr), 0);
  // Each signature is drawn anew; every one must verify, in DER's one form.
  for (int i = 0; i < 8; ++i) {
    std::string signature, spki, reason;
    ASSERT_EQ(KOVSignMessage(Fixture("vendor.key.pem"), manifest, &signature, &spki, &reason), 0)
        << reason;
    EXPECT_EQ(spki, vendor);
    EXPECT_TRUE(KOVIsEcdsaSignature(signature));
    EXPECT_EQ(KOVVerifySignature(vendor, manifest, signature), 0);
    EXPECT_EQ(KOVVerifySignature(vendor, manifest + "\n", signature), EBADMSG);
  }
}

TEST(Sign, RefusesWhatIsNoUnencryptedP256PrivateKey) {
  const std::string der = PrivateDer("vendor.key.pem");
  std::string other;
  ASSERT_EQ(KOVReadPublicKey(Fixture("other.pem"), &other, nullptr), 0);
  // The point is the last 64 bytes of both the key and the public key.
  std::string mismatched = der;
  mismatched.replace(der.size() - 64, 64, other.substr(other.size() - 64));
  std::string curve = der;
  const std::size_t oid = curve.find("\x2a\x86\x48\xce\x3d\x03\x01\x07");
  ASSERT_NE(oid, std::string::npos);
  curve[oid + 7] = '\x09';
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"a public key", Fixture("vendor.pem")},
      {"an encrypted key",
       "-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n-----END ENCRYPTED PRIVATE KEY-----\n"},
      {"DER cut short", Pem("PRIVATE KEY", der.substr(0, der.size() - 1))},
      {"DER with a byte more", Pem("PRIVATE KEY", der + '\0')},
      {"another curve", Pem("PRIVATE KEY", curve)},
      {"a public half of another key", Pem("PRIVATE KEY", mismatched)},
  };
  for (const Case& c : cases) {
    std::string signature = "untouched", spki = "untouched", reason;
    EXPECT_EQ(KOVSignMessage(c.text, "message", &signature, &spki, &reason), EINVAL) << c.what;
    EXPECT_EQ(signature, "untouched") << c.what;
    EXPECT_EQ(spki, "untouched") << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
    // The key's content is never shown.
    EXPECT_EQ(reason.find(KOVBase64Encode(der).substr(8, 16)), std::string::npos) << c.what;
  }
}

}  // namespace
