// ECDSA over P-256 through libcrypto's EVP: the key read from DER, the
// digest and the signature in one call each. libcrypto takes and gives the
// DER signature itself.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "KOVSha256.h"
#include "KOVSignature.h"
#include "SignatureEncoding.h"

namespace {

struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeContext {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, FreeKey>;
using Context = std::unique_ptr<EVP_MD_CTX, FreeContext>;
struct FreeKeyContext {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, FreeKeyContext>;

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

bool IsP256(EVP_PKEY* key) {
  char group[32] = {0};
  std::size_t length = 0;
  return EVP_PKEY_get_base_id(key) == EVP_PKEY_EC &&
         EVP_PKEY_get_group_name(key, group, sizeof group, &length) == 1 &&
         std::strcmp(group, "prime256v1") == 0;
}

// The key of a DER SubjectPublicKeyInfo of the one form, read whole, or null.
Key ReadPublicKey(const std::string& spki) {
  if (!brimcore::IsP256PublicKeyForm(spki)) return nullptr;
  const unsigned char* at = Bytes(spki);
  Key key(d2i_PUBKEY(nullptr, &at, static_cast<long>(spki.size())));
  if (!key || at != Bytes(spki) + spki.size() || !IsP256(key.get())) return nullptr;
  return key;
}

}  // namespace

namespace brimcore {

int CheckPlatformPublicKey(const std::string& spki, std::string* reason) {
  if (ReadPublicKey(spki)) return 0;
  if (reason) *reason = "not a point of P-256";
  return EINVAL;
}

}  // namespace brimcore

int KOVVerifySignedDigest(const std::string& spki, const unsigned char digest[KOV_SHA256_SIZE],
                          const std::string& signature) {
  Key key = ReadPublicKey(spki);
  if (!key) return EINVAL;
  if (!KOVIsEcdsaSignature(signature)) return EBADMSG;
  KeyContext context(EVP_PKEY_CTX_new(key.get(), nullptr));
  if (!context || EVP_PKEY_verify_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) != 1) {
    return ENOMEM;
  }
  const int valid =
      EVP_PKEY_verify(context.get(), Bytes(signature), signature.size(), digest, KOV_SHA256_SIZE);
  return valid == 1 ? 0 : EBADMSG;
}

int KOVSignMessage(const std::string& private_key, const std::string& message,
                   std::string* signature, std::string* spki, std::string* reason) {
  std::string der;
  if (private_key.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos) {
    if (reason) *reason = "the private key is encrypted; sign with an unencrypted PKCS#8 key";
    return EINVAL;
  }
  if (int error = brimcore::DecodePem(private_key, "PRIVATE KEY", &der, reason)) return error;
  const unsigned char* at = Bytes(der);
  Key key(d2i_AutoPrivateKey(nullptr, &at, static_cast<long>(der.size())));
  if (!key || at != Bytes(der) + der.size() || !IsP256(key.get())) {
    if (reason) *reason = "not a private key of ECDSA over P-256";
    return EINVAL;
  }

  unsigned char* public_der = nullptr;
  const int public_length = i2d_PUBKEY(key.get(), &public_der);
  if (public_length <= 0) return ENOMEM;
  std::string public_key(reinterpret_cast<char*>(public_der),
                         static_cast<std::size_t>(public_length));
  OPENSSL_free(public_der);
  if (!brimcore::IsP256PublicKeyForm(public_key)) {
    if (reason) *reason = "the private key's public half is not an uncompressed point";
    return EINVAL;
  }

  Context context(EVP_MD_CTX_new());
  std::size_t length = 0;
  if (!context ||
      EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length, Bytes(message), message.size()) != 1) {
    return ENOMEM;
  }
  std::string out(length, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(&out[0]), &length,
                     Bytes(message), message.size()) != 1) {
    return ENOMEM;
  }
  out.resize(length);
  // A key file whose public half belongs to another key would sign what no
  // one can verify; such a key signs nothing.
  if (KOVVerifySignature(public_key, message, out) != 0) {
    if (reason) *reason = "the private key's public half does not belong to it";
    return EINVAL;
  }
  *signature = out;
  *spki = public_key;
  return 0;
}
