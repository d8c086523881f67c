// The encodings that both platforms' signature files share: PEM armour, the
// one form of a P-256 public key, and the parts of a DER ECDSA signature.
#ifndef BRIMCORE_SIGNATUREENCODING_H
#define BRIMCORE_SIGNATUREENCODING_H

#include <string>

namespace brimcore {

// The DER inside the PEM block of `text` whose label is `label` ("PUBLIC
// KEY"): the lines between "-----BEGIN <label>-----" and "-----END
// <label>-----" as base64, line breaks (LF or CRLF) and the text around the
// block allowed. EINVAL, with the reason, when there is no such block or its
// body is no base64.
int DecodePem(const std::string& text, const char* label, std::string* der, std::string* reason);

// True when `spki` is a SubjectPublicKeyInfo of an ECDSA key on P-256 with an
// uncompressed point, the one form both platforms read alike. Whether the
// point lies on the curve is the platform's to check.
bool IsP256PublicKeyForm(const std::string& spki);

// r and s of a signature that passed KOVIsEcdsaSignature, each as 32
// big-endian bytes, one after the other (the form CNG takes).
std::string EcdsaRawSignature(const std::string& der);

// The DER ECDSA-Sig-Value of r and s given as 32 big-endian bytes each, one
// after the other (the form CNG gives): each INTEGER in its shortest form.
std::string EcdsaDerSignature(const std::string& raw);

// The parts of an unencrypted PKCS#8 PrivateKeyInfo (DER) of an ECDSA key on
// P-256 whose ECPrivateKey holds its public key, as `openssl genpkey` writes
// it: `*scalar` the private scalar as 32 big-endian bytes, `*spki` the public
// half's SubjectPublicKeyInfo in the one form IsP256PublicKeyForm accepts.
// EINVAL, with the reason, for any other bytes. Whether the two halves belong
// together is the platform's to check.
int ReadP256PrivateKey(const std::string& der, std::string* scalar, std::string* spki,
                       std::string* reason);

// The platform's own check of a key that passed IsP256PublicKeyForm: 0 when
// it imports as a P-256 key, EINVAL (with the reason) when not.
int CheckPlatformPublicKey(const std::string& spki, std::string* reason);

}  // namespace brimcore

#endif  // BRIMCORE_SIGNATUREENCODING_H
