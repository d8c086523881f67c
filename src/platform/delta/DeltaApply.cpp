// Applying a delta: each window's header is checked against the delta's
// header and the limits before anything it names is read; its three
// streams are read whole (their packed sizes bounded by their raw sizes,
// and those by the window's target length), inflated a piece at a time,
// and every operation is checked against the window before it writes.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "BaseWindow.h"
#include "DeltaFormat.h"
#include "DeltaStreams.h"
#include "KOVDelta.h"

namespace kovdelta {
namespace {

constexpr std::size_t kPiece = 256 * 1024;

// The delta read front to back, every byte hashed and counted.
class DeltaReader {
 public:
  explicit DeltaReader(KOVReadFile& file) : file_(file) {}
  // Exactly `n` bytes: 0, EIO where the delta ends first, or an errno value.
  int Read(std::size_t n, unsigned char* bytes) {
    std::size_t have = 0;
    // A read may give fewer bytes than asked for, so it is repeated until all are there. Asking
    // for 0 bytes succeeds without touching the file.
    while (have < n) {
      int error = 0;
      long long got = file_.Read(reinterpret_cast<char*>(bytes + have), n - have, &error);
      if (got < 0) return error;
      if (got == 0) return EIO;
      hash_.Update(bytes + have, static_cast<std::size_t>(got));
      have += static_cast<std::size_t>(got);
      size_ += static_cast<std::uint64_t>(got);
    }
    return 0;
  }
  // Whether the delta ends here; its size and hash then.
  int End(bool* ended, std::uint64_t* size, std::string* sha256) {
    // The end shows only when a further byte is asked for and none comes, so this moves the reader
    // on and belongs after the last window.
    char spare;
    int error = 0;
    long long got = file_.Read(&spare, 1, &error);
    if (got < 0) return error;
    *ended = got == 0;
    if (got > 0) {
      hash_.Update(&spare, 1);
      ++size_;
    }
    unsigned char digest[KOV_SHA256_SIZE];
    if (int failed = hash_.Final(digest)) return failed;
    *size = size_;
    *sha256 = KOVSha256Hex(digest);
    return 0;
  }
  std::uint64_t size() const { return size_; }

 private:
  KOVReadFile& file_;
  KOVSha256 hash_;
  std::uint64_t size_ = 0;
};

// The target written through a buffer, hashed and counted.
class TargetWriter {
 public:
  explicit TargetWriter(KOVWriteFile& out) : out_(out) { buffer_.reserve(kPiece); }
  // The hash and size cover bytes as they are handed in, before they reach the file; Finish has to
  // flush the remainder.
  int Put(const unsigned char* bytes, std::size_t n) {
    hash_.Update(bytes, n);
    size_ += n;
    while (n > 0) {
      // The buffer never grows past kPiece: with 10 bytes of room and 25 to put, 10 go in, the
      // full buffer is flushed, and the other 15 start the next one.
      std::size_t room = std::min(n, kPiece - buffer_.size());
      buffer_.insert(buffer_.end(), bytes, bytes + room);
      bytes += room;
      n -= room;
      if (buffer_.size() == kPiece) {
        if (int error = Flush()) return error;
      }
    }
    return 0;
  }
  int Flush() {
    int error = buffer_.empty() ? 0 : out_.Append(buffer_.data(), buffer_.size());
    // Cleared after a failed Append too, so that Finish does not write the same piece again.
    buffer_.clear();
    return error;
  }
  int Finish(std::uint64_t* size, std::string* sha256) {
    if (int error = Flush()) return error;
    unsigned char digest[KOV_SHA256_SIZE];
    if (int error = hash_.Final(digest)) return error;
    *size = size_;
    *sha256 = KOVSha256Hex(digest);
    return 0;
  }

 private:
  KOVWriteFile& out_;
  KOVSha256 hash_;
  std::vector<char> buffer_;
  std::uint64_t size_ = 0;
};

// One varint of the control stream; false when the stream ends first or
// the varint passes 35 bits (no length or seek of a window needs more).
bool ReadVarint(Inflater& control, std::uint64_t* value) {
  *value = 0;
  // Seven bits a byte, lowest first: AC 02 gives 0x2c + (2 << 7) = 300. A fifth byte with its high
  // bit still set ends the loop and is refused.
  for (int shift = 0; shift < 35; shift += 7) {
    const unsigned char* byte = nullptr;
    if (control.Next(1, &byte) != 1) return false;
    *value |= static_cast<std::uint64_t>(*byte & 0x7f) << shift;
    if (!(*byte & 0x80)) return true;
  }
  return false;
}

// Serves for one delta: the hashes, the read positions and the held range run on from window to
// window and are not reset.
class Applier {
 public:
  Applier(KOVReadFile& base, KOVReadFile& delta, KOVWriteFile& out, const Limits& limits)
      : base_(base), delta_(delta), out_(out), limits_(limits) {}
  Result Run(Seen* seen, std::string* message);

 private:
  // Keeps the text and hands the result back, so that a check can fail in one statement; Run gives
  // the text out at its end.
  Result Fail(Result result, const std::string& what) {
    message_ = what;
    return result;
  }
  Result Window(std::uint32_t index, const Header& header, std::uint64_t* target_done);

  BaseWindow base_;
  DeltaReader delta_;
  TargetWriter out_;
  Limits limits_;
  std::string message_;
  std::uint64_t held_offset_ = 0;  // the base range held, which may only move forward
  std::uint64_t held_end_ = 0;
};

// Makes one window's part of the target. The order matters: the header's numbers are checked
// before they size a buffer or move the base on, and the base range is held before the operations
// read from it.
Result Applier::Window(std::uint32_t index, const Header& header, std::uint64_t* target_done) {
  std::string where = "window " + std::to_string(index + 1) + ": ";
  unsigned char bytes[kWindowHeaderSize];
  if (int error = delta_.Read(sizeof bytes, bytes)) {
    return Fail(error == EIO ? Result::kMalformed : Result::kRead,
                where + (error == EIO ? "the delta ends in its header" : KOVErrorText(error)));
  }
  WindowHeader w;
  GetWindowHeader(bytes, &w);
  // This sum may wrap for a bad header, but the next check returns before it is used.
  std::uint64_t base_end = w.base_offset + w.base_length;
  // The offset is compared first so that the subtraction cannot wrap. With a base of 100 bytes,
  // offset 90 and length 20 fail, as 20 is more than the 10 left.
  if (w.base_offset > header.base_size || w.base_length > header.base_size - w.base_offset) {
    return Fail(Result::kMalformed, where + "its base range passes the base's end");
  }
  if (w.base_length > limits_.base_window) {
    return Fail(Result::kMalformed, where + "its base range is larger than " +
                                        std::to_string(limits_.base_window) + " bytes");
  }
  // BaseWindow has let go of the bytes before its range, so neither end may move back. An equal
  // range is allowed, and so windows can share one.
  if (w.base_offset < held_offset_ || base_end < held_end_) {
    return Fail(Result::kMalformed, where + "its base range lies before the last one's");
  }
  // Run starts target_done at 0 and no window adds more than what is left, so the subtraction does
  // not wrap.
  if (w.target_length == 0 || w.target_length > limits_.target_window ||
      w.target_length > header.target_size - *target_done) {
    return Fail(Result::kMalformed, where + "bad target length " + std::to_string(w.target_length));
  }
  // Every target byte is a diff byte or an extra byte; every operation
  // makes at least one.
  if (static_cast<std::uint64_t>(w.raw[kDiff]) + w.raw[kExtra] != w.target_length ||
      w.raw[kControl] > kMaxOperationBytes * w.target_length) {
    return Fail(Result::kMalformed, where + "its streams do not add up to its target length");
  }
  std::uint64_t packed_total = 0;
  for (int i = 0; i < kStreams; ++i) {
    // A stream is empty in both forms or in neither: raw 0 with packed 5, or the reverse, is
    // refused.
    if (w.packed[i] > PackedBound(w.raw[i]) || (w.raw[i] == 0) != (w.packed[i] == 0)) {
      return Fail(Result::kMalformed, where + "a stream's packed size is out of bounds");
    }
    packed_total += w.packed[i];
  }
  // The three streams lie back to back, so one buffer and one read take them all; the inflaters
  // below point into it.
  std::vector<unsigned char> packed(static_cast<std::size_t>(packed_total));
  if (int error = delta_.Read(packed.size(), packed.data())) {
    return Fail(error == EIO ? Result::kMalformed : Result::kRead,
                where + (error == EIO ? "the delta ends in its streams" : KOVErrorText(error)));
  }
  if (int error = base_.Hold(w.base_offset, w.base_length)) {
    return Fail(
        Result::kBaseChanged,
        where + "the base: " + (error == EIO ? "shorter than its size" : KOVErrorText(error)));
  }
  held_offset_ = w.base_offset;
  held_end_ = base_end;

  // `at` steps over each packed stream in the order control, diff, extra, which has to match the
  // order in the delta.
  const unsigned char* at = packed.data();
  Inflater control(at, w.packed[kControl], w.raw[kControl]);
  at += w.packed[kControl];
  Inflater diff(at, w.packed[kDiff], w.raw[kDiff]);
  at += w.packed[kDiff];
  Inflater extra(at, w.packed[kExtra], w.raw[kExtra]);
  // Taken after Hold, which may move the buffer; the pointer serves for this window alone.
  const unsigned char* base = base_.data();
  std::uint64_t position = 0;
  std::uint64_t made = 0;
  std::vector<unsigned char> piece(kPiece);
  // An operation that makes nothing is refused below, so `made` grows on each turn and the loop
  // ends.
  while (made < w.target_length) {
    std::uint64_t seek_code = 0, diff_length = 0, extra_length = 0;
    if (!ReadVarint(control, &seek_code) || !ReadVarint(control, &diff_length) ||
        !ReadVarint(control, &extra_length)) {
      return Fail(Result::kMalformed, where + "its control stream is broken or ends early");
    }
    std::int64_t seek = Unzigzag(seek_code);
    // The seek is relative to where the last diff ended. At position 10, code 3 stands for -2 and
    // moves to 8. Codes stay below 2^35, so the signed sum cannot overflow. Landing right at the
    // range's end is allowed, for an operation of extra bytes alone.
    std::int64_t moved = static_cast<std::int64_t>(position) + seek;
    if (moved < 0 || moved > static_cast<std::int64_t>(w.base_length)) {
      return Fail(Result::kMalformed, where + "a seek leaves the base range");
    }
    position = static_cast<std::uint64_t>(moved);
    // Tested in this order so that no subtraction wraps. With 10 bytes still to make, a diff of 6
    // leaves room for 4, so an extra of 5 fails. The last test keeps the diff inside the base
    // range, which the loop below reads without further checks.
    if (diff_length + extra_length == 0 || diff_length > w.target_length - made ||
        extra_length > w.target_length - made - diff_length ||
        diff_length > w.base_length - position) {
      return Fail(Result::kMalformed, where + "an operation's lengths are out of bounds");
    }
    // Requests are capped at kPiece, the size of `piece`, which the sums fill.
    for (std::uint64_t left = diff_length; left > 0;) {
      const unsigned char* bytes_in = nullptr;
      std::size_t n =
          diff.Next(static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece)), &bytes_in);
      if (n == 0)
        return Fail(Result::kMalformed, where + "its diff stream is broken or ends early");
      for (std::size_t k = 0; k < n; ++k) {
        // The sum wraps at 256, undoing the maker's byte subtraction: base 250 and target 4 are
        // stored as 10, and 250 + 10 = 260 comes back as 4.
        piece[k] = static_cast<unsigned char>(base[position + k] + bytes_in[k]);
      }
      if (int error = out_.Put(piece.data(), n)) {
        return Fail(Result::kWrite, KOVErrorText(error));
      }
      // Diff bytes alone move the base position; the extra bytes that follow leave it where it is.
      position += n;
      left -= n;
    }
    for (std::uint64_t left = extra_length; left > 0;) {
      const unsigned char* bytes_in = nullptr;
      std::size_t n =
          extra.Next(static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece)), &bytes_in);
      if (n == 0) {
        return Fail(Result::kMalformed, where + "its extra stream is broken or ends early");
      }
      if (int error = out_.Put(bytes_in, n)) return Fail(Result::kWrite, KOVErrorText(error));
      left -= n;
    }
    made += diff_length + extra_length;
  }
  // The target can be full while a stream still has bytes left, such as a further control
  // operation, so the ends are checked apart.
  if (!control.Finished() || !diff.Finished() || !extra.Finished()) {
    return Fail(Result::kMalformed, where + "a stream holds more than its window uses");
  }
  *target_done += w.target_length;
  return Result::kOk;
}

// Goes through the delta from header to end, then closes all three files' counts. The first
// failure stands: later steps still run to fill `seen`, but the tests for kOk keep them from
// replacing the result or its message.
Result Applier::Run(Seen* seen, std::string* message) {
  Result result = Result::kOk;
  unsigned char bytes[kHeaderSize];
  Header header;
  if (int error = delta_.Read(sizeof bytes, bytes)) {
    result = error == EIO ? Fail(Result::kMalformed, "the delta ends in its header")
                          : Fail(Result::kRead, KOVErrorText(error));
  } else if (!GetHeader(bytes, &header)) {
    result = Fail(Result::kMalformed, "no delta of format 1");
  } else if ((header.windows == 0) != (header.target_size == 0) ||
             header.windows > header.target_size) {
    // A window makes at least one byte, so an empty target has no windows and any other has
    // between 1 and target_size.
    result = Fail(Result::kMalformed, "its window count does not fit its target size");
  }
  std::uint64_t target_done = 0;
  for (std::uint32_t i = 0; result == Result::kOk && i < header.windows; ++i) {
    result = Window(i, header, &target_done);
  }
  // Window refuses to pass target_size, so a difference here is a shortfall: two windows of 40
  // bytes under a header that says 100.
  if (result == Result::kOk && target_done != header.target_size) {
    result = Fail(Result::kMalformed, "its windows make " + std::to_string(target_done) +
                                          " bytes, its header says " +
                                          std::to_string(header.target_size));
  }
  // What was read and written, whatever came of it. The base is read to its
  // end (no further than one byte past the size the delta states).
  bool ended = false;
  int error = delta_.End(&ended, &seen->delta_size, &seen->delta_sha256);
  if (result == Result::kOk && (error != 0 || !ended)) {
    result = error != 0 ? Fail(Result::kRead, KOVErrorText(error))
                        : Fail(Result::kMalformed, "bytes follow its last window");
  }
  // If the header could not be read, base_size is still 0 and at most one byte of the base is read
  // here.
  error = base_.Finish(header.base_size, &seen->base_size, &seen->base_sha256);
  if (result == Result::kOk && (error != 0 || seen->base_size != header.base_size)) {
    result = Fail(Result::kBaseChanged, "the base is not of the size the delta was made from");
  }
  // Flushes the last, partly filled buffer, so a write error may first show here.
  error = out_.Finish(&seen->target_size, &seen->target_sha256);
  if (result == Result::kOk && error != 0) result = Fail(Result::kWrite, KOVErrorText(error));
  *message = message_;
  return result;
}

}  // namespace

// The target is written as it is made, so after a failure `out` may already hold part of it.
Result Apply(KOVReadFile& base, KOVReadFile& delta, KOVWriteFile& out, const Limits& limits,
             Seen* seen, std::string* message) {
  *seen = Seen();
  message->clear();
  return Applier(base, delta, out, limits).Run(seen, message);
}

}  // namespace kovdelta
