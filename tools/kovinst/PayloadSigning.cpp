/*
 * Proves a private key, warns about its permissions and puts a signature beside a payload's
 * manifest. The key's text sits in one SecretText, which ReadSigningKey fills and
 * SignWrittenPayload then signs with, so the first must succeed before the second is called. Both
 * run their steps as a chain that stops at the first nonzero code and turn that code into a
 * message at the end. A signing that fails also takes the payload's files back.
 */
#include "PayloadSigning.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "KOVFilePermissions.h"
#include "KOVFileSystem.h"
#include "KOVInsSignature.h"
#include "KOVSystem.h"
#include "Texts.h"

namespace kovinst {

namespace {

// A private key is a few hundred bytes; a larger file is no key.
const std::size_t kMaxKeyFile = 64 * 1024;

// <folder><separator><relative>, '/' in `relative` made the platform's
// separator; "" when it does not fit.
std::string Compose(const std::string& folder, std::string relative) {
  std::replace(relative.begin(), relative.end(), '/', KOVPathSeparator);
  char buffer[4096];
  return KOVComposePath(buffer, sizeof buffer, "%s%c%s", folder.c_str(), KOVPathSeparator,
                        relative.c_str()) == 1
             ? std::string(buffer)
             : std::string();
}

// Reads at most kMaxKeyFile bytes straight into `*text`, whose room is made
// once, so that no copy of the key is left behind in memory a reallocation
// freed. EFBIG when the file is larger.
int ReadSmallFile(const std::string& path, std::string* text) {
  std::unique_ptr<KOVReadFile> file;
  if (int error = KOVFileSystem::Current()->OpenRead(path.c_str(), &file)) return error;
  // One byte beyond the limit tells the cases apart: a file of 65536 bytes leaves got at 65536 and
  // passes, while a larger one fills the buffer to 65537 and gives EFBIG.
  text->assign(kMaxKeyFile + 1, '\0');
  std::size_t got = 0;
  while (got < text->size()) {
    int error = 0;
    const long long n = file->Read(&(*text)[got], text->size() - got, &error);
    // A failed read that sets no error becomes EIO, since returning 0 would mean success.
    if (n < 0) return error != 0 ? error : EIO;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxKeyFile) return EFBIG;
  text->resize(got);
  return 0;
}

}  // namespace

SecretText::~SecretText() {
  // Writing through a volatile pointer keeps the compiler from dropping the stores as writes to
  // memory that is about to be freed.
  volatile char* bytes = text_.empty() ? nullptr : &text_[0];
  for (std::size_t i = 0; bytes && i < text_.size(); ++i) bytes[i] = '\0';
}

bool ReadSigningKey(const std::string& path, SecretText* key, std::string* error) {
  KOVFileInfo info;
  int code = KOVFileSystem::Current()->Stat(path.c_str(), &info);
  // A folder gets the same message as other things that are not regular files. A path that does
  // not exist passes here and fails in OpenRead.
  if (code == 0 && info.exists && info.is_directory) code = EISDIR;
  if (code == 0) code = ReadSmallFile(path, &key->text());
  if (code == EISDIR || code == KOVErrNotRegularFile) {
    *error = Say("Sign.KeyNotFile", "the key {1} is not a regular file", {path});
    return false;
  }
  if (code == EFBIG) {
    *error = Say("Sign.KeyTooLarge", "the key {1} is larger than any private key", {path});
    return false;
  }
  if (code != 0) {
    *error = Say("Sign.KeyUnreadable", "cannot read the key {1}: {2}", {path, KOVErrorText(code)});
    return false;
  }
  // A signature of nothing proves the key before any file is written.
  std::string text, reason;
  code = KOVInsSignManifest("", key->text(), &text, &reason);
  if (code != 0) {
    *error = Say("Sign.NotAKey", "the key {1} cannot sign: {2}",
                 {path, reason.empty() ? KOVErrorText(code) : reason});
    return false;
  }
  return true;
}

std::string SigningKeyWarning(const std::string& path) {
  KOVFilePermissions access;
  // Permissions that cannot be read give no warning either.
  if (KOVGetFilePermissions(path.c_str(), &access) != 0 || !access.others_read) return "";
  return Say("Sign.KeyReadable",
             "the private key {1} is readable by others than its owner: make it its owner's "
             "alone (chmod 600)",
             {path});
}

bool SignWrittenPayload(const std::string& folder, const KOVInsPayload& payload, SecretText* key,
                        std::string* key_id, std::string* error) {
  const std::string manifest_path = Compose(folder, KOVINS_PAYLOAD_MANIFEST);
  const std::string signature_path = Compose(folder, KOVINS_PAYLOAD_SIGNATURE);
  const std::string temporary = Compose(folder, KOVINS_PAYLOAD_SIGNATURE ".tmp");
  KOVFileSystem* fs = KOVFileSystem::Current();
  std::string manifest, text, reason;
  // The signature's path needs no test of its own: it is the temporary path without ".tmp", so it
  // fits whenever that one does.
  int code = manifest_path.empty() || temporary.empty() ? ENAMETOOLONG : 0;
  if (code == 0) code = KOVReadWholeFile(manifest_path.c_str(), &manifest);
  if (code == 0) code = KOVInsSignManifest(manifest, key->text(), &text, &reason);
  KOVInsSignature signature;
  // The new signature is parsed before it is written, which yields the key identifier and stops a
  // text that cannot be read back from reaching the folder.
  if (code == 0) code = KOVInsReadSignature(text, &signature, &reason);
  if (code == 0) {
    std::unique_ptr<KOVWriteFile> file;
    code = fs->OpenWrite(temporary.c_str(), &file);
    if (code == 0) code = file->Append(text.data(), text.size());
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file. SyncFolder then makes the rename itself last.
    if (code == 0) code = file->Sync();
    if (code == 0) code = file->Close();
    if (code == 0) code = fs->RenameOver(temporary.c_str(), signature_path.c_str());
    if (code == 0) code = fs->SyncFolder(folder.c_str());
  }
  if (code == 0) {
    *key_id = signature.key_id;
    return true;
  }
  *error = Say("Sign.CannotWrite", "cannot sign the payload {1}: {2}",
               {folder, reason.empty() ? KOVErrorText(code) : reason});
  // The manifest first: without it the folder is no payload at all.
  fs->Remove(manifest_path.c_str());
  fs->Remove(temporary.c_str());
  // The signature may already be in place here, when the rename succeeded and SyncFolder failed.
  fs->Remove(signature_path.c_str());
  for (const KOVInsPayloadPackage& package : payload.packages) {
    for (const KOVInsPayloadFile& file : package.files) {
      const std::string path = Compose(folder, KOVINS_PAYLOAD_FILES "/" + file.path);
      fs->ResetAttributes(path.c_str());
      fs->Remove(path.c_str());
    }
  }
  return false;
}

}  // namespace kovinst
