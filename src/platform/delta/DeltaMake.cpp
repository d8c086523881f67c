// Making a window: the target's bytes are matched against the base range
// through the range's suffix array. Where a long exact match starts, the
// delta moves to its alignment; each alignment is then stretched forward
// and back for as long as most bytes still agree (code moved by a few
// bytes differs only in its addresses), and those bytes go to the diff
// stream as differences, mostly zeros; what no alignment covers goes to the
// extra stream as it is.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "BaseWindow.h"
#include "DeltaFormat.h"
#include "DeltaStreams.h"
#include "KOVDelta.h"
#include "SuffixArray.h"

namespace kovdelta {
namespace {

// A match shorter than this starts no alignment, and one must beat the
// current alignment's agreement over its bytes by more than kSwitch.
constexpr std::size_t kMinMatch = 8;
constexpr std::size_t kSwitch = 8;
// The binary search compares this many bytes at most; the match found is
// then measured in full.
constexpr std::size_t kSearchCompare = 4096;

class WindowMaker {
 public:
  WindowMaker(const unsigned char* base, std::size_t n, const unsigned char* target, std::size_t m)
      : base_(base), n_(n), target_(target), m_(m), sa_(SuffixArray(base, n)) {}

  void Make(std::string raw[kStreams]);

 private:
  std::size_t Common(std::size_t pos, std::size_t scan, std::size_t limit) const {
    std::size_t most = std::min({n_ - pos, m_ - scan, limit});
    std::size_t k = 0;
    while (k < most && base_[pos + k] == target_[scan + k]) ++k;
    return k;
  }
  // The longest match of the target at `scan` in the base: its length.
  std::size_t Match(std::size_t scan, std::size_t* pos) const;
  // Bytes of [scan, scan + length) that agree under the alignment `offset`
  // (base position minus target position).
  std::size_t Agreement(std::size_t scan, std::size_t length, std::int64_t offset) const;
  void Close(std::size_t next_scan, std::size_t next_pos, bool last, std::string raw[kStreams]);

  const unsigned char* base_;
  std::size_t n_;
  const unsigned char* target_;
  std::size_t m_;
  std::vector<std::int32_t> sa_;
  std::size_t last_scan_ = 0;  // where the current alignment starts in the target
  std::size_t last_pos_ = 0;   // and in the base
  std::size_t position_ = 0;   // the applier's base position after the operations so far
};

std::size_t WindowMaker::Match(std::size_t scan, std::size_t* pos) const {
  std::size_t lo = 0, hi = sa_.size();
  const unsigned char* query = target_ + scan;
  std::size_t query_length = std::min(m_ - scan, kSearchCompare);
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    std::size_t at = static_cast<std::size_t>(sa_[mid]);
    std::size_t length = std::min(n_ - at, query_length);
    int order = std::memcmp(base_ + at, query, length);
    if (order < 0 || (order == 0 && length < query_length)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  std::size_t best = 0;
  for (std::size_t i : {lo, lo - 1}) {
    if (i >= sa_.size()) continue;  // lo - 1 wraps at 0
    std::size_t at = static_cast<std::size_t>(sa_[i]);
    std::size_t length = Common(at, scan, m_);
    if (length > best) {
      best = length;
      *pos = at;
    }
  }
  return best;
}

std::size_t WindowMaker::Agreement(std::size_t scan, std::size_t length,
                                   std::int64_t offset) const {
  std::size_t agree = 0;
  for (std::size_t k = scan; k < scan + length; ++k) {
    std::int64_t at = static_cast<std::int64_t>(k) + offset;
    if (at >= 0 && at < static_cast<std::int64_t>(n_) && base_[at] == target_[k]) ++agree;
  }
  return agree;
}

// Ends the current alignment before the one starting at (next_scan,
// next_pos): the target from last_scan_ to next_scan is what the current
// alignment stretches forward over, the new one back over, and bytes
// between as they are.
void WindowMaker::Close(std::size_t next_scan, std::size_t next_pos, bool last,
                        std::string raw[kStreams]) {
  std::size_t span = next_scan - last_scan_;
  // Forward: the length whose bytes agree most beyond those that do not.
  std::size_t forward = 0;
  {
    std::int64_t score = 0, best = 0;
    std::size_t most = std::min(span, n_ - std::min(n_, last_pos_));
    for (std::size_t k = 0; k < most; ++k) {
      score += base_[last_pos_ + k] == target_[last_scan_ + k] ? 1 : -1;
      if (score > best) {
        best = score;
        forward = k + 1;
      }
    }
  }
  std::size_t back = 0;
  if (!last) {
    std::int64_t score = 0, best = 0;
    std::size_t most = std::min(span, next_pos);
    for (std::size_t k = 1; k <= most; ++k) {
      score += base_[next_pos - k] == target_[next_scan - k] ? 1 : -1;
      if (score > best) {
        best = score;
        back = k;
      }
    }
  }
  if (forward + back > span) {
    // They overlap: the cut where the bytes on either side agree most.
    std::size_t overlap = forward + back - span;
    std::size_t from = last_scan_ + forward - overlap;  // first byte both cover
    std::int64_t score = 0, best = 0;
    std::size_t cut = 0;  // bytes of the overlap given to the forward stretch
    for (std::size_t k = 0; k < overlap; ++k) {
      std::size_t t = from + k;
      score += base_[last_pos_ + (t - last_scan_)] == target_[t] ? 1 : 0;
      score -= base_[next_pos - (next_scan - t)] == target_[t] ? 1 : 0;
      if (score > best) {
        best = score;
        cut = k + 1;
      }
    }
    forward = forward - overlap + cut;
    back = back - cut;
  }
  std::size_t extra = span - forward - back;
  if (forward + extra > 0) {
    std::int64_t seek = static_cast<std::int64_t>(last_pos_) - static_cast<std::int64_t>(position_);
    PutVarint(Zigzag(seek), &raw[kControl]);
    PutVarint(forward, &raw[kControl]);
    PutVarint(extra, &raw[kControl]);
    for (std::size_t k = 0; k < forward; ++k) {
      raw[kDiff].push_back(static_cast<char>(target_[last_scan_ + k] - base_[last_pos_ + k]));
    }
    raw[kExtra].append(reinterpret_cast<const char*>(target_ + last_scan_ + forward), extra);
    position_ = last_pos_ + forward;
  }
  last_scan_ = next_scan - back;
  last_pos_ = next_pos - back;
}

void WindowMaker::Make(std::string raw[kStreams]) {
  std::size_t scan = 0;
  while (scan < m_) {
    std::size_t pos = 0;
    std::size_t length = n_ > 0 ? Match(scan, &pos) : 0;
    if (length >= kMinMatch) {
      std::int64_t offset =
          static_cast<std::int64_t>(last_pos_) - static_cast<std::int64_t>(last_scan_);
      std::size_t agree = Agreement(scan, length, offset);
      if (length > agree + kSwitch) {
        Close(scan, pos, false, raw);
        scan += length;
        continue;
      }
      // The current alignment holds here already, or nearly: on past it (by
      // half the match where it nearly holds, so that a long near match is
      // not searched and measured again at each of its bytes).
      scan += agree == length ? length : length / 2;
      continue;
    }
    ++scan;
  }
  Close(m_, 0, true, raw);
}

// Reads exactly `n` bytes of `file` into `bytes`: 0, or an errno value (EIO
// when it ends first).
int ReadExactly(KOVReadFile& file, std::size_t n, std::vector<unsigned char>* bytes) {
  bytes->resize(n);
  std::size_t have = 0;
  while (have < n) {
    int error = 0;
    long long got = file.Read(reinterpret_cast<char*>(bytes->data() + have), n - have, &error);
    if (got < 0) return error;
    if (got == 0) return EIO;
    have += static_cast<std::size_t>(got);
  }
  return 0;
}

}  // namespace

Result Make(KOVReadFile& base, std::uint64_t base_size, KOVReadFile& target,
            std::uint64_t target_size, KOVWriteFile& out, const Limits& limits,
            std::string* message) {
  std::uint64_t window =
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(limits.target_window, 0xffffffffu));
  std::uint64_t base_window = std::min<std::uint64_t>(limits.base_window, 0x7ffffff0u);
  std::uint64_t windows = (target_size + window - 1) / window;
  if (windows > 0xffffffffu) {
    *message = "the file needs more windows than a delta holds";
    return Result::kRead;
  }
  std::string bytes;
  PutHeader(Header{static_cast<std::uint32_t>(windows), base_size, target_size}, &bytes);
  if (int error = out.Append(bytes.data(), bytes.size())) {
    *message = KOVErrorText(error);
    return Result::kWrite;
  }
  BaseWindow held(base);
  std::vector<unsigned char> target_bytes;
  for (std::uint64_t start = 0; start < target_size; start += window) {
    std::uint64_t length = std::min(window, target_size - start);
    std::uint64_t base_offset = 0, base_length = 0;
    BaseRange(base_size, target_size, start, length, base_window, &base_offset, &base_length);
    if (int error = held.Hold(base_offset, base_length)) {
      *message = std::string("the base: ") + KOVErrorText(error);
      return Result::kRead;
    }
    if (int error = ReadExactly(target, static_cast<std::size_t>(length), &target_bytes)) {
      *message = std::string("the target: ") + KOVErrorText(error);
      return Result::kRead;
    }
    std::string raw[kStreams];
    WindowMaker(held.data(), static_cast<std::size_t>(base_length), target_bytes.data(),
                static_cast<std::size_t>(length))
        .Make(raw);
    WindowHeader header;
    header.base_offset = base_offset;
    header.base_length = static_cast<std::uint32_t>(base_length);
    header.target_length = static_cast<std::uint32_t>(length);
    std::string packed[kStreams];
    for (int i = 0; i < kStreams; ++i) {
      if (raw[i].size() > 0xffffffffu || !Deflate(raw[i], &packed[i]) ||
          packed[i].size() > 0xffffffffu) {
        *message = "zlib failed";
        return Result::kWrite;
      }
      header.raw[i] = static_cast<std::uint32_t>(raw[i].size());
      header.packed[i] = static_cast<std::uint32_t>(packed[i].size());
    }
    bytes.clear();
    PutWindowHeader(header, &bytes);
    for (const std::string& stream : packed) bytes += stream;
    if (int error = out.Append(bytes.data(), bytes.size())) {
      *message = KOVErrorText(error);
      return Result::kWrite;
    }
  }
  // Both files must end where their sizes say.
  std::uint64_t size = 0;
  std::string sha256;
  if (held.Finish(base_size, &size, &sha256) != 0 || size != base_size) {
    *message = "the base is not of its size";
    return Result::kRead;
  }
  char spare;
  int error = 0;
  if (target.Read(&spare, 1, &error) != 0) {
    *message = "the target is not of its size";
    return Result::kRead;
  }
  return Result::kOk;
}

}  // namespace kovdelta
