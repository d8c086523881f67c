// KOVSignature: ECDSA signatures over P-256 with SHA-256, from the platform's
// own cryptography (libcrypto on POSIX; CNG and crypt32 on Windows), one
// implementation file per platform.
//
// Encodings are the ones `openssl` reads and writes, so that a vendor can make
// and inspect keys and signatures with it:
//   - a public key is a SubjectPublicKeyInfo, as DER or as PEM ("PUBLIC KEY"),
//     of an uncompressed P-256 point (what `openssl pkey -pubout` writes);
//   - a private key is an unencrypted PKCS#8 PEM ("PRIVATE KEY"), as
//     `openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256` writes;
//   - a signature is a DER ECDSA-Sig-Value (SEQUENCE of the INTEGERs r and s),
//     as `openssl dgst -sha256 -sign` writes.
// All bytes travel in std::string. Every function returns 0 or an errno value
// and writes its outputs only on success; `reason` (which may be null) gets an
// English text for the failures that come from the input.
#ifndef KOVSIGNATURE_H
#define KOVSIGNATURE_H

#include <string>

#include "BRIMCORE_export.h"
#include "KOVSha256.h"

// Reads a public key from `text`: PEM when it holds a "-----BEGIN " line
// (text around the block is left alone), DER otherwise. On success `*spki` is its
// SubjectPublicKeyInfo DER. EINVAL when the text is no such key (a PEM of another kind, bad base64,
// another curve or algorithm, a point not on the curve).
BRIMCORE_EXPORT int KOVReadPublicKey(const std::string& text, std::string* spki,
                                     std::string* reason);

// The identifier of a public key: the SHA-256 of its SubjectPublicKeyInfo DER
// as 64 lowercase hexadecimal digits, the same as
// `openssl pkey -pubin -in KEY.pem -outform DER | sha256sum` shows.
BRIMCORE_EXPORT int KOVPublicKeyId(const std::string& spki, std::string* id);

// Checks `signature` (DER) over `message` with the public key `spki` (DER, as
// KOVReadPublicKey gives it). 0 when the signature is valid; EBADMSG when it
// is not (a well-formed signature by another key or over other bytes, or a
// signature that is no ECDSA-Sig-Value); EINVAL when `spki` is no P-256 key;
// another errno value when the platform fails.
BRIMCORE_EXPORT int KOVVerifySignature(const std::string& spki, const std::string& message,
                                       const std::string& signature);

// The same over the SHA-256 digest of the message, for a message read in
// pieces and hashed on the way (a manifest of a million lines).
BRIMCORE_EXPORT int KOVVerifySignedDigest(const std::string& spki,
                                          const unsigned char digest[KOV_SHA256_SIZE],
                                          const std::string& signature);

// Signs `message` with the private key `private_key` (PKCS#8 PEM). On success
// `*signature` is the DER signature and `*spki` the key's public half, whose
// identifier names the key; the signature is checked against that half before
// it is handed out. EINVAL when the text is no unencrypted P-256 private key,
// or its public half belongs to another key. On Windows the key must hold its
// public half, as every key that openssl writes does.
BRIMCORE_EXPORT int KOVSignMessage(const std::string& private_key, const std::string& message,
                                   std::string* signature, std::string* spki, std::string* reason);

// True when `der` is an ECDSA-Sig-Value of P-256 in DER's one encoding: a
// SEQUENCE of two positive INTEGERs of at most 32 significant bytes each, in
// their shortest form, and nothing after it.
BRIMCORE_EXPORT bool KOVIsEcdsaSignature(const std::string& der);

// Base64 (RFC 4648, with padding, no line breaks).
BRIMCORE_EXPORT std::string KOVBase64Encode(const std::string& bytes);
// Decodes base64 in the form KOVBase64Encode writes, nothing else (no blank,
// no line break, padding exactly where due, unused bits zero), so that one
// byte string has one text. False, `*bytes` untouched, for any other text.
BRIMCORE_EXPORT bool KOVBase64Decode(const std::string& text, std::string* bytes);

#endif  // KOVSIGNATURE_H
