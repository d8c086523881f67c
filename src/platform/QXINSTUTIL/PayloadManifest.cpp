// The manifest of a payload as one text: read a line at a time
// (ManifestLines), and written in its canonical form.
#include <cstddef>
#include <string>

#include "KOVInsPayload.h"
#include "ManifestLines.h"

namespace {

constexpr char kMagic[] = "KOVINS-PAYLOAD 1";

}  // namespace

bool KOVInsReadPayload(const std::string& text, KOVInsPayload* payload, KOVInsPayloadError* error) {
  payloadtext::ManifestLines lines(payload, error, true, true);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const int next = lines.line() + 1;
    if (end == std::string::npos) return lines.Fail(next, "the last line has no line end (LF)");
    if (end - start > payloadtext::kMaxManifestLine)
      return lines.Fail(next, "a line over 4096 bytes");
    if (!lines.Line(text.substr(start, end - start))) return false;
    start = end + 1;
  }
  return lines.End();
}

std::string KOVInsWritePayload(const KOVInsPayload& payload) {
  std::string out = std::string(kMagic) + "\n";
  out += payload.target == KOVInsPayload::kSdk ? "target sdk\n"
                                               : "target main " + payload.install_folder + "\n";
  out += payload.kind == KOVInsPayload::kHotFix ? "hf " : "sp ";
  out += std::to_string(payload.level) + " " + payload.name + "\n";
  for (const KOVInsPayloadPackage& package : payload.packages) {
    out += "package " + package.name + " " + package.product + "\n";
    for (const KOVInsPayloadItem& item : package.items) {
      out += item.kind == KOVInsPayloadItem::kProduct ? "item product " : "item config ";
      out += item.name + "\n";
    }
    for (const KOVInsPayloadFile& file : package.files) {
      out += "file " + file.path + " " + std::to_string(file.size) + " " + file.sha256 +
             (file.read_only ? " ro\n" : " rw\n");
    }
  }
  return out;
}
