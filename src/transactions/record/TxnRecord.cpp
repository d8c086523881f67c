/*
 * Turns a transaction's head, packages and file entries into the words of a resume record, and
 * reads them back with a check on each. The writer gathers text in a buffer, keeps the first error
 * and gives the record its real name only after the bytes are synced: Begin, then List with its
 * Entry calls, then Finish. The reader takes the head in Open and then one item per Next until
 * kEnd or kDamaged. Writer and parsers share the operation words and the folder escaping, so a
 * change to one side must be made on the other.
 */
#include "TxnRecord.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "ControlWords.h"
#include "LineFields.h"
#include "TreeLayout.h"

namespace kovtxn {
namespace {

const char kMagic[] = "KOVINS-RECORD";
const char kVersion[] = "1";
// The record is written in blocks of this size.
const std::size_t kBlock = 64 * 1024;

bool ParseKind(const char* word, TxnKind* kind) {
  // A new kind must be added to this list and to OperationWord. Left out of the latter it falls to
  // the default there, is written as "removehfx" and is read back as a hot-fix removal.
  for (TxnKind k : {TxnKind::kCommit, TxnKind::kRollback, TxnKind::kRemoveHotfix,
                    TxnKind::kInstallSP, TxnKind::kInstallHotfix}) {
    if (std::strcmp(word, OperationWord(k)) == 0) {
      *kind = k;
      return true;
    }
  }
  return false;
}

bool IsInstall(TxnKind kind) {
  return kind == TxnKind::kInstallSP || kind == TxnKind::kInstallHotfix;
}

bool ParseFlag(const char* word, bool* flag) {
  if (!word || (std::strcmp(word, "0") != 0 && std::strcmp(word, "1") != 0)) return false;
  *flag = word[0] == '1';
  return true;
}

// An int as std::to_string writes it.
bool ParseSelector(const char* word, int* selector) {
  if (!word) return false;
  const bool negative = *word == '-';
  // The negative side reaches one further: 2147483648 is accepted after a minus sign and refused
  // without one. The value is negated in 64 bits, where that magnitude does not overflow.
  const std::uint64_t most = negative ? std::uint64_t{INT_MAX} + 1 : std::uint64_t{INT_MAX};
  std::uint64_t value = 0;
  // "-0" is refused, since std::to_string never writes it.
  if (!kovlines::ReadDecimal(word + (negative ? 1 : 0), most, &value) || (negative && value == 0)) {
    return false;
  }
  *selector =
      negative ? static_cast<int>(-static_cast<std::int64_t>(value)) : static_cast<int>(value);
  return true;
}

// Accepts 1 to INT_MAX. Begin writes the level unchecked, so an install's head must carry a level
// above 0 or its record reads as damaged.
bool ParseLevel(const char* word, int* level) {
  std::uint64_t value = 0;
  if (!word || !kovlines::ReadDecimal(word, INT_MAX, &value) || value == 0) return false;
  *level = static_cast<int>(value);
  return true;
}

// Takes an unsigned char so that bytes from 0x80 up compare as large, not negative. '%' is left
// out because it starts an escape.
bool Plain(unsigned char c) { return c > ' ' && c < 0x7f && c != '%'; }

// The folder as one word of the record, or "" when it does not fit in one.
std::string EncodeFolder(const std::string& folder) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string word;
  // "/a b" becomes "/a%20b": the blank is 0x20, so its high half gives '2' and its low half '0'.
  for (const unsigned char c : folder) {
    if (Plain(c)) {
      word += static_cast<char>(c);
    } else {
      word += '%';
      word += kHex[c >> 4];
      word += kHex[c & 15];
    }
  }
  return word.size() < WordReader::kWordSize ? word : std::string();
}

bool DecodeFolder(const char* word, std::string* folder) {
  // Only the upper-case digits that EncodeFolder writes count; anything else, the terminating null
  // included, gives -1.
  auto value = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  folder->clear();
  for (const char* c = word; *c; ++c) {
    if (*c != '%') {
      folder->push_back(*c);
      continue;
    }
    // The second digit is looked at only when the first is good, so a word ending in '%' is not
    // read past its end.
    const int high = value(c[1]), low = high < 0 ? -1 : value(c[2]);
    if (low < 0) return false;
    folder->push_back(static_cast<char>(high * 16 + low));
    // Skips the two digits; the loop's own step then passes the '%'.
    c += 2;
  }
  return !folder->empty();
}

bool ParseState(const char* word, EntryState* state) {
  *state = EntryState();
  if (!word || !*word) return false;
  if (std::strcmp(word, "-") == 0) return true;
  // Each letter may stand once and in either order: "bl" and "lb" are the same state, "bb" is
  // damage.
  for (const char* c = word; *c; ++c) {
    if (*c == 'b' && !state->backup) {
      state->backup = true;
    } else if (*c == 'l' && !state->listed) {
      state->listed = true;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

const char* OperationWord(TxnKind kind) {
  switch (kind) {
    case TxnKind::kCommit:
      return "commit";
    case TxnKind::kRollback:
      return "rollback";
    case TxnKind::kInstallSP:
      return "installsp";
    case TxnKind::kInstallHotfix:
      return "installhfx";
    default:
      return "removehfx";
  }
}

RecordWriter::RecordWriter() = default;

// After a successful Finish temp_ is empty and nothing is removed; a writer dropped midway takes
// its temporary file with it.
RecordWriter::~RecordWriter() { Abandon(); }

int RecordWriter::Begin(const char* tempPath, const RecordHead& head) {
  Abandon();
  KOVFileSystem* fs = KOVFileSystem::Current();
  error_ = fs->OpenWrite(tempPath, &file_);
  if (error_ == ELOOP || error_ == EMLINK || error_ == KOVErrNotRegularFile) {
    // Something planted at the name (a link, a hard link, a FIFO) is
    // removed as a name, never followed, and the record made afresh.
    fs->Remove(tempPath);
    error_ = fs->OpenWrite(tempPath, &file_);
  }
  if (error_ != 0) {
    file_.reset();
    return error_;
  }
  // Set only once the file is open: a non-empty temp_ tells Abandon that there is a file to
  // remove.
  temp_ = tempPath;
  // The extra room is for the text that carries the buffer past kBlock, as Put appends first and
  // flushes afterwards.
  buffer_.reserve(kBlock + 2 * 1024);
  Put(kMagic);
  Put(" ");
  Put(kVersion);
  Put(" ");
  Put(OperationWord(head.kind));
  Put(" ");
  Put(std::to_string(head.selector).c_str());
  Put(head.levelBackup ? " 1" : " 0");
  Put(head.sdkLogBackup ? " 1\n" : " 0\n");
  if (head.kind == TxnKind::kRemoveHotfix) {
    Put("H ");
    Put(head.hotfix.c_str());
    Put("\n");
  }
  if (IsInstall(head.kind)) {
    Put("M ");
    Put(head.manifest.c_str());
    Put("\nP ");
    Put(std::to_string(head.payloadLevel).c_str());
    Put(" ");
    Put(head.payloadName.c_str());
    Put(head.payloadSigned ? " 1\n" : " 0\n");
    const std::string folder = EncodeFolder(head.payloadFolder);
    if (!folder.empty()) {
      Put("F ");
      Put(folder.c_str());
      Put("\n");
    }
  }
  // A short head is still in the buffer here, so a failure to write it shows only in Finish.
  return error_;
}

void RecordWriter::List(const char* name) {
  Put("L ");
  Put(name);
  Put("\n");
}

void RecordWriter::Entry(const char* entry, const EntryState& state) {
  const char* word =
      state.backup ? (state.listed ? "E bl " : "E b ") : (state.listed ? "E l " : "E - ");
  Put(word);
  Put(entry);
  Put("\n");
  ++entries_;
}

void RecordWriter::Put(const char* text) {
  if (error_ != 0 || !file_) return;
  buffer_ += text;
  if (buffer_.size() >= kBlock) Flush();
}

void RecordWriter::Flush() {
  if (error_ == 0 && file_ && !buffer_.empty()) {
    error_ = file_->Append(buffer_.data(), buffer_.size());
  }
  // Emptied after a failure too, so the buffer does not keep text that can no longer be written.
  buffer_.clear();
}

int RecordWriter::Finish(const char* path, const char* folder) {
  // Without an open file this gives the error that Begin met, or EBADF when there was none.
  if (!file_) return error_ != 0 ? error_ : EBADF;
  Put("END\n");
  Flush();
  // The bytes must be on disk before the rename; otherwise a power cut could leave the final name
  // on an incomplete record.
  if (error_ == 0) error_ = file_->Sync();
  // Closed even after an earlier failure, but its own error counts only when nothing failed before
  // it.
  int closed = file_->Close();
  if (error_ == 0) error_ = closed;
  file_.reset();
  KOVFileSystem* fs = KOVFileSystem::Current();
  if (error_ == 0) error_ = fs->RenameOver(temp_.c_str(), path);
  // Without a durable name the record may be gone after a power cut while
  // the changes that follow are not: no change is made then.
  if (error_ == 0) error_ = fs->SyncFolder(folder);
  if (error_ != 0) {
    fs->Remove(temp_.c_str());
    temp_.clear();
    return error_;
  }
  temp_.clear();
  return 0;
}

void RecordWriter::Abandon() {
  if (temp_.empty()) return;
  // Closed before the removal, since on Windows an open file can keep its name.
  if (file_) file_->Close();
  file_.reset();
  KOVFileSystem::Current()->Remove(temp_.c_str());
  temp_.clear();
  buffer_.clear();
}

int RecordReader::Open(const char* path) {
  head_ = RecordHead();
  name_.clear();
  ahead_.clear();
  int error = words_.Open(path);
  if (error != 0) return error;
  const char* magic = words_.Next();
  // A read error is told apart from a wrong first word, so an unreadable file is not reported as
  // damaged.
  if (!magic || std::strcmp(magic, kMagic) != 0) return words_.error() ? words_.error() : EBADMSG;
  const char* version = words_.Next();
  if (!version || std::strcmp(version, kVersion) != 0) return EBADMSG;
  const char* operation = words_.Next();
  if (!operation || !ParseKind(operation, &head_.kind)) return EBADMSG;
  if (!ParseSelector(words_.Next(), &head_.selector)) return EBADMSG;
  if (!ParseFlag(words_.Next(), &head_.levelBackup)) return EBADMSG;
  if (!ParseFlag(words_.Next(), &head_.sdkLogBackup)) return EBADMSG;
  if (head_.kind == TxnKind::kRemoveHotfix) {
    const char* mark = words_.Next();
    if (!mark || std::strcmp(mark, "H") != 0) return EBADMSG;
    const char* name = words_.Next();
    if (!name || !IsListName(name)) return EBADMSG;
    head_.hotfix = name;
  }
  if (IsInstall(head_.kind)) {
    const char* mark = words_.Next();
    if (!mark || std::strcmp(mark, "M") != 0) return EBADMSG;
    const char* hash = words_.Next();
    if (!hash || !kovlines::IsDigest(hash)) return EBADMSG;
    head_.manifest = hash;
    // P and F are optional but keep this order. Whatever word follows them has already been read,
    // so it is kept: in "M <hash> L <name>" the "L" goes to ahead_, and the first Next gets it
    // through NextMark.
    const char* next = words_.Next();
    if (next && std::strcmp(next, "P") == 0) {
      if (!ParseLevel(words_.Next(), &head_.payloadLevel)) return EBADMSG;
      const char* name = words_.Next();
      if (!name || !IsListName(name)) return EBADMSG;
      head_.payloadName = name;
      if (!ParseFlag(words_.Next(), &head_.payloadSigned)) return EBADMSG;
      next = words_.Next();
    }
    if (next && std::strcmp(next, "F") == 0) {
      const char* folder = words_.Next();
      if (!folder || words_.tooLong() || !DecodeFolder(folder, &head_.payloadFolder)) {
        return EBADMSG;
      }
      next = words_.Next();
    }
    if (next) ahead_ = next;
  }
  return 0;
}

const char* RecordReader::NextMark() {
  if (ahead_.empty()) return words_.Next();
  // Moved into mark_ because the returned pointer must outlive the clearing of ahead_, which makes
  // later calls read from the file again.
  mark_.swap(ahead_);
  ahead_.clear();
  return mark_.c_str();
}

RecordReader::Item RecordReader::Next() {
  const char* mark = NextMark();
  if (!mark) return kDamaged;
  if (std::strcmp(mark, "END") == 0) return kEnd;
  if (std::strcmp(mark, "L") == 0) {
    const char* name = words_.Next();
    if (!name || !IsListName(name)) return kDamaged;
    name_ = name;
    return kList;
  }
  // An entry before the first L has no package to belong to and counts as damage.
  if (std::strcmp(mark, "E") == 0 && !name_.empty()) {
    if (!ParseState(words_.Next(), &state_)) return kDamaged;
    // Read last, after the state is parsed into state_, because the word stays valid only until
    // the next read.
    entry_ = words_.Next();
    return entry_ && *entry_ ? kEntry : kDamaged;
  }
  return kDamaged;
}

bool RecordReader::IsSound(const char* path, long long* entries) {
  // Uses a reader of its own, so a caller that has the same record open keeps its place.
  // TxnSession::Start relies on this. Words after the first END are not looked at, and *entries is
  // left alone unless the record is sound.
  RecordReader reader;
  if (reader.Open(path) != 0) return false;
  long long count = 0;
  for (;;) {
    Item item = reader.Next();
    if (item == kEntry) ++count;
    if (item == kEnd) {
      if (entries) *entries = count;
      return true;
    }
    if (item == kDamaged) return false;
  }
}

int RecordAtItsName(const char* control) {
  std::unique_ptr<KOVBeneathFolder> folder;
  KOVEntryType type = KOVEntryType::kFile;
  // Asks for the type of the name inside the opened folder, so a link is seen as a link. A failure
  // of either call gives 0 and leaves the verdict to the caller's own access and read.
  if (KOVOpenFolderBeneath(KOVFileSystem::Current(), control, ".", &folder) != 0 ||
      folder->Type(kovlayout::kRecord, &type) != 0) {
    return 0;
  }
  return type == KOVEntryType::kLink    ? ELOOP
         : type == KOVEntryType::kOther ? KOVErrNotRegularFile
                                        : 0;
}

}  // namespace kovtxn
