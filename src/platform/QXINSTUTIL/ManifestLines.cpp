// The manifest's lines, format 2 (docs/payload.md): one record a line,
// fields separated by one blank.
//
//   KOVINS-PAYLOAD 2
//   target main <installation folder name> | target sdk
//   sp <level> <name> | hf <level> <name>
//   base <level> <name>             (a hot fix's only: what it was made against)
//   package <name> <product>        (one or more; each followed by)
//   item product|config <name>      (a service pack's only, before the files)
//   file <path> <size> <sha256> <mode>   (mode: three octal digits, 000 to 777)
//
// Format 3 is format 2 whose file lines may go on, for a file made from a
// delta, with how it is carried (the delta alone, or the whole file too),
// the base's size and SHA-256 and the delta's:
//
//   file <path> <size> <sha256> <mode> delta|delta+file <base size> <base sha256>
//        <delta size> <delta sha256>
//
// Format 1 is read too: no base line, and each file's "ro|rw" for its mode.
#include "ManifestLines.h"

#include <cstdint>
#include <string>
#include <vector>

#include "LineFields.h"
#include "PayloadText.h"

namespace payloadtext {

namespace {

constexpr char kMagic[] = "KOVINS-PAYLOAD";

// A file's mode: three octal digits. Four, the first not 0, are refused by
// name: a delivered file never runs as its owner or group.
const char* ModeError(const std::string& text, std::uint16_t* mode) {
  const bool special = text.size() == 4 && text[0] >= '1' && text[0] <= '7';
  const std::size_t from = special ? 1 : 0;
  if (text.size() - from != 3) return "three octal digits, 000 to 777";
  unsigned value = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '7') return "three octal digits, 000 to 777";
    value = value * 8 + static_cast<unsigned>(text[i] - '0');
  }
  if (special) return "set-user-ID, set-group-ID and sticky bits are not delivered";
  *mode = static_cast<std::uint16_t>(value);
  return nullptr;
}

}  // namespace

ManifestLines::ManifestLines(KOVInsPayload* payload, KOVInsPayloadError* error, bool keepFiles,
                             bool checkPaths)
    : payload_(payload), error_(error), keepFiles_(keepFiles), checkPaths_(checkPaths) {
  *payload_ = KOVInsPayload();
}

bool ManifestLines::End() {
  isFile_ = false;
  // Line number 0 marks a refusal of the manifest as a whole.
  if (line_ == 0) return Fail(0, "empty manifest");
  if (payload_->packages.empty()) return Fail(0, "no package");
  return true;
}

bool ManifestLines::Fail(int line, const std::string& reason) {
  error_->line = line;
  error_->reason = reason;
  return false;
}

bool ManifestLines::Name(const std::string& name, const char* what) {
  if (const char* error = KOVInsPayloadNameError(name)) {
    return Fail(std::string("bad ") + what + " \"" + name + "\": " + error);
  }
  return true;
}

// Names of packages, items and the table of contents are unique among
// them, as they are in the table, and where case does not count: on Windows
// two control lists whose names differ in case are one file.
bool ManifestLines::UniqueName(const std::string& name) {
  const auto added = names_.emplace(FoldedPath(name), name);
  if (added.second) return true;
  if (added.first->second == name) return Fail("the name \"" + name + "\" comes twice");
  return Fail("the name \"" + name + "\" comes twice: \"" + added.first->second +
              "\" differs in case alone");
}

bool ManifestLines::Line(const std::string& line) {
  ++line_;
  isFile_ = false;
  hasDelta_ = false;
  if (line.find('\0') != std::string::npos) return Fail("a NUL byte");
  if (!line.empty() && line.back() == '\r') return Fail("a CR: lines end with LF alone");
  if (line_ == 1) {
    format_ = kovlines::MagicFormat(line, kMagic, kKOVInsPayloadDeltaFormat);
    return format_ != 0 ||
           Fail("not a payload manifest of format 1, 2 or 3 (\"" + std::string(kMagic) + " " +
                std::to_string(kKOVInsPayloadFormat) + "\")");
  }
  if (line.empty()) return Fail("an empty line");
  const std::vector<std::string> f = kovlines::Fields(line);
  for (const std::string& field : f) {
    if (field.empty()) return Fail("fields are separated by one blank");
  }
  if (line_ == 2) return Target(f);
  if (line_ == 3) return Kind(f);
  if (line_ == 4 && format_ >= 2 && payload_->kind == KOVInsPayload::kHotFix) return Base(f);
  if (f[0] == "package") return Package(f);
  if (f[0] == "item") return Item(f);
  if (f[0] == "file") return File(f);
  return Fail("unknown record \"" + f[0] + "\"");
}

bool ManifestLines::Target(const std::vector<std::string>& f) {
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
  // An sdk target is used for the check because the name is to be judged as a plain path, without
  // an installation folder in front of it.
  sdk.target = KOVInsPayload::kSdk;
  if (const char* error = KOVInsPayloadPathError(f[2], sdk)) {
    return Fail("bad installation folder name \"" + f[2] + "\": " + error);
  }
  if (f[2].find('/') != std::string::npos) return Fail("the installation folder is one name");
  return true;
}

bool ManifestLines::Kind(const std::vector<std::string>& f) {
  const bool sp = f[0] == "sp";
  if ((!sp && f[0] != "hf") || f.size() != 3) {
    return Fail("the third line is \"sp <level> <name>\" or \"hf <level> <name>\"");
  }
  std::uint64_t level = 0;
  if (!kovlines::ReadDecimal(f[1], sp ? 999999 : 255, &level) || level == 0) {
    return Fail(std::string("bad level \"") + f[1] + "\": " + (sp ? "1 to 999999" : "1 to 255"));
  }
  payload_->kind = sp ? KOVInsPayload::kServicePack : KOVInsPayload::kHotFix;
  payload_->level = static_cast<int>(level);
  payload_->name = f[2];
  return Name(f[2], "name") && UniqueName(f[2]);
}

// What a hot fix was made against: the level and the name of its table of
// contents (the GA level at 0), which an install compares with its own.
bool ManifestLines::Base(const std::vector<std::string>& f) {
  if (f[0] != "base" || f.size() != 3) {
    return Fail("a hot fix's fourth line is \"base <level> <name>\": what it was made against");
  }
  std::uint64_t level = 0;
  if (!kovlines::ReadDecimal(f[1], 999999, &level))
    return Fail("bad base level \"" + f[1] + "\": 0 to 999999");
  if (!Name(f[2], "base name")) return false;
  base_.level = static_cast<int>(level);
  base_.name = f[2];
  return true;
}

bool ManifestLines::Package(const std::vector<std::string>& f) {
  if (format_ >= 2 && payload_->kind == KOVInsPayload::kHotFix && base_.level < 0) {
    return Fail("a hot fix names what it was made against before its packages (\"base\")");
  }
  if (f.size() != 3) return Fail("a package is \"package <name> <product>\"");
  if (!Name(f[1], "package name") || !Name(f[2], "product name") || !UniqueName(f[1])) {
    return false;
  }
  payload_->packages.push_back(KOVInsPayloadPackage());
  payload_->packages.back().name = f[1];
  payload_->packages.back().product = f[2];
  packageFiles_ = 0;
  return true;
}

bool ManifestLines::Item(const std::vector<std::string>& f) {
  if (payload_->packages.empty()) return Fail("an item before the first package");
  if (payload_->kind == KOVInsPayload::kHotFix) return Fail("a hot fix adds packages only");
  KOVInsPayloadPackage& package = payload_->packages.back();
  // The counter is asked and not the package's list of files, which stays empty when the caller
  // does not keep files.
  if (packageFiles_ != 0) return Fail("a package's items come before its files");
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

bool ManifestLines::File(const std::vector<std::string>& f) {
  if (payload_->packages.empty()) return Fail("a file before the first package");
  if (f.size() != 5 && (format_ < 3 || f.size() != 10)) {
    return Fail(format_ >= 3   ? "a file is \"file <path> <size> <sha256> <mode>\", and for one "
                                 "made from a delta \"delta|delta+file <base size> <base sha256> "
                                 "<delta size> <delta sha256>\" after it"
                : format_ >= 2 ? "a file is \"file <path> <size> <sha256> <mode>\""
                               : "a file is \"file <path> <size> <sha256> ro|rw\"");
  }
  KOVInsPayloadFile& file = file_;
  file.path = f[1];
  if (const char* error = KOVInsPayloadPathError(file.path, *payload_)) {
    return Fail("bad path \"" + file.path + "\": " + error);
  }
  if (!kovlines::ReadDecimal(f[2], UINT64_MAX, &file.size))
    return Fail("bad size \"" + f[2] + "\"");
  if (!kovlines::IsDigest(f[3]))
    return Fail("bad SHA-256 \"" + f[3] + "\": 64 lowercase hex digits");
  file.sha256 = f[3];
  if (format_ >= 2) {
    if (const char* error = ModeError(f[4], &file.mode)) {
      return Fail("bad mode \"" + f[4] + "\": " + error);
    }
  } else {
    if (f[4] != "ro" && f[4] != "rw") return Fail("bad flag \"" + f[4] + "\": ro or rw");
    file.mode = f[4] == "ro" ? 0444 : 0644;
  }
  file.read_only = (file.mode & 0200) == 0;
  if (packageFiles_ != 0 && !(lastPath_ < file.path)) {
    return Fail("a package's files come in ascending order of their paths, each once");
  }
  if (checkPaths_ && !CheckPath(file.path)) return false;
  if (f.size() == 10 && !Delta(f)) return false;
  lastPath_ = file.path;
  ++packageFiles_;
  isFile_ = true;
  if (keepFiles_) payload_->packages.back().files.push_back(file);
  if (hasDelta_ && deltas_) deltas_->push_back(delta_);
  return true;
}

// The delta of the file line `f` (format 3): how it is carried, its base
// and itself. A delta has its header at least, and a caller that reads
// whole files only cannot install a file carried as a delta alone.
bool ManifestLines::Delta(const std::vector<std::string>& f) {
  KOVInsPayloadDelta& delta = delta_;
  if (f[5] != "delta" && f[5] != "delta+file") {
    return Fail("bad carriage \"" + f[5] + "\": delta or delta+file");
  }
  delta.path = file_.path;
  delta.whole = f[5] == "delta+file";
  if (!kovlines::ReadDecimal(f[6], UINT64_MAX, &delta.base_size)) {
    return Fail("bad base size \"" + f[6] + "\"");
  }
  if (!kovlines::IsDigest(f[7]))
    return Fail("bad base SHA-256 \"" + f[7] + "\": 64 lowercase hex digits");
  delta.base_sha256 = f[7];
  if (!kovlines::ReadDecimal(f[8], UINT64_MAX, &delta.delta_size) || delta.delta_size == 0) {
    return Fail("bad delta size \"" + f[8] + "\"");
  }
  if (!kovlines::IsDigest(f[9]))
    return Fail("bad delta SHA-256 \"" + f[9] + "\": 64 lowercase hex digits");
  delta.delta_sha256 = f[9];
  if (!delta.whole && !takeDeltas_) {
    return Fail("the file \"" + file_.path +
                "\" is delivered as a delta alone, which this reader's caller cannot install");
  }
  hasDelta_ = true;
  return true;
}

// One file per path where case does not count, and no file where another
// one needs a folder.
bool ManifestLines::CheckPath(const std::string& path) {
  const std::string folded = FoldedPath(path);
  std::size_t at = 0;
  switch (set_.Add(folded, &at)) {
    case PathSet::kAdded:
      return true;
    case PathSet::kTwice:
      return Fail("the path \"" + path + "\" comes twice");
    case PathSet::kFileAsFolder:
      return Fail("the file \"" + folded.substr(0, at) + "\" stands where a folder must");
    case PathSet::kIsFolder:
      return Fail("the path \"" + path + "\" is a folder of another file");
    case PathSet::kFull:
      break;
  }
  return Fail("more paths than one payload may hold");
}

}  // namespace payloadtext
