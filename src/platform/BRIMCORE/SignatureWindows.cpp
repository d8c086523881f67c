// ECDSA over P-256 through crypt32 and CNG: crypt32 reads the
// SubjectPublicKeyInfo into a CNG key, CNG checks the signature over the
// SHA-256 digest. CNG takes r and s as 64 raw bytes, not the DER signature.
//
// Signing reads the PKCS#8 private key by hand (crypt32's decoder of it is
// not on every system, Wine's among them) and imports its scalar and point as
// a CNG key pair; the signature is checked against the key's public half
// before it is handed out, so a key whose halves do not belong together signs
// nothing.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include <cerrno>
#include <cstring>

#include "KOVSha256.h"
#include "KOVSignature.h"
#include "SignatureEncoding.h"

namespace {

// The CNG key of a SubjectPublicKeyInfo, destroyed with the object.
class PublicKey {
 public:
  explicit PublicKey(const std::string& spki) {
    CERT_PUBLIC_KEY_INFO* info = nullptr;
    DWORD size = 0;
    if (!CryptDecodeObjectEx(
            X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, reinterpret_cast<const BYTE*>(spki.data()),
            static_cast<DWORD>(spki.size()), CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &size)) {
      return;
    }
    if (!CryptImportPublicKeyInfoEx2(X509_ASN_ENCODING, info, 0, nullptr, &key_)) key_ = nullptr;
    LocalFree(info);
  }
  ~PublicKey() {
    if (key_) BCryptDestroyKey(key_);
  }
  PublicKey(const PublicKey&) = delete;
  PublicKey& operator=(const PublicKey&) = delete;

  BCRYPT_KEY_HANDLE get() const { return key_; }

 private:
  BCRYPT_KEY_HANDLE key_ = nullptr;
};

}  // namespace

namespace brimcore {

int CheckPlatformPublicKey(const std::string& spki, std::string* reason) {
  PublicKey key(spki);
  if (key.get()) return 0;
  if (reason) *reason = "not a point of P-256";
  return EINVAL;
}

}  // namespace brimcore

int KOVVerifySignedDigest(const std::string& spki, const unsigned char digest[KOV_SHA256_SIZE],
                          const std::string& signature) {
  if (!brimcore::IsP256PublicKeyForm(spki)) return EINVAL;
  PublicKey key(spki);
  if (!key.get()) return EINVAL;
  if (!KOVIsEcdsaSignature(signature)) return EBADMSG;
  std::string raw = brimcore::EcdsaRawSignature(signature);
  unsigned char hashed[KOV_SHA256_SIZE];
  std::memcpy(hashed, digest, sizeof hashed);
  const NTSTATUS status =
      BCryptVerifySignature(key.get(), nullptr, hashed, KOV_SHA256_SIZE,
                            reinterpret_cast<PUCHAR>(&raw[0]), static_cast<ULONG>(raw.size()), 0);
  return BCRYPT_SUCCESS(status) ? 0 : EBADMSG;
}

namespace {

// The CNG key pair of a P-256 scalar and point, destroyed with the object.
class PrivateKey {
 public:
  PrivateKey(const std::string& scalar, const std::string& spki) {
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0))) {
      algorithm_ = nullptr;
      return;
    }
    // BCRYPT_ECCKEY_BLOB, then x, y and the scalar, 32 bytes each.
    const std::size_t coordinates = 64;
    std::string blob(sizeof(BCRYPT_ECCKEY_BLOB), '\0');
    BCRYPT_ECCKEY_BLOB header = {BCRYPT_ECDSA_PRIVATE_P256_MAGIC, 32};
    std::memcpy(&blob[0], &header, sizeof header);
    blob += spki.substr(spki.size() - coordinates) + scalar;
    if (!BCRYPT_SUCCESS(BCryptImportKeyPair(algorithm_, nullptr, BCRYPT_ECCPRIVATE_BLOB, &key_,
                                            reinterpret_cast<PUCHAR>(&blob[0]),
                                            static_cast<ULONG>(blob.size()), 0))) {
      key_ = nullptr;
    }
    SecureZeroMemory(&blob[0], blob.size());
  }
  ~PrivateKey() {
    if (key_) BCryptDestroyKey(key_);
    if (algorithm_) BCryptCloseAlgorithmProvider(algorithm_, 0);
  }
  PrivateKey(const PrivateKey&) = delete;
  PrivateKey& operator=(const PrivateKey&) = delete;

  BCRYPT_KEY_HANDLE get() const { return key_; }

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_KEY_HANDLE key_ = nullptr;
};

}  // namespace

int KOVSignMessage(const std::string& private_key, const std::string& message,
                   std::string* signature, std::string* spki, std::string* reason) {
  if (private_key.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos) {
    if (reason) *reason = "the private key is encrypted; sign with an unencrypted PKCS#8 key";
    return EINVAL;
  }
  std::string der, scalar, public_key;
  if (int error = brimcore::DecodePem(private_key, "PRIVATE KEY", &der, reason)) return error;
  int error = brimcore::ReadP256PrivateKey(der, &scalar, &public_key, reason);
  SecureZeroMemory(&der[0], der.size());
  if (error) return error;
  PrivateKey key(scalar, public_key);
  SecureZeroMemory(&scalar[0], scalar.size());
  if (!key.get()) {
    if (reason) *reason = "not a private key of ECDSA over P-256";
    return EINVAL;
  }

  KOVSha256 hash;
  hash.Update(message.data(), message.size());
  unsigned char digest[KOV_SHA256_SIZE];
  if (int failed = hash.Final(digest)) return failed;
  std::string raw(64, '\0');
  ULONG length = 0;
  if (!BCRYPT_SUCCESS(BCryptSignHash(key.get(), nullptr, digest, KOV_SHA256_SIZE,
                                     reinterpret_cast<PUCHAR>(&raw[0]),
                                     static_cast<ULONG>(raw.size()), &length, 0)) ||
      length != raw.size()) {
    return ENOMEM;
  }
  const std::string der_signature = brimcore::EcdsaDerSignature(raw);
  if (KOVVerifySignedDigest(public_key, digest, der_signature) != 0) {
    if (reason) *reason = "the private key's public half does not belong to it";
    return EINVAL;
  }
  *signature = der_signature;
  *spki = public_key;
  return 0;
}
