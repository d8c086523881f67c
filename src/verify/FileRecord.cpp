/*
 * Turns the text of a file record into a FileRecord and back, and derives the records of a
 * payload. Reader goes through the text once, a line at a time: the head lines are told apart by
 * their number, and the target they name sets the rules for the paths that follow. The first fault
 * ends the reading. Head and file lines are built by functions of their own, which
 * WriteFileRecordText joins.
 */
#include "FileRecord.h"

#include <algorithm>
#include <cstdint>

#include "LineFields.h"

namespace kovverify {

namespace {

constexpr char kMagic[] = "KOVINS-FILES";
constexpr int kFormat = 2;
constexpr std::size_t kMaxLine = 4096;

// Three octal digits, 000 to 777.
bool ReadMode(const std::string& text, std::uint16_t* mode) {
  if (text.size() != 3) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '7') return false;
    // Each digit moves the value up by three bits: "644" gives 6, then 52, then 420, which is
    // 0644.
    value = value * 8 + static_cast<unsigned>(c - '0');
  }
  *mode = static_cast<std::uint16_t>(value);
  return true;
}

// The inverse of ReadMode; bits above 0777 are dropped.
std::string ModeText(unsigned mode) {
  const char digits[] = {static_cast<char>('0' + (mode >> 6 & 7)),
                         static_cast<char>('0' + (mode >> 3 & 7)),
                         static_cast<char>('0' + (mode & 7)), '\0'};
  return digits;
}

// Reads one text only, as Read does not set line_ and format_ back to 0. The record and the fault
// stay the caller's and must outlive the reader.
class Reader {
 public:
  Reader(FileRecord* record, RecordFault* fault) : record_(record), fault_(fault) {}

  bool Read(const std::string& text) {
    *record_ = FileRecord();
    if (text.empty()) return Fail(0, "empty record");
    std::size_t start = 0;
    while (start < text.size()) {
      ++line_;
      const std::size_t end = text.find('\n', start);
      if (end == std::string::npos) return Fail(line_, "the last line has no line end (LF)");
      // The LF is not counted: a line of 4096 bytes passes, one of 4097 does not.
      if (end - start > kMaxLine) return Fail(line_, "a line over 4096 bytes");
      if (!Line(text.substr(start, end - start))) return false;
      start = end + 1;
    }
    // Every line counted here was accepted, so the count alone tells which head lines are there.
    // Three lines are a whole record without files in format 1, but lack the signature in format
    // 2.
    if (line_ < 3) return Fail(0, "no list line");
    if (format_ >= 2 && line_ < 4) return Fail(0, "no signature line");
    return true;
  }

 private:
  bool Line(const std::string& line) {
    if (line.find('\0') != std::string::npos) return Fail(line_, "a NUL byte");
    if (line_ == 1) {
      format_ = kovlines::MagicFormat(line, kMagic, kFormat);
      return format_ != 0 || Fail(line_, "not a file record (KOVINS-FILES 1 or 2)");
    }
    const std::vector<std::string> f = kovlines::Fields(line);
    if (line_ == 2) return Target(f);
    if (line_ == 3) {
      if (f.size() != 2 || f[0] != "list") return Fail(line_, "expected \"list <name>\"");
      if (const char* why = KOVInsPayloadNameError(f[1])) return Fail(line_, why);
      record_->list = f[1];
      return true;
    }
    // In format 1 the fourth line is already a file line, so it goes on to File and
    // unsignedPayload stays false.
    if (line_ == 4 && format_ >= 2) {
      if (f.size() != 2 || f[0] != "signature" || (f[1] != "verified" && f[1] != "none")) {
        return Fail(line_, "expected \"signature verified\" or \"signature none\"");
      }
      record_->unsignedPayload = f[1] == "none";
      return true;
    }
    return File(f);
  }

  // Sets rules_ along with the record, because File checks each path against it; the fixed line
  // order makes sure this happens first.
  bool Target(const std::vector<std::string>& f) {
    if (f.size() == 2 && f[0] == "target" && f[1] == "sdk") {
      record_->target = KOVInsPayload::kSdk;
      rules_.target = KOVInsPayload::kSdk;
      return true;
    }
    if (f.size() == 3 && f[0] == "target" && f[1] == "main") {
      if (const char* why = KOVInsPayloadNameError(f[2])) return Fail(line_, why);
      record_->target = KOVInsPayload::kMain;
      record_->installFolder = f[2];
      rules_.target = KOVInsPayload::kMain;
      rules_.install_folder = f[2];
      return true;
    }
    return Fail(line_, "expected \"target main <folder>\" or \"target sdk\"");
  }

  bool File(const std::vector<std::string>& f) {
    if (f.size() != 5 || f[0] != "file") {
      return Fail(line_, format_ >= 2 ? "expected \"file <path> <size> <sha256> <mode>\""
                                      : "expected \"file <path> <size> <sha256> ro|rw\"");
    }
    KOVInsPayloadFile file;
    file.path = f[1];
    if (const char* why = KOVInsPayloadPathError(file.path, rules_)) {
      return Fail(line_, std::string(why) + ": \"" + file.path + "\"");
    }
    // The order is strict, so comparing with the last path alone also finds repeats. It goes by
    // bytes: "a.txt" comes before "a/b", since '.' is 0x2E and '/' is 0x2F.
    if (!record_->files.empty() && !(record_->files.back().path < file.path)) {
      return Fail(line_, "paths out of ascending order or repeated");
    }
    if (!kovlines::ReadDecimal(f[2], UINT64_MAX, &file.size))
      return Fail(line_, "bad size \"" + f[2] + "\"");
    if (!kovlines::IsDigest(f[3])) return Fail(line_, "bad SHA-256");
    file.sha256 = f[3];
    if (format_ >= 2) {
      if (!ReadMode(f[4], &file.mode)) return Fail(line_, "bad mode \"" + f[4] + "\"");
    } else {
      if (f[4] != "ro" && f[4] != "rw") return Fail(line_, "expected ro or rw");
      file.mode = f[4] == "ro" ? 0444 : 0644;
    }
    // Only the owner's write bit counts: 0444 is read-only, 0644 is not.
    file.read_only = (file.mode & 0200) == 0;
    record_->files.push_back(std::move(file));
    return true;
  }

  bool Fail(int line, const std::string& reason) {
    fault_->line = line;
    fault_->reason = reason;
    return false;
  }

  FileRecord* record_;
  RecordFault* fault_;
  KOVInsPayload rules_;  // the target the paths are checked against
  int line_ = 0;
  int format_ = 0;
};

}  // namespace

bool ReadFileRecord(const std::string& text, FileRecord* record, RecordFault* fault) {
  return Reader(record, fault).Read(text);
}

std::string FileRecordHeadText(const FileRecord& record) {
  std::string text = std::string(kMagic) + " " + std::to_string(kFormat) + "\n";
  text += record.target == KOVInsPayload::kSdk ? "target sdk\n"
                                               : "target main " + record.installFolder + "\n";
  text += "list " + record.list + "\n";
  return text + (record.unsignedPayload ? "signature none\n" : "signature verified\n");
}

// read_only overrides the owner's write bit of the mode: 0644 marked read-only is written as 444,
// and 0555 not marked as 755.
std::string FileRecordLineText(const KOVInsPayloadFile& file) {
  return "file " + file.path + " " + std::to_string(file.size) + " " + file.sha256 + " " +
         ModeText(file.read_only ? file.mode & ~0200u : file.mode | 0200u) + "\n";
}

std::string WriteFileRecordText(const FileRecord& record) {
  std::string text = FileRecordHeadText(record);
  for (const KOVInsPayloadFile& file : record.files) text += FileRecordLineText(file);
  return text;
}

std::vector<FileRecord> RecordsOf(const KOVInsPayload& payload) {
  std::vector<FileRecord> records;
  // The pointer returned holds only until the next call, since push_back may move the records. A
  // hot fix calls this once; a service pack is done with each pointer before the next call.
  auto add = [&](const std::string& list) {
    FileRecord record;
    record.target = payload.target;
    record.installFolder = payload.install_folder;
    record.list = list;
    records.push_back(std::move(record));
    return &records.back();
  };
  FileRecord* hotfix = payload.kind == KOVInsPayload::kHotFix ? add(payload.name) : nullptr;
  for (const KOVInsPayloadPackage& package : payload.packages) {
    FileRecord* record = hotfix ? hotfix : add(package.name);
    record->files.insert(record->files.end(), package.files.begin(), package.files.end());
  }
  for (FileRecord& record : records) {
    // Needed even if each package is sorted, as a hot fix joins the files of several, and the
    // reader refuses paths out of order.
    std::sort(
        record.files.begin(), record.files.end(),
        [](const KOVInsPayloadFile& a, const KOVInsPayloadFile& b) { return a.path < b.path; });
  }
  return records;
}

}  // namespace kovverify
