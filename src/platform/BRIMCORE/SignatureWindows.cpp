// ECDSA over P-256 through crypt32 and CNG: crypt32 reads the
// SubjectPublicKeyInfo into a CNG key, CNG checks the signature over the
// SHA-256 digest. CNG takes r and s as 64 raw bytes, not the DER signature.
//
// Signing stays on Linux: reading a PKCS#8 private key takes crypt32's
// PKCS_PRIVATE_KEY_INFO decoder, which Wine lacks, so it could not be tested
// here.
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

int KOVSignMessage(const std::string&, const std::string&, std::string*, std::string*,
                   std::string* reason) {
  if (reason) *reason = "signing is available on Linux only; sign the payload there";
  return ENOSYS;
}
