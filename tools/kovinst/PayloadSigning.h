// make-sp --sign: the private key read with care, and the signature of a
// written payload put beside its manifest.
#ifndef KOVINST_PAYLOADSIGNING_H
#define KOVINST_PAYLOADSIGNING_H

#include <string>

#include "KOVInsPayload.h"

namespace kovinst {

// A private key's text, overwritten when it goes. It is never printed: the
// messages about it name its file only.
class SecretText {
 public:
  SecretText() = default;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText();
  std::string& text() { return text_; }

 private:
  std::string text_;
};

// Reads the private key file `path` through the current file system and
// checks that it can sign, before anything is written. True with `*key`
// filled; false with `*error`, a line that names the file and why (not a
// regular file, missing, too large, no P-256 private key, or no signing on
// this platform).
bool ReadSigningKey(const std::string& path, SecretText* key, std::string* error);

// A warning when others than its owner may read the private key `path`
// (its group or others on POSIX; Everyone, Users or Authenticated Users on
// Windows); empty when only its owner may.
std::string SigningKeyWarning(const std::string& path);

// Signs the manifest of `payload`, just written to `folder`, with `key` and
// writes payload.sig beside it: under a temporary name first, synced, then
// renamed into place. True with `*key_id` (the signing key's identifier);
// false with `*error`, after the manifest and the delivered files are taken
// back, so that no folder is left that looks like an unsigned payload.
bool SignWrittenPayload(const std::string& folder, const KOVInsPayload& payload, SecretText* key,
                        std::string* key_id, std::string* error);

}  // namespace kovinst

#endif  // KOVINST_PAYLOADSIGNING_H
