// The check of a payload's signature against the trusted keys: the
// signature file read, the key found by its identifier among the key files
// of the trusted folders, the signature verified with it.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "KOVFileSystem.h"
#include "KOVInsSignature.h"
#include "KOVSignature.h"
#include "KOVSystem.h"
#include "TrustedKeysDefault.h"

namespace {

// A key or signature file is a few hundred bytes; a larger one is neither,
// and is not read whole.
const std::uint64_t kMaxSmallFile = 64 * 1024;

bool EndsWithNoCase(const std::string& name, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  if (name.size() <= n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = name[name.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// <folder><separator><name>, or "" when it does not fit.
std::string Compose(const std::string& folder, const std::string& name) {
  char buffer[4096];
  const bool ends = !folder.empty() && (folder.back() == KOVPathSeparator || folder.back() == '/');
  const char separator[] = {KOVPathSeparator, '\0'};
  const int fits = KOVComposePath(buffer, sizeof buffer, "%s%s%s", folder.c_str(),
                                  ends ? "" : separator, name.c_str());
  return fits == 1 ? std::string(buffer) : std::string();
}

KOVInsTrust Answer(KOVInsTrust::Answer answer, const std::string& key_id,
                   const std::string& key_file, const std::string& reason) {
  KOVInsTrust trust;
  trust.answer = answer;
  trust.key_id = key_id;
  trust.key_file = key_file;
  trust.reason = reason;
  return trust;
}

// The public key in the file `path` of size `size`, or false with the reason.
bool ReadKeyFile(const std::string& path, std::uint64_t size, std::string* spki,
                 std::string* reason) {
  if (size > kMaxSmallFile) {
    *reason = "larger than any key file";
    return false;
  }
  std::string text;
  if (int error = KOVReadWholeFile(path.c_str(), &text)) {
    *reason = std::string("cannot be read: ") + KOVErrorText(error);
    return false;
  }
  return KOVReadPublicKey(text, spki, reason) == 0;
}

}  // namespace

std::vector<std::string> KOVInsTrustedKeyFolders() {
  return KOVFoldersFromEnv("KOVTrustedKeys", {KOVInsDefaultTrustedKeyFolder()});
}

KOVInsTrust KOVInsCheckSignature(const std::string& manifest, const std::string* signature_text) {
  if (signature_text == nullptr) return KOVInsCheckDigestSignature(nullptr, nullptr);
  KOVSha256 hash;
  hash.Update(manifest.data(), manifest.size());
  unsigned char digest[KOV_SHA256_SIZE];
  if (int error = hash.Final(digest)) {
    return Answer(KOVInsTrust::kFailed, "", "",
                  "the manifest cannot be hashed: " + std::string(KOVErrorText(error)));
  }
  return KOVInsCheckDigestSignature(digest, signature_text);
}

KOVInsTrust KOVInsCheckDigestSignature(const unsigned char* digest,
                                       const std::string* signature_text) {
  if (signature_text == nullptr) {
    return Answer(KOVInsTrust::kUnsigned, "", "", "the payload has no signature");
  }
  if (digest == nullptr) return Answer(KOVInsTrust::kFailed, "", "", "the manifest has no digest");
  KOVInsSignature signature;
  std::string reason;
  if (KOVInsReadSignature(*signature_text, &signature, &reason) != 0) {
    return Answer(KOVInsTrust::kMalformedSignature, "", "",
                  "the signature file is malformed: " + reason);
  }
  const std::string& id = signature.key_id;

  // What kept a key from being read, answered when no key bears the id.
  KOVInsTrust problem;
  bool any_problem = false;
  KOVFileSystem* fs = KOVFileSystem::Current();
  for (const std::string& folder : KOVInsTrustedKeyFolders()) {
    std::vector<KOVFolderEntry> entries;
    const int error = KOVReadFolder(fs, folder.c_str(), &entries);
    if (error == ENOENT) continue;
    if (error != 0) {
      if (!any_problem) {
        problem =
            Answer(KOVInsTrust::kFailed, id, "",
                   "the trusted-key folder " + folder + " cannot be read: " + KOVErrorText(error));
        any_problem = true;
      }
      continue;
    }
    // In name order, so that the first of two files of one key always wins.
    std::sort(entries.begin(), entries.end(),
              [](const KOVFolderEntry& a, const KOVFolderEntry& b) { return a.name < b.name; });
    for (const KOVFolderEntry& entry : entries) {
      if (entry.kind != KOVFolderEntry::kFile) continue;
      if (!EndsWithNoCase(entry.name, ".pem") && !EndsWithNoCase(entry.name, ".der")) continue;
      const std::string path = Compose(folder, entry.name);
      if (path.empty()) continue;
      std::string spki, why, key_id;
      if (!ReadKeyFile(path, entry.size, &spki, &why)) {
        if (!any_problem) {
          problem = Answer(KOVInsTrust::kMalformedKey, id, path,
                           "no trusted key has the identifier " + id + ", and the key file " +
                               path + " is not a key: " + why);
          any_problem = true;
        }
        continue;
      }
      if (int failed = KOVPublicKeyId(spki, &key_id)) {
        return Answer(KOVInsTrust::kFailed, id, path, KOVErrorText(failed));
      }
      if (key_id != id) continue;
      const int verified = KOVVerifySignedDigest(spki, digest, signature.signature);
      if (verified == 0) {
        return Answer(KOVInsTrust::kVerified, id, path, "signed by the trusted key " + id);
      }
      if (verified == EBADMSG) {
        return Answer(KOVInsTrust::kBadSignature, id, path,
                      "the signature does not match the manifest for the trusted key " + id + " (" +
                          path + "): the manifest changed after signing");
      }
      return Answer(KOVInsTrust::kFailed, id, path,
                    "the signature could not be checked: " + std::string(KOVErrorText(verified)));
    }
  }
  if (any_problem) return problem;
  return Answer(KOVInsTrust::kUnknownKey, id, "",
                "signed by the key " + id + ", which is not a trusted key");
}

namespace {

// The check of the payload folder `payload`'s signature file by `check`,
// which takes the file's text (null when there is none).
KOVInsTrust CheckPayload(const char* payload,
                         const std::function<KOVInsTrust(const std::string*)>& check) {
  std::vector<KOVFolderEntry> entries;
  if (int error = KOVReadFolder(payload, &entries)) {
    return Answer(KOVInsTrust::kFailed, "", "",
                  std::string("the payload folder cannot be read: ") + KOVErrorText(error));
  }
  const auto found = std::find_if(entries.begin(), entries.end(), [](const KOVFolderEntry& e) {
    return e.name == KOVINS_PAYLOAD_SIGNATURE;
  });
  if (found == entries.end()) return check(nullptr);
  const std::string path = Compose(payload, KOVINS_PAYLOAD_SIGNATURE);
  if (found->kind != KOVFolderEntry::kFile) {
    return Answer(KOVInsTrust::kMalformedSignature, "", path,
                  "the signature " + path + " is not a regular file");
  }
  std::string text;
  if (found->size > kMaxSmallFile) {
    return Answer(KOVInsTrust::kMalformedSignature, "", path,
                  "the signature " + path + " is larger than any signature file");
  }
  if (int error = KOVReadWholeFile(path.c_str(), &text)) {
    return Answer(KOVInsTrust::kFailed, "", path,
                  "the signature " + path + " cannot be read: " + KOVErrorText(error));
  }
  return check(&text);
}

}  // namespace

KOVInsTrust KOVInsCheckPayloadSignature(const char* payload, const std::string& manifest) {
  return CheckPayload(payload, [&](const std::string* signature) {
    return KOVInsCheckSignature(manifest, signature);
  });
}

KOVInsTrust KOVInsCheckPayloadDigestSignature(const char* payload, const unsigned char* digest) {
  return CheckPayload(payload, [&](const std::string* signature) {
    return KOVInsCheckDigestSignature(digest, signature);
  });
}
