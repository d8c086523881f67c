// A delta checked against what its manifest lists: hashed whole before a
// byte of it is parsed, hashed again while it is applied.
#include <cerrno>
#include <vector>

#include "KOVDelta.h"
#include "KOVSha256.h"

namespace kovdelta {
namespace {

constexpr std::size_t kPiece = 256 * 1024;

}  // namespace

// Reads the delta through once without parsing it. The size and hash found are put in `seen`
// before they are compared, so a caller has them for a mismatch too.
Result CheckDelta(const OpenDelta& open, const Listed& listed, Seen* seen, std::string* message) {
  std::unique_ptr<KOVReadFile> file;
  if (int error = open(&file)) {
    *message = std::string("the delta: ") + KOVErrorText(error);
    return Result::kRead;
  }
  KOVSha256 hash;
  std::vector<char> piece(kPiece);
  std::uint64_t size = 0;
  for (;;) {
    // No further than one byte past the listed size.
    std::uint64_t room = listed.delta_size + 1 - size;
    int error = 0;
    // With 1000 bytes listed, a delta of 5000 is read no further than byte 1001, enough to show
    // that it is too long.
    long long n = file->Read(piece.data(), room < piece.size() ? room : piece.size(), &error);
    if (n < 0) {
      *message = std::string("the delta: ") + KOVErrorText(error);
      return Result::kRead;
    }
    if (n == 0) break;
    hash.Update(piece.data(), static_cast<std::size_t>(n));
    size += static_cast<std::uint64_t>(n);
    if (size > listed.delta_size) break;
  }
  unsigned char digest[KOV_SHA256_SIZE];
  if (int error = hash.Final(digest)) {
    *message = KOVErrorText(error);
    return Result::kRead;
  }
  seen->delta_size = size;
  seen->delta_sha256 = KOVSha256Hex(digest);
  // Size goes first: for a delta that is too long, the hash covers just the part that was read.
  if (size != listed.delta_size) {
    *message = "the delta's size is " + std::string(size > listed.delta_size ? "more than " : "") +
               std::to_string(size) + ", listed " + std::to_string(listed.delta_size);
    return Result::kDeltaChanged;
  }
  if (seen->delta_sha256 != listed.delta_sha256) {
    *message = "the delta's SHA-256 is " + seen->delta_sha256 + ", listed " + listed.delta_sha256;
    return Result::kDeltaChanged;
  }
  return Result::kOk;
}

// Two passes over the delta, then the comparisons in order: delta, base, target. `out` is written
// during the second pass, before those comparisons, so its content counts only once kOk is
// returned.
Result ApplyChecked(const OpenDelta& open, KOVReadFile& base, KOVWriteFile& out,
                    const Listed& listed, const Limits& limits, Seen* seen, std::string* message) {
  *seen = Seen();
  Result result = CheckDelta(open, listed, seen, message);
  if (result != Result::kOk) return result;
  std::unique_ptr<KOVReadFile> file;
  // Opened anew because the check has read its own file object forward, and the second pass needs
  // the delta from its start.
  if (int error = open(&file)) {
    *message = std::string("the delta: ") + KOVErrorText(error);
    return Result::kRead;
  }
  // Apply resets `seen`, so the delta's size and hash compared below are those of the second pass,
  // not the ones CheckDelta left.
  result = Apply(base, *file, out, limits, seen, message);
  // The bytes applied must be the ones checked; a delta changed between
  // the passes is refused, whatever its second pass made.
  if (seen->delta_size != listed.delta_size || seen->delta_sha256 != listed.delta_sha256) {
    *message = "the delta changed while it was read";
    return Result::kDeltaChanged;
  }
  // A base of the right size with other bytes can apply without an error, and then its hash gives
  // it away. This comes before the target's check, so that a wrong base is named rather than the
  // wrong target it makes.
  if (result == Result::kBaseChanged ||
      (result == Result::kOk &&
       (seen->base_size != listed.base_size || seen->base_sha256 != listed.base_sha256))) {
    *message = "the file is not the delta's base: size " + std::to_string(seen->base_size) +
               ", SHA-256 " + seen->base_sha256 + "; the base is size " +
               std::to_string(listed.base_size) + ", SHA-256 " + listed.base_sha256;
    return Result::kBaseChanged;
  }
  if (result != Result::kOk) return result;
  // Catches a delta that applied without error, from the listed base, but made something other
  // than the listed target.
  if (seen->target_size != listed.target_size || seen->target_sha256 != listed.target_sha256) {
    *message = "the file made from the delta is size " + std::to_string(seen->target_size) +
               ", SHA-256 " + seen->target_sha256 + "; listed size " +
               std::to_string(listed.target_size) + ", SHA-256 " + listed.target_sha256;
    return Result::kTargetChanged;
  }
  return Result::kOk;
}

}  // namespace kovdelta
