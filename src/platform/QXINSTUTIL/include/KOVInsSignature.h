// Signed payloads: a detached signature over a payload's manifest, and the
// check of it against the keys an administrator trusts (docs/signing.md).
//
// The signature file is a small canonical text, read from a string:
//
//   KOVINS-SIGNATURE 1
//   key <the signing key's identifier: 64 lowercase hexadecimal digits>
//   algorithm ecdsa-p256-sha256
//   signature <the DER ECDSA signature over the manifest's bytes, in base64>
//
// every line ended by LF alone, fields separated by one blank, nothing else.
// Since the manifest lists every delivered file's SHA-256, the signature
// covers the files as well.
//
// Trusted keys are public keys (*.pem or *.der, see KOVSignature.h) in the
// folders of KOVInsTrustedKeyFolders, read through the current file system,
// from folders and files that no one but root or the user can change
// (KOVInsTrustedKeyWarnings).
#ifndef KOVINSSIGNATURE_H
#define KOVINSSIGNATURE_H

#include <string>
#include <vector>

#include "QXINSTUTIL_export.h"

// The signature's file name inside a payload folder, beside the manifest.
#define KOVINS_PAYLOAD_SIGNATURE "payload.sig"
// The one algorithm a signature file names.
#define KOVINS_SIGNATURE_ALGORITHM "ecdsa-p256-sha256"

struct KOVInsSignature {
  std::string key_id;     // the signing key's identifier (KOVPublicKeyId)
  std::string signature;  // the DER signature's bytes
};

// Reads a signature file's text. 0, or EINVAL with `reason` (which may be
// null) naming the line and what is wrong with it; `*signature` is written
// only on success.
QXINSTUTIL_EXPORT int KOVInsReadSignature(const std::string& text, KOVInsSignature* signature,
                                          std::string* reason);

// The signature file's canonical text: KOVInsReadSignature reads it back to
// the same values.
QXINSTUTIL_EXPORT std::string KOVInsWriteSignature(const KOVInsSignature& signature);

// Signs `manifest` (its bytes as they stand in the payload) with the private
// key `private_key` (PKCS#8 PEM) and gives the signature file's text. 0, or
// an errno value with `reason` (EINVAL for a text that is no such key, or one
// whose public half belongs to another key).
QXINSTUTIL_EXPORT int KOVInsSignManifest(const std::string& manifest,
                                         const std::string& private_key, std::string* text,
                                         std::string* reason);

// The folders of trusted keys: the ';'-separated entries of KOVTrustedKeys,
// empty entries left out, or the machine's folder when the variable is unset
// or empty: /etc/qxinstdata/trusted-keys for a copy installed under /usr
// (etc/qxinstdata/trusted-keys under another prefix), on Windows
// %ProgramData%\qxinstdata\trusted-keys.
QXINSTUTIL_EXPORT std::vector<std::string> KOVInsTrustedKeyFolders();

// What the check passes over in the trusted folders, as sshd passes over an
// authorized_keys that others can change, each a line naming the folder or
// file and why ("trusted keys in /x are writable by others: not used"): an
// entry of KOVTrustedKeys that is not absolute; on POSIX a folder or key file
// owned by another user than root or the one running the tool, or writable
// by its group or others (a folder reached through a link is judged as the
// folder it leads to); on Windows one whose DACL lets Everyone, Users or
// Authenticated Users write it; and a private key. Empty when nothing was.
// Every answer but kVerified names them in its reason too.
QXINSTUTIL_EXPORT std::vector<std::string> KOVInsTrustedKeyWarnings();

// What the check of a payload's signature found. Only kVerified lets an
// installation go on; each other answer comes with a reason in English.
struct KOVInsTrust {
  enum Answer {
    kVerified,            // signed by the trusted key `key_id`, read from `key_file`
    kUnsigned,            // the payload has no signature file
    kUnknownKey,          // signed by `key_id`, which no trusted key bears
    kBadSignature,        // the key `key_id` (`key_file`) did not make this signature
                          // over these bytes: the manifest changed after signing
    kMalformedSignature,  // the signature file is not one (or not a regular file)
    kMalformedKey,        // no trusted key bears `key_id`, and `key_file` in a trusted
                          // folder is no key or cannot be read: it may be the one
    kFailed               // the check could not be made (a folder that cannot be read,
                          // the platform's cryptography failing)
  };
  Answer answer = kFailed;
  std::string key_id;
  std::string key_file;
  std::string reason;
};

// Checks `signature` (a signature file's text; null when the payload has
// none) over the bytes `manifest` against the trusted keys. Folders that do
// not exist hold no keys; entries that are not regular files (folders, links,
// FIFOs, devices) and names that end neither in .pem nor .der are passed over.
QXINSTUTIL_EXPORT KOVInsTrust KOVInsCheckSignature(const std::string& manifest,
                                                   const std::string* signature);

// The same for the payload folder `payload`, whose manifest's bytes are
// `manifest`: its signature file is read through the current file system, and
// one that is not a regular file is malformed (and never opened).
QXINSTUTIL_EXPORT KOVInsTrust KOVInsCheckPayloadSignature(const char* payload,
                                                          const std::string& manifest);

// The same two checks over the manifest's SHA-256 `digest` (KOV_SHA256_SIZE
// bytes; may be null only where the payload has no signature), for a manifest
// read in pieces and hashed on the way: the digest of the very bytes checked.
QXINSTUTIL_EXPORT KOVInsTrust KOVInsCheckDigestSignature(const unsigned char* digest,
                                                         const std::string* signature);
QXINSTUTIL_EXPORT KOVInsTrust KOVInsCheckPayloadDigestSignature(const char* payload,
                                                                const unsigned char* digest);

#endif  // KOVINSSIGNATURE_H
