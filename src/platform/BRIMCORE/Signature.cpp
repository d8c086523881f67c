// What both platforms' signatures share: base64, PEM, the key's form and
// identifier, the DER of a signature.
#include <cerrno>
#include <cstring>

#include "KOVSha256.h"
#include "KOVSignature.h"
#include "SignatureEncoding.h"

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The SubjectPublicKeyInfo of an ECDSA P-256 key up to its point: SEQUENCE,
// AlgorithmIdentifier (id-ecPublicKey, prime256v1), BIT STRING, and the
// uncompressed point's tag 04. The 64 bytes of x and y follow.
const unsigned char kP256Prefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                     0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                     0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
const std::size_t kCoordinate = 32;

int Base64Value(char c) {
  const char* at = c != '\0' ? std::strchr(kBase64, c) : nullptr;
  return at ? static_cast<int>(at - kBase64) : -1;
}

void SetReason(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
}

int Refuse(std::string* reason, const std::string& text) {
  SetReason(reason, text);
  return EINVAL;
}

// Reads one DER INTEGER of an ECDSA signature at `*at`: positive, in its
// shortest form, of at most 32 significant bytes. Its significant bytes go to
// `*value`; `*at` moves past it.
bool ReadSignatureInteger(const std::string& der, std::size_t* at, std::string* value) {
  if (der.size() - *at < 2 || der[*at] != 0x02) return false;
  const std::size_t length = static_cast<unsigned char>(der[*at + 1]);
  const std::size_t begin = *at + 2;
  if (length == 0 || length > kCoordinate + 1 || der.size() - begin < length) return false;
  const unsigned char first = static_cast<unsigned char>(der[begin]);
  if (first & 0x80) return false;  // negative
  if (first == 0) {
    // A leading zero only where the next byte would read as a sign; the
    // value zero is no valid r or s.
    if (length == 1 || !(static_cast<unsigned char>(der[begin + 1]) & 0x80)) return false;
    *value = der.substr(begin + 1, length - 1);
  } else {
    if (length > kCoordinate) return false;
    *value = der.substr(begin, length);
  }
  *at = begin + length;
  return true;
}

bool SplitSignature(const std::string& der, std::string* r, std::string* s) {
  // The SEQUENCE's length is under 128 (two integers of up to 35 bytes), so
  // it takes one byte.
  if (der.size() < 2 || der[0] != 0x30) return false;
  if (static_cast<unsigned char>(der[1]) != der.size() - 2) return false;
  std::size_t at = 2;
  return ReadSignatureInteger(der, &at, r) && ReadSignatureInteger(der, &at, s) && at == der.size();
}

// A reader of the DER elements of a private key, one after the other.
class DerReader {
 public:
  explicit DerReader(const std::string& der) : der_(der) {}

  // Reads the element at the current place if it has `tag`: its content goes
  // to `*content` and the place moves past it. False, nothing moved, if the
  // tag differs or the length runs past the end.
  bool Read(unsigned char tag, std::string* content) {
    std::size_t at = at_;
    if (der_.size() - at < 2 || static_cast<unsigned char>(der_[at]) != tag) return false;
    std::size_t length = static_cast<unsigned char>(der_[at + 1]);
    at += 2;
    if (length & 0x80) {
      // A long form of one or two bytes: no key element is longer.
      const std::size_t bytes = length & 0x7f;
      if (bytes == 0 || bytes > 2 || der_.size() - at < bytes) return false;
      length = 0;
      for (std::size_t i = 0; i < bytes; ++i) {
        length = length << 8 | static_cast<unsigned char>(der_[at + i]);
      }
      at += bytes;
    }
    if (der_.size() - at < length) return false;
    *content = der_.substr(at, length);
    at_ = at + length;
    return true;
  }

  // Reads an element with `tag` whose content is exactly `bytes`.
  bool Expect(unsigned char tag, const std::string& bytes) {
    const std::size_t at = at_;
    std::string content;
    if (Read(tag, &content) && content == bytes) return true;
    at_ = at;
    return false;
  }

  bool AtEnd() const { return at_ == der_.size(); }

 private:
  const std::string& der_;
  std::size_t at_ = 0;
};

// The AlgorithmIdentifier's two object identifiers: id-ecPublicKey and
// prime256v1, as DER content bytes.
const char kEcPublicKeyOid[] = "\x2a\x86\x48\xce\x3d\x02\x01";
const char kPrime256v1Oid[] = "\x2a\x86\x48\xce\x3d\x03\x01\x07";

// One INTEGER of a signature in its shortest form: leading zeros dropped,
// one put back where the first byte would read as a sign.
std::string DerInteger(const std::string& value) {
  std::size_t first = 0;
  while (first + 1 < value.size() && value[first] == '\0') ++first;
  std::string content = value.substr(first);
  if (static_cast<unsigned char>(content[0]) & 0x80) content.insert(content.begin(), '\0');
  return std::string(1, 0x02) + static_cast<char>(content.size()) + content;
}

}  // namespace

std::string KOVBase64Encode(const std::string& bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    unsigned long group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      text.push_back(k <= n ? kBase64[(group >> (18 - 6 * k)) & 0x3f] : '=');
    }
  }
  return text;
}

bool KOVBase64Decode(const std::string& text, std::string* bytes) {
  if (text.size() % 4 != 0) return false;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::size_t padding = 0;
    unsigned long group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      int value = Base64Value(c);
      if (c == '=' && last && k >= 2) {
        ++padding;
        value = 0;
      } else if (value < 0 || padding > 0) {
        return false;
      }
      group = (group << 6) | static_cast<unsigned long>(value);
    }
    // The bits that padding leaves unused are zero in the one encoding.
    if ((padding == 1 && (group & 0xff) != 0) || (padding == 2 && (group & 0xffff) != 0)) {
      return false;
    }
    for (std::size_t k = 0; k < 3 - padding; ++k) {
      out.push_back(static_cast<char>((group >> (16 - 8 * k)) & 0xff));
    }
  }
  *bytes = out;
  return true;
}

bool KOVIsEcdsaSignature(const std::string& der) {
  std::string r, s;
  return SplitSignature(der, &r, &s);
}

int KOVPublicKeyId(const std::string& spki, std::string* id) {
  KOVSha256 hash;
  hash.Update(spki.data(), spki.size());
  unsigned char digest[KOV_SHA256_SIZE];
  if (int error = hash.Final(digest)) return error;
  *id = KOVSha256Hex(digest);
  return 0;
}

int KOVReadPublicKey(const std::string& text, std::string* spki, std::string* reason) {
  std::string der;
  if (text.find("-----BEGIN ") != std::string::npos) {
    if (int error = brimcore::DecodePem(text, "PUBLIC KEY", &der, reason)) return error;
  } else {
    der = text;
  }
  if (!brimcore::IsP256PublicKeyForm(der)) {
    SetReason(reason,
              "not a public key of ECDSA over P-256 (a SubjectPublicKeyInfo with an "
              "uncompressed point)");
    return EINVAL;
  }
  if (int error = brimcore::CheckPlatformPublicKey(der, reason)) return error;
  *spki = der;
  return 0;
}

namespace brimcore {

int DecodePem(const std::string& text, const char* label, std::string* der, std::string* reason) {
  const std::string begin = std::string("-----BEGIN ") + label + "-----";
  const std::string end = std::string("-----END ") + label + "-----";
  const std::size_t at = text.find(begin);
  if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) {
    SetReason(reason, "no \"" + begin + "\" line");
    return EINVAL;
  }
  std::size_t line = at + begin.size();
  std::string body;
  for (;;) {
    // Each line ends in LF or CRLF; the one after the BEGIN line starts the body.
    if (line < text.size() && text[line] == '\r') ++line;
    if (line >= text.size() || text[line] != '\n') {
      SetReason(reason, "no \"" + end + "\" line");
      return EINVAL;
    }
    ++line;
    std::size_t stop = text.find('\n', line);
    if (stop == std::string::npos) stop = text.size();
    std::string content = text.substr(line, stop - line);
    if (!content.empty() && content.back() == '\r') content.pop_back();
    if (content == end) break;
    body += content;
    line = stop;
  }
  if (!KOVBase64Decode(body, der) || der->empty()) {
    SetReason(reason, "the " + std::string(label) + " block is not base64");
    return EINVAL;
  }
  return 0;
}

bool IsP256PublicKeyForm(const std::string& spki) {
  return spki.size() == sizeof kP256Prefix + 2 * kCoordinate &&
         std::memcmp(spki.data(), kP256Prefix, sizeof kP256Prefix) == 0;
}

std::string EcdsaRawSignature(const std::string& der) {
  std::string r, s;
  SplitSignature(der, &r, &s);
  return std::string(kCoordinate - r.size(), '\0') + r + std::string(kCoordinate - s.size(), '\0') +
         s;
}

std::string EcdsaDerSignature(const std::string& raw) {
  const std::string body =
      DerInteger(raw.substr(0, kCoordinate)) + DerInteger(raw.substr(kCoordinate));
  return std::string(1, 0x30) + static_cast<char>(body.size()) + body;
}

int ReadP256PrivateKey(const std::string& der, std::string* scalar, std::string* spki,
                       std::string* reason) {
  const std::string not_p256 = "not a private key of ECDSA over P-256";
  std::string info, algorithm, wrapped, key, secret, tagged, bits;
  DerReader outer(der);
  if (!outer.Read(0x30, &info) || !outer.AtEnd()) return Refuse(reason, not_p256);
  // PrivateKeyInfo: version 0, the algorithm, the ECPrivateKey in an OCTET STRING.
  DerReader fields(info);
  if (!fields.Expect(0x02, std::string(1, '\0')) || !fields.Read(0x30, &algorithm) ||
      !fields.Read(0x04, &wrapped)) {
    return Refuse(reason, not_p256);
  }
  DerReader identifiers(algorithm);
  if (!identifiers.Expect(0x06, std::string(kEcPublicKeyOid, sizeof kEcPublicKeyOid - 1)) ||
      !identifiers.Expect(0x06, std::string(kPrime256v1Oid, sizeof kPrime256v1Oid - 1)) ||
      !identifiers.AtEnd()) {
    return Refuse(reason, not_p256);
  }
  // ECPrivateKey: version 1, the scalar, the curve [0] (optional), the public key [1].
  DerReader wrapper(wrapped);
  if (!wrapper.Read(0x30, &key) || !wrapper.AtEnd()) return Refuse(reason, not_p256);
  DerReader parts(key);
  if (!parts.Expect(0x02, std::string(1, '\1')) || !parts.Read(0x04, &secret) || secret.empty() ||
      secret.size() > kCoordinate) {
    return Refuse(reason, not_p256);
  }
  std::string curve;
  if (parts.Read(0xa0, &curve)) {
    DerReader named(curve);
    if (!named.Expect(0x06, std::string(kPrime256v1Oid, sizeof kPrime256v1Oid - 1)) ||
        !named.AtEnd()) {
      return Refuse(reason, not_p256);
    }
  }
  if (!parts.Read(0xa1, &tagged)) {
    return Refuse(reason, "the private key does not hold its public key");
  }
  DerReader point(tagged);
  if (!parts.AtEnd() || !point.Read(0x03, &bits) || !point.AtEnd() ||
      bits.size() != 2 + 2 * kCoordinate || bits[0] != '\0' || bits[1] != '\x04') {
    return Refuse(reason, "the private key's public half is not an uncompressed point");
  }
  *scalar = std::string(kCoordinate - secret.size(), '\0') + secret;
  *spki =
      std::string(reinterpret_cast<const char*>(kP256Prefix), sizeof kP256Prefix) + bits.substr(2);
  return 0;
}

}  // namespace brimcore

int KOVVerifySignature(const std::string& spki, const std::string& message,
                       const std::string& signature) {
  KOVSha256 hash;
  hash.Update(message.data(), message.size());
  unsigned char digest[KOV_SHA256_SIZE];
  if (int error = hash.Final(digest)) return error;
  return KOVVerifySignedDigest(spki, digest, signature);
}
