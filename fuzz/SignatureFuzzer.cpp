// Fuzz target: the signature file reader and the public key reader.
//
// Whatever the bytes, neither may crash, leak or read out of bounds. A text
// that reads as a signature file is in its canonical form: the writer gives
// back the same bytes. A text that reads as a public key gives one of the
// one form, whose identifier is 64 hexadecimal digits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KOVInsSignature.h"
#include "KOVSignature.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  KOVInsSignature signature;
  std::string reason;
  if (KOVInsReadSignature(text, &signature, &reason) == 0) {
    Check(KOVInsWriteSignature(signature) == text);
    Check(KOVIsEcdsaSignature(signature.signature));
  } else {
    Check(reason.compare(0, 5, "line ") == 0);
  }

  std::string spki, id;
  if (KOVReadPublicKey(text, &spki, &reason) == 0) {
    Check(spki.size() == 91);
    Check(KOVPublicKeyId(spki, &id) == 0 && id.size() == 64);
  }

  std::string bytes;
  if (KOVBase64Decode(text, &bytes)) Check(KOVBase64Encode(bytes) == text);
  return 0;
}
