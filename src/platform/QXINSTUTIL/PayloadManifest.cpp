// The manifest of a payload, format 1: one record a line, fields separated by
// one blank, every line ended by LF.
//
//   KOVINS-PAYLOAD 1
//   target main <installation folder name> | target sdk
//   sp <level> <name> | hf <level> <name>
//   package <name> <product>        (one or more; each followed by)
//   item product|config <name>      (a service pack's only, before the files)
//   file <path> <size> <sha256> ro|rw
//
// Only this form is read: a second blank, a CR, a comment or an empty line is
// refused, so that one payload has one manifest text.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "KOVInsPayload.h"
#include "PayloadText.h"

namespace {

constexpr char kMagic[] = "KOVINS-PAYLOAD 1";
constexpr std::size_t kMaxLine = 4096;

// A positive decimal number without sign or leading zero, at most `most`.
bool ReadNumber(const std::string& text, std::uint64_t most, std::uint64_t* value) {
  if (text == "0") {
    *value = 0;
    return true;
  }
  if (text.empty() || text.size() > 20 || text[0] == '0') return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (v > (most - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

bool IsDigest(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(' ', start);
    fields.push_back(
        line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

class Reader {
 public:
  Reader(KOVInsPayload* payload, KOVInsPayloadError* error) : payload_(payload), error_(error) {}

  bool Read(const std::string& text) {
    *payload_ = KOVInsPayload();
    if (text.empty()) return Fail(0, "empty manifest");
    std::size_t start = 0;
    while (start < text.size()) {
      ++line_;
      const std::size_t end = text.find('\n', start);
      if (end == std::string::npos) return Fail(line_, "the last line has no line end (LF)");
      if (end - start > kMaxLine) return Fail(line_, "a line over 4096 bytes");
      if (!Line(text.substr(start, end - start))) return false;
      start = end + 1;
    }
    if (payload_->packages.empty()) return Fail(0, "no package");
    return true;
  }

 private:
  bool Fail(int line, const std::string& reason) {
    error_->line = line;
    error_->reason = reason;
    return false;
  }
  bool Fail(const std::string& reason) { return Fail(line_, reason); }

  bool Name(const std::string& name, const char* what) {
    if (const char* error = KOVInsPayloadNameError(name)) {
      return Fail(std::string("bad ") + what + " \"" + name + "\": " + error);
    }
    return true;
  }

  // Names of packages, items and the table of contents are unique among
  // them, as they are in the table.
  bool UniqueName(const std::string& name) {
    if (!names_.insert(name).second) return Fail("the name \"" + name + "\" comes twice");
    return true;
  }

  bool Line(const std::string& line) {
    if (line.find('\0') != std::string::npos) return Fail("a NUL byte");
    if (!line.empty() && line.back() == '\r') return Fail("a CR: lines end with LF alone");
    if (line_ == 1)
      return line == kMagic ||
             Fail("not a payload manifest of format 1 (\"" + std::string(kMagic) + "\")");
    if (line.empty()) return Fail("an empty line");
    const std::vector<std::string> f = Fields(line);
    for (const std::string& field : f) {
      if (field.empty()) return Fail("fields are separated by one blank");
    }
    if (line_ == 2) return Target(f);
    if (line_ == 3) return Kind(f);
    if (f[0] == "package") return Package(f);
    if (f[0] == "item") return Item(f);
    if (f[0] == "file") return File(f);
    return Fail("unknown record \"" + f[0] + "\"");
  }

  bool Target(const std::vector<std::string>& f) {
    if (f[0] != "target") return Fail("the second line is the target");
    if (f.size() == 2 && f[1] == "sdk") {
      payload_->target = KOVInsPayload::kSdk;
      return true;
    }
    if (f.size() != 3 || f[1] != "main") return Fail("the target is \"main <folder>\" or \"sdk\"");
    payload_->target = KOVInsPayload::kMain;
    payload_->install_folder = f[2];
    // The folder's name must itself be a path below the base folder.
    KOVInsPayload sdk;
    sdk.target = KOVInsPayload::kSdk;
    if (const char* error = KOVInsPayloadPathError(f[2], sdk)) {
      return Fail("bad installation folder name \"" + f[2] + "\": " + error);
    }
    if (f[2].find('/') != std::string::npos) return Fail("the installation folder is one name");
    return true;
  }

  bool Kind(const std::vector<std::string>& f) {
    const bool sp = f[0] == "sp";
    if ((!sp && f[0] != "hf") || f.size() != 3) {
      return Fail("the third line is \"sp <level> <name>\" or \"hf <level> <name>\"");
    }
    std::uint64_t level = 0;
    if (!ReadNumber(f[1], sp ? 999999 : 255, &level) || level == 0) {
      return Fail(std::string("bad level \"") + f[1] + "\": " + (sp ? "1 to 999999" : "1 to 255"));
    }
    payload_->kind = sp ? KOVInsPayload::kServicePack : KOVInsPayload::kHotFix;
    payload_->level = static_cast<int>(level);
    payload_->name = f[2];
    return Name(f[2], "name") && UniqueName(f[2]);
  }

  bool Package(const std::vector<std::string>& f) {
    if (f.size() != 3) return Fail("a package is \"package <name> <product>\"");
    if (!Name(f[1], "package name") || !Name(f[2], "product name") || !UniqueName(f[1])) {
      return false;
    }
    payload_->packages.push_back(KOVInsPayloadPackage());
    payload_->packages.back().name = f[1];
    payload_->packages.back().product = f[2];
    return true;
  }

  bool Item(const std::vector<std::string>& f) {
    if (payload_->packages.empty()) return Fail("an item before the first package");
    if (payload_->kind == KOVInsPayload::kHotFix) return Fail("a hot fix adds packages only");
    KOVInsPayloadPackage& package = payload_->packages.back();
    if (!package.files.empty()) return Fail("a package's items come before its files");
    if (f.size() != 3 || (f[1] != "product" && f[1] != "config")) {
      return Fail("an item is \"item product <name>\" or \"item config <name>\"");
    }
    if (!Name(f[2], "item name") || !UniqueName(f[2])) return false;
    KOVInsPayloadItem item;
    item.kind = f[1] == "product" ? KOVInsPayloadItem::kProduct : KOVInsPayloadItem::kConfig;
    item.name = f[2];
    package.items.push_back(item);
    return true;
  }

  bool File(const std::vector<std::string>& f) {
    if (payload_->packages.empty()) return Fail("a file before the first package");
    if (f.size() != 5) return Fail("a file is \"file <path> <size> <sha256> ro|rw\"");
    KOVInsPayloadFile file;
    file.path = f[1];
    if (const char* error = KOVInsPayloadPathError(file.path, *payload_)) {
      return Fail("bad path \"" + file.path + "\": " + error);
    }
    if (!ReadNumber(f[2], UINT64_MAX, &file.size)) return Fail("bad size \"" + f[2] + "\"");
    if (!IsDigest(f[3])) return Fail("bad SHA-256 \"" + f[3] + "\": 64 lowercase hex digits");
    file.sha256 = f[3];
    if (f[4] != "ro" && f[4] != "rw") return Fail("bad flag \"" + f[4] + "\": ro or rw");
    file.read_only = f[4] == "ro";
    KOVInsPayloadPackage& package = payload_->packages.back();
    if (!package.files.empty() && !(package.files.back().path < file.path)) {
      return Fail("a package's files come in ascending order of their paths, each once");
    }
    // One file per path where case does not count, and no file where
    // another one needs a folder.
    const std::string folded = payloadtext::FoldedPath(file.path);
    if (!paths_.insert(folded).second) return Fail("the path \"" + file.path + "\" comes twice");
    for (std::size_t slash = folded.find('/'); slash != std::string::npos;
         slash = folded.find('/', slash + 1)) {
      const std::string folder = folded.substr(0, slash);
      if (paths_.count(folder) != 0)
        return Fail("the file \"" + folder + "\" stands where a folder must");
      folders_.insert(folder);
    }
    if (folders_.count(folded) != 0)
      return Fail("the path \"" + file.path + "\" is a folder of another file");
    package.files.push_back(std::move(file));
    return true;
  }

  KOVInsPayload* payload_;
  KOVInsPayloadError* error_;
  int line_ = 0;
  std::unordered_set<std::string> names_;
  std::unordered_set<std::string> paths_;    // folded
  std::unordered_set<std::string> folders_;  // folded, every folder above a file
};

}  // namespace

bool KOVInsReadPayload(const std::string& text, KOVInsPayload* payload, KOVInsPayloadError* error) {
  return Reader(payload, error).Read(text);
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
