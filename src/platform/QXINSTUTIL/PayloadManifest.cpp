// The manifest of a payload as one text: read a line at a time
// (ManifestLines), and written in its canonical form.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "KOVInsPayload.h"
#include "ManifestLines.h"

namespace {

// A mode as the manifest writes it: three octal digits.
std::string ModeText(unsigned mode) {
  // Each group of three bits becomes one digit: 0644 gives 6, 4, 4 and so "644". Bits above the
  // lowest nine are not written.
  const char digits[] = {static_cast<char>('0' + (mode >> 6 & 7)),
                         static_cast<char>('0' + (mode >> 3 & 7)),
                         static_cast<char>('0' + (mode & 7)), '\0'};
  return digits;
}

// The file's mode, its owner's write bit as its read-only flag says (a
// caller that set the flag alone gets what it asked for).
unsigned ModeOf(const KOVInsPayloadFile& file) {
  const unsigned mode = file.mode & 0777u;
  // The flag wins over the mode: 0644 with read_only set becomes 0444, and 0444 without it becomes
  // 0644. Group and other bits stay as they are.
  return file.read_only ? mode & ~0200u : mode | 0200u;
}

}  // namespace

bool KOVInsReadPayload(const std::string& text, KOVInsPayload* payload, KOVInsPayloadError* error) {
  KOVInsPayloadBase base;
  return KOVInsReadPayload(text, payload, &base, error);
}

bool KOVInsReadPayload(const std::string& text, KOVInsPayload* payload, KOVInsPayloadBase* base,
                       KOVInsPayloadError* error) {
  // Null means the caller takes no deltas, so TakeDeltas is not called on the line reader.
  return KOVInsReadPayload(text, payload, base, nullptr, error);
}

bool KOVInsReadPayload(const std::string& text, KOVInsPayload* payload, KOVInsPayloadBase* base,
                       std::vector<KOVInsPayloadDelta>* deltas, KOVInsPayloadError* error) {
  *base = KOVInsPayloadBase();
  payloadtext::ManifestLines lines(payload, error, true, true);
  // Emptied first, so entries from an earlier read do not mix with this one's.
  if (deltas) {
    deltas->clear();
    lines.TakeDeltas(deltas);
  }
  std::size_t start = 0;
  // An empty text skips the loop and is judged by End alone.
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // The line about to be read, so that a failure found before Line is called still names the
    // right one.
    const int next = lines.line() + 1;
    if (end == std::string::npos) return lines.Fail(next, "the last line has no line end (LF)");
    // The length leaves out the LF and is tested before the line is copied by substr.
    if (end - start > payloadtext::kMaxManifestLine)
      return lines.Fail(next, "a line over 4096 bytes");
    if (!lines.Line(text.substr(start, end - start))) return false;
    start = end + 1;
  }
  // What can only be judged once all lines are seen is left to End, and `*base` is filled only
  // after it agrees.
  if (!lines.End()) return false;
  *base = lines.base();
  return true;
}

std::string KOVInsWritePayload(const KOVInsPayload& payload) {
  return KOVInsWritePayload(payload, KOVInsPayloadBase());
}

std::string KOVInsWritePayload(const KOVInsPayload& payload, const KOVInsPayloadBase& base) {
  return KOVInsWritePayload(payload, base, {});
}

std::string KOVInsWritePayload(const KOVInsPayload& payload, const KOVInsPayloadBase& base,
                               const std::vector<KOVInsPayloadDelta>& deltas) {
  std::unordered_map<std::string, const KOVInsPayloadDelta*> delta_of;
  // Holds pointers into `deltas`, which stays unchanged during the call. If two deltas name the
  // same path, the later one is used.
  for (const KOVInsPayloadDelta& delta : deltas) delta_of[delta.path] = &delta;
  // A single delta is enough to switch the format; without any, the text keeps the plain payload
  // format.
  const int format = deltas.empty() ? kKOVInsPayloadFormat : kKOVInsPayloadDeltaFormat;
  std::string out = "KOVINS-PAYLOAD " + std::to_string(format) + "\n";
  out += payload.target == KOVInsPayload::kSdk ? "target sdk\n"
                                               : "target main " + payload.install_folder + "\n";
  out += payload.kind == KOVInsPayload::kHotFix ? "hf " : "sp ";
  out += std::to_string(payload.level) + " " + payload.name + "\n";
  // A base is written for a hot fix alone, and a negative level means there is none.
  if (payload.kind == KOVInsPayload::kHotFix && base.level >= 0) {
    out += "base " + std::to_string(base.level) + " " + base.name + "\n";
  }
  for (const KOVInsPayloadPackage& package : payload.packages) {
    out += "package " + package.name + " " + package.product + "\n";
    for (const KOVInsPayloadItem& item : package.items) {
      out += item.kind == KOVInsPayloadItem::kProduct ? "item product " : "item config ";
      out += item.name + "\n";
    }
    for (const KOVInsPayloadFile& file : package.files) {
      out += "file " + file.path + " " + std::to_string(file.size) + " " + file.sha256 + " " +
             ModeText(ModeOf(file));
      // Matched by exact path. The delta's fields go on the same line as its file, before the LF;
      // a delta whose path no package lists is not written.
      const auto delta = delta_of.find(file.path);
      if (delta != delta_of.end()) {
        const KOVInsPayloadDelta& d = *delta->second;
        out += std::string(d.whole ? " delta+file " : " delta ") + std::to_string(d.base_size) +
               " " + d.base_sha256 + " " + std::to_string(d.delta_size) + " " + d.delta_sha256;
      }
      out += "\n";
    }
  }
  return out;
}
