// KOVSha256: SHA-256 digests from the platform's own cryptography (libcrypto
// on POSIX, CNG on Windows), one implementation file per platform.
//
// Feed the bytes with Update, in as many pieces as suit, and take the digest
// with Final; the object then starts a new digest. A platform failure (which
// the libraries report only when they run out of memory or are broken) makes
// Final answer an errno value instead of 0; no digest is then written.
#ifndef KOVSHA256_H
#define KOVSHA256_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "BRIMCORE_export.h"

enum { KOV_SHA256_SIZE = 32 };

class BRIMCORE_EXPORT KOVSha256 {
 public:
  KOVSha256();
  ~KOVSha256();
  KOVSha256(const KOVSha256&) = delete;
  KOVSha256& operator=(const KOVSha256&) = delete;

  void Update(const void* data, std::size_t n);
  // Writes the digest of everything fed since the start into `digest` and
  // starts again. 0, or an errno value (the digest untouched).
  int Final(unsigned char digest[KOV_SHA256_SIZE]);

  struct State;  // the platform's hash object

 private:
  std::unique_ptr<State> state_;
};

// The digest as 64 lowercase hexadecimal digits.
BRIMCORE_EXPORT std::string KOVSha256Hex(const unsigned char digest[KOV_SHA256_SIZE]);

// The digest of the file `path` and its size, read through the current file
// system in large blocks. 0, or an errno value (EISDIR for a folder); on
// failure neither output is written.
BRIMCORE_EXPORT int KOVSha256File(const char* path, unsigned char digest[KOV_SHA256_SIZE],
                                  std::uint64_t* size);

#endif  // KOVSHA256_H
