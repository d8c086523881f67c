// A manifest file read in pieces through the current file system, a line at
// a time (ManifestLines), its bytes hashed on the way.
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "KOVFileSystem.h"
#include "KOVInsPayload.h"
#include "KOVSha256.h"
#include "ManifestLines.h"

namespace {

// The file's lines from the start, in pieces of one buffer.
class LineSource {
 public:
  int Open(const std::string& path) {
    file_.reset();
    have_ = at_ = 0;
    ended_ = false;
    return KOVFileSystem::Current()->OpenRead(path.c_str(), &file_);
  }
  enum Got { kLine, kLong, kUnended, kEnd, kError };
  // The next line, without its LF, into `*line` (which keeps at most the
  // longest line a manifest may hold: a longer one is kLong). `hash`, when
  // set, gets every byte read.
  Got Next(std::string* line, KOVSha256* hash, int* error) {
    line->clear();
    bool longLine = false;
    for (;;) {
      if (at_ == have_) {
        if (ended_) return line->empty() && !longLine ? kEnd : longLine ? kLong : kUnended;
        const long long n = file_->Read(buffer_, sizeof buffer_, error);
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
      if (!longLine && line->size() + length <= payloadtext::kMaxManifestLine) {
        line->append(start, length);
      } else {
        longLine = true;
      }
      at_ += length;
      if (end) {
        ++at_;
        return longLine ? kLong : kLine;
      }
    }
  }

 private:
  std::unique_ptr<KOVReadFile> file_;
  char buffer_[64 * 1024];
  std::size_t have_ = 0, at_ = 0;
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
  std::unique_ptr<payloadtext::ManifestLines> lines;
  LineSource source;
  KOVSha256 hash;
  std::string line;
  bool done = false;
  KOVInsManifestReader::Item last = KOVInsManifestReader::kEnd;  // how the pass ended, once done
  // The lines before the current one, read from a second opening of the file.
  bool Earlier(const std::function<bool(const std::string&)>& visit) {
    auto again = std::make_unique<LineSource>();
    int error = 0;
    if (again->Open(path) != 0) return false;
    std::string text;
    for (;;) {
      const LineSource::Got got = again->Next(&text, nullptr, &error);
      if (got != LineSource::kLine) return false;
      if (visit(text)) return true;
    }
  }
};

KOVInsManifestReader::KOVInsManifestReader(const std::string& path, bool check_paths)
    : state_(new State) {
  state_->path = path;
  state_->checkPaths = check_paths;
}

KOVInsManifestReader::~KOVInsManifestReader() = default;

int KOVInsManifestReader::Start() {
  State& s = *state_;
  s.error = KOVInsPayloadError();
  s.readError = 0;
  s.sha256.clear();
  s.done = false;
  unsigned char unused[KOV_SHA256_SIZE];
  s.hash.Final(unused);  // a pass that stopped early leaves bytes in it
  s.lines.reset(new payloadtext::ManifestLines(
      &s.head, &s.error, false, s.checkPaths,
      [&s](const std::function<bool(const std::string&)>& visit) { return s.Earlier(visit); }));
  if (s.checkPaths) {
    // Room for as many paths as the manifest can hold file lines (the
    // shortest takes 77 bytes), so that the table need not grow (and be held
    // twice while it does) for the folders of a usual tree.
    KOVFileInfo info;
    if (KOVFileSystem::Current()->Stat(s.path.c_str(), &info) == 0 && info.exists) {
      s.lines->Reserve(static_cast<std::size_t>(info.size / 77));
    }
  }
  const int error = s.source.Open(s.path);
  if (error != 0) {
    s.readError = error;
    s.error.reason = "cannot read " + s.path + ": " + KOVErrorText(error);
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
        s.readError = error;
        s.error.line = 0;
        s.error.reason = "cannot read " + s.path + ": " + KOVErrorText(error);
        return kUnreadable;
      case LineSource::kEnd: {
        s.done = true;
        s.last = kMalformed;
        if (!s.lines->End()) return kMalformed;
        unsigned char digest[KOV_SHA256_SIZE];
        if (s.hash.Final(digest) == 0) s.sha256 = KOVSha256Hex(digest);
        s.last = kEnd;
        return kEnd;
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
const KOVInsPayloadFile& KOVInsManifestReader::file() const { return *state_->lines->file(); }
std::size_t KOVInsManifestReader::package() const { return state_->head.packages.size() - 1; }
const KOVInsPayloadError& KOVInsManifestReader::error() const { return state_->error; }
int KOVInsManifestReader::read_error() const { return state_->readError; }
const std::string& KOVInsManifestReader::sha256() const { return state_->sha256; }
