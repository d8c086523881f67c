// The signature file: its canonical text, read and written, and the signing
// of a manifest into one.
#include <cerrno>

#include "KOVInsSignature.h"
#include "KOVSignature.h"
#include "LineFields.h"

namespace {

const char kMagicWord[] = "KOVINS-SIGNATURE";
const char kMagic[] = "KOVINS-SIGNATURE 1";

int Refuse(std::string* reason, int line, const std::string& why) {
  // The reason may be null for a caller that wants only the code.
  if (reason) *reason = "line " + std::to_string(line) + ": " + why;
  return EINVAL;
}

// The value of line `line` (1 to 4), whose text is `text`, into `read`; 0 or
// EINVAL with the reason.
int ReadLine(int line, const std::string& text, KOVInsSignature* read, std::string* reason) {
  static const char* const kLead[] = {nullptr, "key ", "algorithm ", "signature "};
  if (line == 1) {
    if (kovlines::MagicFormat(text, kMagicWord, 1) == 1) return 0;
    return Refuse(reason, 1,
                  "not \"" + std::string(kMagic) + "\": not a signature file of this format");
  }
  const std::string lead = kLead[line - 1];
  // A text shorter than the lead compares unequal, so the substr below never starts past the end.
  if (text.compare(0, lead.size(), lead) != 0) {
    return Refuse(
        reason, line,
        "not a" + std::string(line == 3 ? "n " : " ") + lead.substr(0, lead.size() - 1) + " line");
  }
  const std::string value = text.substr(lead.size());
  if (line == 2) {
    if (!kovlines::IsDigest(value)) {
      return Refuse(reason, 2, "the key identifier is not 64 lowercase hexadecimal digits");
    }
    read->key_id = value;
  } else if (line == 3) {
    // Checked but not stored, as the writer puts out the same constant.
    if (value != KOVINS_SIGNATURE_ALGORITHM) {
      return Refuse(reason, 3, "algorithm \"" + value + "\" is not " KOVINS_SIGNATURE_ALGORITHM);
    }
  } else {
    if (!KOVBase64Decode(value, &read->signature)) {
      return Refuse(reason, 4, "the signature is not base64");
    }
    // Checks the form only; whether the signature matches a manifest is not decided here.
    if (!KOVIsEcdsaSignature(read->signature)) {
      return Refuse(reason, 4, "the signature is not a DER ECDSA signature of P-256");
    }
  }
  return 0;
}

}  // namespace

int KOVInsReadSignature(const std::string& text, KOVInsSignature* signature, std::string* reason) {
  // Four lines, each ended by LF: a CR or anything after them breaks the
  // one form.
  KOVInsSignature read;
  std::size_t at = 0;
  for (int line = 1; line <= 4; ++line) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      return Refuse(reason, line, at < text.size() ? "no line end" : "missing");
    }
    // Fills the local `read`, so the caller's signature is untouched unless all four lines pass.
    if (int error = ReadLine(line, text.substr(at, end - at), &read, reason)) return error;
    at = end + 1;
  }
  if (at != text.size()) return Refuse(reason, 5, "more than four lines");
  *signature = read;
  return 0;
}

// Writes the four lines in the order and form that KOVInsReadSignature demands, each with its LF.
std::string KOVInsWriteSignature(const KOVInsSignature& signature) {
  return std::string(kMagic) + "\nkey " + signature.key_id +
         "\nalgorithm " KOVINS_SIGNATURE_ALGORITHM "\nsignature " +
         KOVBase64Encode(signature.signature) + "\n";
}

int KOVInsSignManifest(const std::string& manifest, const std::string& private_key,
                       std::string* text, std::string* reason) {
  KOVInsSignature signature;
  std::string spki;
  if (int error = KOVSignMessage(private_key, manifest, &signature.signature, &spki, reason)) {
    return error;
  }
  // The identifier is derived from the public key that signing handed back, so the key line names
  // the key that really signed. `*text` is set only when both steps succeed.
  if (int error = KOVPublicKeyId(spki, &signature.key_id)) return error;
  *text = KOVInsWriteSignature(signature);
  return 0;
}
