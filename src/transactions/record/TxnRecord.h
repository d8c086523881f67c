// The resume record of a transaction: what a run needs to finish the
// transaction, or to take it up again after a crash, once the service-pack
// list, the control lists or the stored hot-fix name are gone.
//
// It is written before the first change, under a temporary name, flushed to
// disk once and renamed into place (RecordWriter), and removed when the run
// completes. A run that finds it resumes the recorded transaction
// (RecordReader). Both stream: memory does not grow with the entries.
//
// The record is a text of whitespace-separated words (the words of control
// lists hold no whitespace), one record item a line:
//   KOVINS-RECORD 1 <operation> <selector> <level backup> <SDK log backup>
//   H <hot-fix name>                  the hot fix (hot-fix removal only)
//   M <SHA-256 of the manifest>       the payload (installs only)
//   P <level> <name> <signed>         its level, name, 1 when it was signed (installs)
//   F <folder>                        the folder it was installed from (installs)
//   L <list name>                     a package, in the order they are done
//   E <state> <file entry>            a file entry of the package above
//   END
// <operation> is commit, rollback, removehfx, installsp or installhfx; the two backups are 1 when
// the level file's and the SDK log's backups existed at the start. An entry's
// <state> tells what was there at the start: 'b' its backup existed, 'l' its
// listed file existed, '-' for neither; a commit records no entries, since
// it leaves its control lists in place. An install records each delivered
// file's entry under its package, 'l' when the file it replaces existed; its
// two backups are 1 when the level file and the SDK log existed. The folder
// is written with each byte that is no printable ASCII, a blank or '%' as
// %XX; where it would not fit in a word, the F line is left out. A record
// of an install without its P and F lines (an earlier version's) is read
// as sound, their values empty.
#ifndef KOV_TRANSACTIONS_TXNRECORD_H
#define KOV_TRANSACTIONS_TXNRECORD_H

#include <memory>
#include <string>

#include "KOVFileSystem.h"
#include "Selector.h"
#include "WordReader.h"

namespace kovtxn {

enum class TxnKind { kCommit, kRollback, kRemoveHotfix, kInstallSP, kInstallHotfix };

// The transaction that a record stands for, and what its last steps need.
struct RecordHead {
  TxnKind kind = TxnKind::kCommit;
  int selector = kovlayout::kSelectMain;  // the main installation for a hot-fix removal
  bool levelBackup = false;               // LevelSPK.txt.beforeSPK existed at the start
  bool sdkLogBackup = false;              // InstallZEB2_SPK.log.beforeSPK existed (selector 20)
  std::string hotfix;                     // the hot fix's name (hot-fix removal)
  std::string manifest;                   // the payload's manifest's SHA-256 (installs)
  int payloadLevel = 0;                   // and the payload's level, name and folder
  std::string payloadName;
  std::string payloadFolder;
  bool payloadSigned = true;
};

// What a file entry's files were at the start of the transaction.
struct EntryState {
  bool backup = false;  // its backup existed
  bool listed = false;  // its listed file existed
};

// 0 when the record's name in the control folder `control` holds a file of
// its own, or nothing; a link planted there, even a dangling one, is
// refused (ELOOP), never followed to what it names, and so is anything else
// that is no regular file (KOVErrNotRegularFile). A folder that cannot be
// opened is no error here: the read that follows says what is wrong.
int RecordAtItsName(const char* control);

// The words that name an operation in the record and in messages:
// "commit", "rollback", "removehfx", "installsp", "installhfx".
const char* OperationWord(TxnKind kind);

// Writes a record to its temporary file. The first error is kept and given
// by Finish; items after it are dropped.
class RecordWriter {
 public:
  RecordWriter();
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // Creates the temporary file `tempPath` and writes the head. 0 or errno.
  int Begin(const char* tempPath, const RecordHead& head);
  void List(const char* name);
  void Entry(const char* entry, const EntryState& state);
  // Ends the record, flushes it to disk, renames it to `path` and makes the
  // name durable in `folder`. 0, or the errno value of the first failure
  // (the temporary file is then removed).
  int Finish(const char* path, const char* folder);
  // Removes the temporary file: a check failed, nothing is to be recorded.
  void Abandon();
  // The file entries written so far.
  long long entries() const { return entries_; }

 private:
  void Put(const char* text);
  void Flush();

  std::unique_ptr<KOVWriteFile> file_;
  std::string temp_;
  std::string buffer_;
  int error_ = 0;
  long long entries_ = 0;
};

// Reads a record. Every item is checked: a record that is not one, names a
// package or hot fix by what is no list name, or ends before its END, is
// damaged.
class RecordReader {
 public:
  enum Item { kList, kEntry, kEnd, kDamaged };

  // Opens the record `path` and reads its head (and hot-fix name). 0; ENOENT
  // when there is none; EBADMSG when it is damaged; another errno value when
  // it cannot be read.
  int Open(const char* path);
  const RecordHead& head() const { return head_; }

  // The next item: a list (name()), an entry (entry() and state()), the END,
  // or kDamaged (also after a read error, in error()).
  Item Next();
  const char* name() const { return name_.c_str(); }
  // The entry's word, valid until the next call.
  char* entry() const { return entry_; }
  const EntryState& state() const { return state_; }
  int error() const { return words_.error(); }
  // Closes the record, so that it can go while the reader lives (a name
  // held open on Windows stays until the handle closes).
  void Close() { words_.Close(); }

  // Reads the whole record once: true when it is sound to its END, with its
  // number of file entries in *entries when not null.
  static bool IsSound(const char* path, long long* entries = nullptr);

 private:
  // The next mark: one the head read ahead, else the next word.
  const char* NextMark();

  WordReader words_;
  std::string ahead_;  // a mark the head read past its optional lines
  std::string mark_;   // that mark, once handed out
  RecordHead head_;
  std::string name_;
  char* entry_ = nullptr;
  EntryState state_;
};

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_TXNRECORD_H
