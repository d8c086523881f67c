// Fuzz target: the payload manifest reader and writer, with and without
// the deltas of format 3.
//
// Whatever the bytes, a read must not crash, leak or read out of bounds. The
// reader takes only the canonical form, so a text it takes must come back
// from the writer byte for byte, and every name and path it took must pass
// the rules on its own; a refusal always names a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KOVInsPayload.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    // Read with its deltas: a manifest that has some (format 3) is written
    // back byte for byte.
    KOVInsPayload payload;
    KOVInsPayloadBase base;
    std::vector<KOVInsPayloadDelta> deltas;
    KOVInsPayloadError error;
    if (KOVInsReadPayload(text, &payload, &base, &deltas, &error)) {
      if (!deltas.empty()) Check(KOVInsWritePayload(payload, base, deltas) == text);
      for (const KOVInsPayloadDelta& delta : deltas) {
        Check(delta.delta_size > 0 && delta.base_sha256.size() == 64 &&
              delta.delta_sha256.size() == 64);
      }
    } else {
      Check(!error.reason.empty() && error.line >= 0);
    }
  }
  KOVInsPayload payload;
  KOVInsPayloadError error;
  if (!KOVInsReadPayload(text, &payload, &error)) {
    Check(!error.reason.empty() && error.line >= 0);
    return 0;
  }
  const std::string written = KOVInsWritePayload(payload);
  if (written != text) {
    // Only a text of an earlier format is written anew, in the current one:
    // its first line (the format) differs, and what is written, where it
    // reads (a hot fix of format 1 names no base, which format 2 asks), reads
    // back to the same text.
    Check(FirstLine(written) != FirstLine(text));
    KOVInsPayload again;
    KOVInsPayloadError again_error;
    Check(!KOVInsReadPayload(written, &again, &again_error) ||
          KOVInsWritePayload(again) == written);
  }
  Check(!payload.packages.empty());
  Check(KOVInsPayloadNameError(payload.name) == nullptr);
  for (const KOVInsPayloadPackage& package : payload.packages) {
    Check(KOVInsPayloadNameError(package.name) == nullptr);
    Check(KOVInsPayloadNameError(package.product) == nullptr);
    Check(payload.kind == KOVInsPayload::kServicePack || package.items.empty());
    for (const KOVInsPayloadFile& file : package.files) {
      Check(KOVInsPayloadPathError(file.path, payload) == nullptr);
      Check(file.sha256.size() == 64);
    }
  }
  return 0;
}
