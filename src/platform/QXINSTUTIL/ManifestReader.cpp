// A manifest file read in pieces through the current file system, a line at
// a time (ManifestLines), its bytes hashed on the way.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KOVFileSystem.h"
#include "KOVInsPayload.h"
#include "KOVSha256.h"
#include "ManifestLines.h"

namespace {

const char kTooLarge[] = " is over 1 GiB, larger than any manifest";

// The next piece of `file`, `*read` counting the bytes read so far: -1 with
// EFBIG once they pass KOVINS_MANIFEST_MAX_BYTES (asking for no more than
// one byte past it), else as KOVReadFile::Read.
long long ReadBounded(KOVReadFile* file, char* buffer, std::size_t size, std::uint64_t* read,
                      int* error) {
  const std::uint64_t room = KOVINS_MANIFEST_MAX_BYTES + 1 - *read;
  const long long n =
      file->Read(buffer, room < size ? static_cast<std::size_t>(room) : size, error);
  if (n <= 0) return n;
  *read += static_cast<std::uint64_t>(n);
  if (*read > KOVINS_MANIFEST_MAX_BYTES) {
    *error = EFBIG;
    return -1;
  }
  return n;
}

// The file's lines from the start, in pieces of one buffer.
class LineSource {
 public:
  int Open(const std::string& path) {
    file_.reset();
    have_ = at_ = 0;
    read_ = 0;
    ended_ = false;
    return KOVFileSystem::Current()->OpenRead(path.c_str(), &file_);
  }
  enum Got { kLine, kLong, kUnended, kEnd, kError };
  // The next line, without its LF, into `*line` (which keeps at most the
  // longest line a manifest may hold: a longer one is kLong, read no
  // further, and the source is then done with). `hash`, when
  // set, gets every byte read. A file over KOVINS_MANIFEST_MAX_BYTES is a
  // kError with EFBIG, read no further than one byte past the bound.
  Got Next(std::string* line, KOVSha256* hash, int* error) {
    line->clear();
    for (;;) {
      if (at_ == have_) {
        if (ended_) return line->empty() ? kEnd : kUnended;
        const long long n = ReadBounded(file_.get(), buffer_, sizeof buffer_, &read_, error);
        if (n < 0) return kError;
        if (n == 0) {
          ended_ = true;
          continue;
        }
        if (hash) hash->Update(buffer_, static_cast<std::size_t>(n));
        have_ = static_cast<std::size_t>(n);
        at_ = 0;
      }
      const char* start = buffer_ + at_;
      const char* end = static_cast<const char*>(std::memchr(start, '\n', have_ - at_));
      const std::size_t length = static_cast<std::size_t>((end ? end : buffer_ + have_) - start);
      if (line->size() + length > payloadtext::kMaxManifestLine) {
        // Refused as it stands: the rest of the line (of a sparse file, it
        // may be gigabytes) is never read.
        at_ = have_;
        return kLong;
      }
      line->append(start, length);
      at_ += length;
      if (end) {
        ++at_;
        return kLine;
      }
    }
  }

 private:
  std::unique_ptr<KOVReadFile> file_;
  char buffer_[64 * 1024];
  std::size_t have_ = 0, at_ = 0;
  std::uint64_t read_ = 0;  // the bytes read so far
  bool ended_ = false;
};

}  // namespace

struct KOVInsManifestReader::State {
  std::string path;
  bool checkPaths;
  KOVInsPayload head;
  KOVInsPayloadError error;
  int readError = 0;
  std::string sha256;
  // What Hash read: its digest, as hexadecimal digits too.
  bool hashed = false;
  unsigned char digest[KOV_SHA256_SIZE] = {};
  std::string hashedHex;
  std::unique_ptr<payloadtext::ManifestLines> lines;
  LineSource source;
  KOVSha256 hash;
  std::string line;
  bool done = false;
  KOVInsManifestReader::Item last = KOVInsManifestReader::kEnd;  // how the pass ended, once done
  // The read failing with `error`: the reason names the file.
  int Unreadable(int error) {
    readError = error;
    this->error.line = 0;
    this->error.reason =
        error == EFBIG ? path + kTooLarge : "cannot read " + path + ": " + KOVErrorText(error);
    return error;
  }
};

KOVInsManifestReader::KOVInsManifestReader(const std::string& path, bool check_paths)
    : state_(new State) {
  state_->path = path;
  state_->checkPaths = check_paths;
}

KOVInsManifestReader::~KOVInsManifestReader() = default;

int KOVInsManifestReader::Hash() {
  State& s = *state_;
  s.hashed = false;
  s.sha256.clear();
  s.error = KOVInsPayloadError();
  s.readError = 0;
  KOVFileSystem* fs = KOVFileSystem::Current();
  KOVFileInfo info;
  if (fs->Stat(s.path.c_str(), &info) == 0 && info.exists &&
      info.size > KOVINS_MANIFEST_MAX_BYTES) {
    return s.Unreadable(EFBIG);
  }
  std::unique_ptr<KOVReadFile> file;
  if (const int error = fs->OpenRead(s.path.c_str(), &file)) return s.Unreadable(error);
  KOVSha256 hash;
  std::vector<char> buffer(64 * 1024);
  std::uint64_t read = 0;
  for (;;) {
    int error = 0;
    const long long n = ReadBounded(file.get(), buffer.data(), buffer.size(), &read, &error);
    if (n < 0) {
      hash.Final(s.digest);
      return s.Unreadable(error);
    }
    if (n == 0) break;
    hash.Update(buffer.data(), static_cast<std::size_t>(n));
  }
  if (const int error = hash.Final(s.digest)) {
    s.error.reason = s.path + " cannot be hashed: " + KOVErrorText(error);
    return error;
  }
  s.hashed = true;
  s.hashedHex = s.sha256 = KOVSha256Hex(s.digest);
  return 0;
}

const unsigned char* KOVInsManifestReader::digest() const {
  return state_->hashed ? state_->digest : nullptr;
}

int KOVInsManifestReader::Start() {
  State& s = *state_;
  s.error = KOVInsPayloadError();
  s.readError = 0;
  s.sha256.clear();
  s.done = false;
  unsigned char unused[KOV_SHA256_SIZE];
  s.hash.Final(unused);  // a pass that stopped early leaves bytes in it
  s.lines.reset(new payloadtext::ManifestLines(&s.head, &s.error, false, s.checkPaths));
  s.lines->TakeDeltas(nullptr);
  const int error = s.source.Open(s.path);
  if (error != 0) {
    s.Unreadable(error);
    s.done = true;
    s.last = kUnreadable;
  }
  return error;
}

KOVInsManifestReader::Item KOVInsManifestReader::Next() {
  State& s = *state_;
  if (s.done) return s.last;
  for (;;) {
    int error = 0;
    const LineSource::Got got = s.source.Next(&s.line, &s.hash, &error);
    const int next = s.lines->line() + 1;
    bool sound = true;
    switch (got) {
      case LineSource::kLine:
        sound = s.lines->Line(s.line);
        if (sound && s.lines->file()) return kFile;
        break;
      case LineSource::kLong:
        sound = s.lines->Fail(next, "a line over 4096 bytes");
        break;
      case LineSource::kUnended:
        sound = s.lines->Fail(next, "the last line has no line end (LF)");
        break;
      case LineSource::kError:
        s.done = true;
        s.last = kUnreadable;
        s.Unreadable(error);
        return kUnreadable;
      case LineSource::kEnd: {
        s.done = true;
        s.last = kMalformed;
        if (!s.lines->End()) return kMalformed;
        unsigned char digest[KOV_SHA256_SIZE];
        if (s.hash.Final(digest) == 0) s.sha256 = KOVSha256Hex(digest);
        s.last = s.hashed && s.sha256 != s.hashedHex ? kChanged : kEnd;
        if (s.last == kChanged) {
          s.error.line = 0;
          s.error.reason = s.path + " changed while it was read";
        }
        return s.last;
      }
    }
    if (!sound) {
      s.done = true;
      s.last = kMalformed;
      return kMalformed;
    }
  }
}

const KOVInsPayload& KOVInsManifestReader::head() const { return state_->head; }
int KOVInsManifestReader::format() const { return state_->lines ? state_->lines->format() : 0; }
const KOVInsPayloadBase& KOVInsManifestReader::base() const {
  static const KOVInsPayloadBase kNone;
  return state_->lines ? state_->lines->base() : kNone;
}
const KOVInsPayloadFile& KOVInsManifestReader::file() const { return *state_->lines->file(); }

const KOVInsPayloadDelta* KOVInsManifestReader::delta() const {
  return state_->lines ? state_->lines->delta() : nullptr;
}
std::size_t KOVInsManifestReader::package() const { return state_->head.packages.size() - 1; }
const KOVInsPayloadError& KOVInsManifestReader::error() const { return state_->error; }
int KOVInsManifestReader::read_error() const { return state_->readError; }
const std::string& KOVInsManifestReader::sha256() const { return state_->sha256; }
