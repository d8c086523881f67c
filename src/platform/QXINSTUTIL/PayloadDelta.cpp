/*
 * Makes a delta between two files and takes the size and SHA-256 of all three files in the same
 * pass. The two inputs and the output are wrapped in classes that pass each call on to the real
 * file while feeding a hash and a byte count, so the codec reads and writes through them without
 * knowing. The digests are taken last, once the codec has succeeded and the output is closed.
 */
#include "PayloadDelta.h"

#include <cerrno>
#include <memory>

#include "KOVDelta.h"
#include "KOVFileSystem.h"
#include "KOVSha256.h"

namespace payloadtext {
namespace {

// A file read through, its bytes hashed and counted on the way.
class HashedRead : public KOVReadFile {
 public:
  explicit HashedRead(std::unique_ptr<KOVReadFile> in) : in_(std::move(in)) {}
  long long Read(char* buffer, std::size_t n, int* error) override {
    const long long got = in_->Read(buffer, n, error);
    // Zero or a negative result carries no bytes; a negative one cast to size_t would become a
    // huge length.
    if (got > 0) {
      hash_.Update(buffer, static_cast<std::size_t>(got));
      size_ += static_cast<std::uint64_t>(got);
    }
    return got;
  }
  // Finishes the hash, so it belongs after the last Read. On failure neither output is set.
  int Digest(std::uint64_t* size, std::string* hex) {
    unsigned char digest[KOV_SHA256_SIZE];
    if (const int code = hash_.Final(digest)) return code;
    *size = size_;
    *hex = KOVSha256Hex(digest);
    return 0;
  }

 private:
  std::unique_ptr<KOVReadFile> in_;
  KOVSha256 hash_;
  std::uint64_t size_ = 0;
};

// A file written, its bytes hashed and counted on the way.
class HashedWrite : public KOVWriteFile {
 public:
  explicit HashedWrite(std::unique_ptr<KOVWriteFile> out) : out_(std::move(out)) {}
  int Append(const char* data, std::size_t n) override {
    // Counted before the write's result is known, so the totals describe the file only when each
    // Append succeeded.
    hash_.Update(data, n);
    size_ += n;
    return out_->Append(data, n);
  }
  int Sync() override { return out_->Sync(); }
  int Close() override { return out_->Close(); }
  int Digest(std::uint64_t* size, std::string* hex) {
    unsigned char digest[KOV_SHA256_SIZE];
    if (const int code = hash_.Final(digest)) return code;
    *size = size_;
    *hex = KOVSha256Hex(digest);
    return 0;
  }

 private:
  std::unique_ptr<KOVWriteFile> out_;
  KOVSha256 hash_;
  std::uint64_t size_ = 0;
};

int OpenHashed(const std::string& path, std::unique_ptr<HashedRead>* file, std::string* error) {
  std::unique_ptr<KOVReadFile> in;
  if (const int code = KOVFileSystem::Current()->OpenRead(path.c_str(), &in)) {
    *error = "cannot read " + path + ": " + KOVErrorText(code);
    return code;
  }
  file->reset(new HashedRead(std::move(in)));
  return 0;
}

}  // namespace

int WritePayloadDelta(const std::string& base, std::uint64_t base_size, const std::string& target,
                      std::uint64_t target_size, const std::string& out, KOVInsPayloadDelta* delta,
                      KOVInsPayloadFile* file, std::string* error) {
  std::unique_ptr<HashedRead> base_file, target_file;
  if (const int code = OpenHashed(base, &base_file, error)) return code;
  if (const int code = OpenHashed(target, &target_file, error)) return code;
  std::unique_ptr<KOVWriteFile> written;
  // Opened after both inputs, so an unreadable input returns before any output is created.
  if (const int code = KOVFileSystem::Current()->OpenWrite(out.c_str(), &written)) {
    *error = "cannot write " + out + ": " + KOVErrorText(code);
    return code;
  }
  HashedWrite delta_file(std::move(written));
  std::string why;
  const kovdelta::Result made = kovdelta::Make(*base_file, base_size, *target_file, target_size,
                                               delta_file, kovdelta::Limits(), &why);
  if (made == kovdelta::Result::kWrite) {
    *error = "cannot write " + out + ": " + why;
    return EIO;
  }
  // Any other failure is put down to the inputs, whose bytes did not fit the sizes the caller
  // passed.
  if (made != kovdelta::Result::kOk) {
    *error = base + " or " + target + " changed while it was read: " + why;
    return EAGAIN;
  }
  // Closing can still report a failed write, so it comes before the digests are handed out.
  if (const int code = delta_file.Close()) {
    *error = "cannot write " + out + ": " + KOVErrorText(code);
    return code;
  }
  int code = base_file->Digest(&delta->base_size, &delta->base_sha256);
  if (code == 0) code = target_file->Digest(&file->size, &file->sha256);
  if (code == 0) code = delta_file.Digest(&delta->delta_size, &delta->delta_sha256);
  if (code != 0) *error = std::string("cannot hash: ") + KOVErrorText(code);
  return code;
}

}  // namespace payloadtext
