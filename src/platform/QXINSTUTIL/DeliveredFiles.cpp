// The delivered files of a payload read as an installer reads them: each
// through its folder held open beneath files/, its bytes counted and hashed
// against its manifest line.
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "KOVFileSystem.h"
#include "KOVInsPayload.h"
#include "KOVSha256.h"
#include "KOVSystem.h"
#include "PayloadText.h"

struct KOVInsDeliveredFiles::State {
  std::string files;  // <payload>/files
  // The folder of the last file, held open beneath files/, or why it is not.
  std::string heldPath;
  bool held = false;
  int heldError = 0;
  std::unique_ptr<KOVBeneathFolder> folder;
  // The file Open opened, and its line.
  std::unique_ptr<KOVReadFile> in;
  const KOVInsPayloadFile* file = nullptr;
  KOVSha256 hash;
  char buffer[64 * 1024];

  int Hold(const std::string& parent) {
    if (held && heldPath == parent) return heldError;
    held = true;
    heldPath = parent;
    folder.reset();
    std::string relative;
    for (char c : parent) relative += c == '/' ? KOVPathSeparator : c;
    heldError = KOVOpenFolderBeneath(KOVFileSystem::Current(), files.c_str(),
                                     relative.empty() ? "." : relative.c_str(), &folder);
    return heldError;
  }
};

namespace {

int Mismatch(std::string* why, const std::string& text) {
  *why = text;
  return EBADMSG;
}

}  // namespace

KOVInsDeliveredFiles::KOVInsDeliveredFiles(const std::string& folder)
    : KOVInsDeliveredFiles(folder, KOVINS_PAYLOAD_FILES) {}

KOVInsDeliveredFiles::KOVInsDeliveredFiles(const std::string& folder, const char* below)
    : state_(new State) {
  state_->files = payloadtext::Join(folder, below);
}

KOVInsDeliveredFiles::~KOVInsDeliveredFiles() = default;

int KOVInsDeliveredFiles::Open(const KOVInsPayloadFile& file, std::string* why) {
  State& s = *state_;
  s.in.reset();
  s.file = &file;
  const std::size_t cut = file.path.rfind('/');
  const std::string parent = cut == std::string::npos ? "" : file.path.substr(0, cut);
  const std::string name = file.path.substr(cut == std::string::npos ? 0 : cut + 1);
  if (const int error = s.Hold(parent)) {
    if (error == ENOENT || error == ENOTDIR) return Mismatch(why, "missing");
    if (error == EXDEV || error == ELOOP) {
      return Mismatch(why, "its folder lies out of the payload through a link");
    }
    return Mismatch(why, std::string("its folder cannot be opened: ") + KOVErrorText(error));
  }
  const int error = KOVOpenReadIn(s.folder.get(), name.c_str(), &s.in);
  if (error == 0) return 0;
  if (error == ENOENT || error == ENOTDIR) return Mismatch(why, "missing");
  if (error == ELOOP || error == EISDIR || error == KOVErrNotRegularFile) {
    return Mismatch(why, "not a regular file");
  }
  return Mismatch(why, std::string("cannot be read: ") + KOVErrorText(error));
}

int KOVInsDeliveredFiles::Read(const std::function<int(const char* data, std::size_t n)>& copy,
                               std::string* why) {
  State& s = *state_;
  if (!s.in || !s.file) return Mismatch(why, "not opened");
  const std::unique_ptr<KOVReadFile> in = std::move(s.in);
  const std::uint64_t listed = s.file->size;
  unsigned char digest[KOV_SHA256_SIZE];
  // A file given up on ends its digest unused: the hash object serves the next.
  auto giveUp = [&](int answer, const std::string& text) {
    s.hash.Final(digest);
    if (answer == EBADMSG) *why = text;
    return answer;
  };
  std::uint64_t size = 0;
  for (;;) {
    // No further than one byte past the listed size: a larger file (a
    // sparse one of terabytes) is refused as soon as that is plain.
    const std::uint64_t left = listed - size;
    const std::size_t ask =
        left >= sizeof s.buffer ? sizeof s.buffer : static_cast<std::size_t>(left) + 1;
    int error = 0;
    const long long n = in->Read(s.buffer, ask, &error);
    if (n < 0) return giveUp(EBADMSG, std::string("cannot be read: ") + KOVErrorText(error));
    if (n == 0) break;
    size += static_cast<std::uint64_t>(n);
    if (size > listed) {
      return giveUp(EBADMSG, "size " + std::to_string(listed + 1) + " or more, listed " +
                                 std::to_string(listed));
    }
    s.hash.Update(s.buffer, static_cast<std::size_t>(n));
    if (copy) {
      if (const int failed = copy(s.buffer, static_cast<std::size_t>(n))) return giveUp(failed, "");
    }
  }
  if (size != listed) {
    return giveUp(EBADMSG, "size " + std::to_string(size) + ", listed " + std::to_string(listed));
  }
  if (const int error = s.hash.Final(digest)) {
    return Mismatch(why, std::string("cannot be hashed: ") + KOVErrorText(error));
  }
  const std::string found = KOVSha256Hex(digest);
  if (found != s.file->sha256)
    return Mismatch(why, "SHA-256 " + found + ", listed " + s.file->sha256);
  return 0;
}

int KOVInsDeliveredFiles::OpenFile(const KOVInsPayloadFile& file, std::unique_ptr<KOVReadFile>* in,
                                   std::string* why) {
  if (const int answer = Open(file, why)) return answer;
  *in = std::move(state_->in);
  state_->file = nullptr;
  return 0;
}

int KOVInsDeliveredFiles::Check(const KOVInsPayloadFile& file, std::string* why) {
  if (const int answer = Open(file, why)) return answer;
  return Read(nullptr, why);
}
