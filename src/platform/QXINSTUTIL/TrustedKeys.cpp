// The check of a payload's signature against the trusted keys: the
// signature file read, the key found by its identifier among the key files
// of the trusted folders, the signature verified with it.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "KOVFilePermissions.h"
#include "KOVFileSystem.h"
#include "KOVInsSignature.h"
#include "KOVSignature.h"
#include "KOVSystem.h"
#include "TrustedKeysDefault.h"

namespace {

// A key or signature file is a few hundred bytes; a larger one is neither,
// and is not read whole.
const std::uint64_t kMaxSmallFile = 64 * 1024;

// Folds the name alone, so the suffix must be given in lower case. A name that is nothing but the
// suffix, such as ".pem", does not count.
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
  // A folder that already ends in a separator, in either form, gets no second one.
  const bool ends = !folder.empty() && (folder.back() == KOVPathSeparator || folder.back() == '/');
  const char separator[] = {KOVPathSeparator, '\0'};
  const int fits = KOVComposePath(buffer, sizeof buffer, "%s%s%s", folder.c_str(),
                                  ends ? "" : separator, name.c_str());
  // An empty result cannot be mistaken for a path, since a composed one holds at least a
  // separator.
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

// What the walk over the trusted folders hands the check: a key file's
// text, or why it could not be read; or a folder that cannot be listed.
struct KeyFile {
  std::string path;
  std::string text;
  std::string unreadable;  // why the file cannot be read; empty when it was
  int folderError = 0;     // the folder `path` cannot be listed
};

// Who else may change `path` (a trusted folder or key file), as sshd
// judges authorized_keys: empty when only root or the user running the
// tool can, else why not.
std::string Exposed(const std::string& path) {
  KOVFilePermissions access;
  const int error = KOVGetFilePermissions(path.c_str(), &access);
  if (error == ENOENT) return "";
  if (error != 0) return std::string("cannot be checked (") + KOVErrorText(error) + ")";
  if (!access.owner_trusted) return "owned by another user (" + access.owner + ")";
  if (!access.others_write.empty()) return "writable by " + access.others_write;
  return "";
}

bool IsPrivateKey(const std::string& text) {
  return text.find("PRIVATE KEY-----") != std::string::npos;
}

// Calls `visit` with each key file the check may trust, until it answers
// false: in each folder of KOVInsTrustedKeyFolders that is absolute and that
// no one but root or the user can change, each regular file named *.pem or
// *.der (any case) that no one else can change either, in name order (so
// that the first of two files of one key always wins). Folders that do not
// exist hold no keys. What is passed over for who can change it, or as a
// private key, is a note naming the folder or file and why.
void ForEachKeyFile(const std::function<bool(const KeyFile&)>& visit,
                    std::vector<std::string>* notes) {
  KOVFileSystem* fs = KOVFileSystem::Current();
  for (const std::string& folder : KOVInsTrustedKeyFolders()) {
    if (!KOVIsAbsolutePath(folder.c_str())) {
      notes->push_back("trusted keys in " + folder + " are not in an absolute folder: not used");
      continue;
    }
    const std::string folderExposed = Exposed(folder);
    if (!folderExposed.empty()) {
      notes->push_back("trusted keys in " + folder + " are " + folderExposed + ": not used");
      continue;
    }
    std::vector<KOVFolderEntry> entries;
    const int error = KOVReadFolder(fs, folder.c_str(), &entries);
    if (error == ENOENT) continue;
    if (error != 0) {
      KeyFile failed;
      failed.path = folder;
      failed.folderError = error;
      if (!visit(failed)) return;
      continue;
    }
    std::sort(entries.begin(), entries.end(),
              [](const KOVFolderEntry& a, const KOVFolderEntry& b) { return a.name < b.name; });
    for (const KOVFolderEntry& entry : entries) {
      if (entry.kind != KOVFolderEntry::kFile) continue;
      if (!EndsWithNoCase(entry.name, ".pem") && !EndsWithNoCase(entry.name, ".der")) continue;
      KeyFile key;
      key.path = Compose(folder, entry.name);
      if (key.path.empty()) continue;
      const std::string exposed = Exposed(key.path);
      if (!exposed.empty()) {
        notes->push_back("the trusted key " + key.path + " is " + exposed + ": not used");
        continue;
      }
      if (entry.size > kMaxSmallFile) {
        key.unreadable = "larger than any key file";
      } else if (int failed = KOVReadWholeFile(key.path.c_str(), &key.text)) {
        key.unreadable = std::string("cannot be read: ") + KOVErrorText(failed);
      } else if (IsPrivateKey(key.text)) {
        notes->push_back(key.path + ": a private key does not belong here: not used");
        continue;
      }
      if (!visit(key)) return;
    }
  }
}

std::string Joined(const std::vector<std::string>& notes) {
  std::string text;
  for (const std::string& note : notes) text += (text.empty() ? "" : "; ") + note;
  return text;
}

}  // namespace

std::vector<std::string> KOVInsTrustedKeyFolders() {
  return KOVFoldersFromEnv("KOVTrustedKeys", {KOVInsDefaultTrustedKeyFolder()});
}

KOVInsTrust KOVInsCheckSignature(const std::string& manifest, const std::string* signature_text) {
  // Answered before any hashing; the null digest does no harm because the callee looks at the
  // signature first.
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

namespace {

// KOVInsCheckDigestSignature, what it passed over in the trusted folders
// added to `*warnings`.
KOVInsTrust CheckDigest(const unsigned char* digest, const std::string* signature_text,
                        std::vector<std::string>* warnings) {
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
  bool answered = false;
  KOVInsTrust answer;
  auto found = [&](const KOVInsTrust& trust) {
    answer = trust;
    answered = true;
    return false;
  };
  ForEachKeyFile(
      [&](const KeyFile& key) {
        const std::string& path = key.path;
        if (key.folderError != 0) {
          if (!any_problem) {
            problem = Answer(KOVInsTrust::kFailed, id, "",
                             "the trusted-key folder " + path +
                                 " cannot be read: " + KOVErrorText(key.folderError));
            any_problem = true;
          }
          return true;
        }
        std::string spki, why = key.unreadable, key_id;
        if (!why.empty() || KOVReadPublicKey(key.text, &spki, &why) != 0) {
          if (!any_problem) {
            problem = Answer(KOVInsTrust::kMalformedKey, id, path,
                             "no trusted key has the identifier " + id + ", and the key file " +
                                 path + " is not a key: " + why);
            any_problem = true;
          }
          return true;
        }
        if (int failed = KOVPublicKeyId(spki, &key_id)) {
          return found(Answer(KOVInsTrust::kFailed, id, path, KOVErrorText(failed)));
        }
        if (key_id != id) return true;
        const int verified = KOVVerifySignedDigest(spki, digest, signature.signature);
        if (verified == 0) {
          return found(Answer(KOVInsTrust::kVerified, id, path, "signed by the trusted key " + id));
        }
        if (verified == EBADMSG) {
          return found(Answer(KOVInsTrust::kBadSignature, id, path,
                              "the signature does not match the manifest for the trusted key " +
                                  id + " (" + path + "): the manifest changed after signing"));
        }
        return found(
            Answer(KOVInsTrust::kFailed, id, path,
                   "the signature could not be checked: " + std::string(KOVErrorText(verified))));
      },
      warnings);
  if (!answered) {
    answer = any_problem ? problem
                         : Answer(KOVInsTrust::kUnknownKey, id, "",
                                  "signed by the key " + id + ", which is not a trusted key");
  }
  // What was passed over may be what the payload needed: a refusal names it.
  if (answer.answer != KOVInsTrust::kVerified && !warnings->empty()) {
    answer.reason += " (" + Joined(*warnings) + ")";
  }
  return answer;
}

}  // namespace

KOVInsTrust KOVInsCheckDigestSignature(const unsigned char* digest,
                                       const std::string* signature_text) {
  std::vector<std::string> warnings;
  return CheckDigest(digest, signature_text, &warnings);
}

std::vector<std::string> KOVInsTrustedKeyWarnings() {
  std::vector<std::string> notes;
  ForEachKeyFile([](const KeyFile&) { return true; }, &notes);
  return notes;
}

namespace {

// The check of the payload folder `payload`'s signature file by `check`,
// which takes the file's text (null when there is none).
KOVInsTrust CheckPayload(const char* payload,
                         const std::function<KOVInsTrust(const std::string*)>& check) {
  // Listing the folder first tells a missing signature from an unreadable folder, and gives the
  // file's kind and size before it is opened.
  std::vector<KOVFolderEntry> entries;
  if (int error = KOVReadFolder(payload, &entries)) {
    return Answer(KOVInsTrust::kFailed, "", "",
                  std::string("the payload folder cannot be read: ") + KOVErrorText(error));
  }
  const auto found = std::find_if(entries.begin(), entries.end(), [](const KOVFolderEntry& e) {
    return e.name == KOVINS_PAYLOAD_SIGNATURE;
  });
  // The null goes through `check`, so both callers get the same kUnsigned answer from
  // KOVInsCheckDigestSignature.
  if (found == entries.end()) return check(nullptr);
  const std::string path = Compose(payload, KOVINS_PAYLOAD_SIGNATURE);
  // A link or a folder under the signature's name is malformed, not absent: the payload must not
  // pass for unsigned.
  if (found->kind != KOVFolderEntry::kFile) {
    return Answer(KOVInsTrust::kMalformedSignature, "", path,
                  "the signature " + path + " is not a regular file");
  }
  std::string text;
  // Tested on the listed size, before the text is read into memory.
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
  // Capturing by reference is sound because CheckPayload calls the function before it returns and
  // does not keep it.
  return CheckPayload(payload, [&](const std::string* signature) {
    return KOVInsCheckSignature(manifest, signature);
  });
}

// For a caller that has hashed the manifest already. `digest` must hold KOV_SHA256_SIZE bytes; a
// null one gives kFailed once a signature file has been read.
KOVInsTrust KOVInsCheckPayloadDigestSignature(const char* payload, const unsigned char* digest) {
  return CheckPayload(payload, [&](const std::string* signature) {
    return KOVInsCheckDigestSignature(digest, signature);
  });
}
