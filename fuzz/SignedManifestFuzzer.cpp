// Fuzz target: a whole payload manifest with its signature, read as the
// install and verify-payload read it: the bytes hashed first (bounded), the
// signature checked over their digest against a trusted key, and only a
// verified or unsigned manifest parsed, a line at a time.
//
// Input: one byte (bit 0: the payload has a signature file), two bytes of
// the signature file's length (big-endian), the signature file, then the
// manifest. Whatever the bytes, nothing may crash, leak or read out of
// bounds; the digest is the manifest's; no manifest but the one the trusted
// key signed verifies; the streamed reader gives the whole-text reader's
// answer, line and reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzTree.h"
#include "KOVInsPayload.h"
#include "KOVInsSignature.h"
#include "KOVSha256.h"
#include "KOVSystem.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The trusted key (tests/signing/fixtures/vendor.pem) and the SHA-256 of the
// one manifest it signed (tests/signing/fixtures/payload.manifest).
const char kVendorKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEAL8b7+lLj/S+aiItSx0fTum0ur/L\n"
    "gFoSQiLUTASSdH8bpMZTmRb4hG6GV6wMfQ6vCOErMfcb6JXYSdDnYz3VoA==\n"
    "-----END PUBLIC KEY-----\n";
const char kSignedManifest[] = "206a8a9bdea159bee258942f4acdf7451bd7aee1037b5daffa9b75be3ab9a0ad";

const char kKeys[] = "/kovfuzz-keys";
const char kPayload[] = "/kovfuzz-payload";
const char kManifest[] = "/kovfuzz-payload/payload.manifest";

std::string Sha256(const std::string& text) {
  KOVSha256 hash;
  hash.Update(text.data(), text.size());
  unsigned char digest[KOV_SHA256_SIZE];
  Check(hash.Final(digest) == 0);
  return KOVSha256Hex(digest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool isSigned = (data[0] & 1) != 0;
  const std::size_t length = std::size_t(data[1]) << 8 | data[2];
  if (size - 3 < length) return 0;
  const std::string signature(reinterpret_cast<const char*>(data) + 3, length);
  const std::string manifest(reinterpret_cast<const char*>(data) + 3 + length, size - 3 - length);

  KOVOverlayFileSystem files(nullptr);
  Check(kovfuzz::AddFile(files, std::string(kKeys) + "/vendor.pem", kVendorKey, '/'));
  Check(kovfuzz::AddFile(files, kManifest, manifest, '/'));
  if (isSigned) {
    Check(kovfuzz::AddFile(files, std::string(kPayload) + "/payload.sig", signature, '/'));
  }
  KOVSetEnv("KOVTrustedKeys", kKeys);
  KOVScopedFileSystem use(&files);

  KOVInsManifestReader reader(kManifest, true);
  Check(reader.Hash() == 0);
  Check(reader.sha256() == Sha256(manifest));
  const KOVInsTrust trust = KOVInsCheckPayloadDigestSignature(kPayload, reader.digest());
  Check(!trust.reason.empty());
  Check((trust.answer == KOVInsTrust::kUnsigned) == !isSigned);
  if (trust.answer == KOVInsTrust::kVerified) Check(reader.sha256() == kSignedManifest);
  if (trust.answer != KOVInsTrust::kVerified && trust.answer != KOVInsTrust::kUnsigned) return 0;

  // Parsed only now, from the bytes hashed, as the whole-text reader parses them.
  KOVInsPayload whole;
  KOVInsPayloadError error;
  const bool sound = KOVInsReadPayload(manifest, &whole, &error);
  Check(reader.Start() == 0);
  KOVInsManifestReader::Item item;
  std::size_t streamed = 0;
  while ((item = reader.Next()) == KOVInsManifestReader::kFile) ++streamed;
  Check(item == (sound ? KOVInsManifestReader::kEnd : KOVInsManifestReader::kMalformed));
  if (!sound) {
    Check(reader.error().line == error.line && reader.error().reason == error.reason);
    return 0;
  }
  std::size_t listed = 0;
  for (const KOVInsPayloadPackage& package : whole.packages) listed += package.files.size();
  Check(streamed == listed);
  Check(reader.head().name == whole.name && reader.head().level == whole.level);
  Check(reader.head().packages.size() == whole.packages.size());
  Check(reader.sha256() == Sha256(manifest));
  return 0;
}
