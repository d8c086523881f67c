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

}  // namespace brimcore

int KOVVerifySignature(const std::string& spki, const std::string& message,
                       const std::string& signature) {
  KOVSha256 hash;
  hash.Update(message.data(), message.size());
  unsigned char digest[KOV_SHA256_SIZE];
  if (int error = hash.Final(digest)) return error;
  return KOVVerifySignedDigest(spki, digest, signature);
}
