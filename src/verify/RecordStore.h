// Where the file records (FileRecord.h) are kept and how they are written and
// read: control/.kovhash/<list name> below an installation folder, through
// the current file system. The records folder and its files start with '.'
// or lie below a folder that does, so no control list name can take them.
#ifndef KOV_VERIFY_RECORDSTORE_H
#define KOV_VERIFY_RECORDSTORE_H

#include <memory>
#include <string>

#include "FileRecord.h"
#include "KOVFileSystem.h"
#include "KOVInsPayload.h"

namespace kovverify {

// Writes the records that an installation of `payload` keeps (RecordsOf) into
// the installation folder `install` (the one holding control/). Called once
// by the install step, after the delivered files are in place and before the
// step counts as done. Each record is written under a temporary name, made
// durable and renamed over the old one, so that a record is either the old
// or the new one whole; a rerun writes the same records again. 0, or the
// errno value of the first step that failed (ENAMETOOLONG when a path does
// not fit); records written before a failure stay, and are true.
int WriteFileRecords(const char* install, const KOVInsPayload& payload);

// Writes the record of one control list a file at a time, for an install that
// holds no list of its files: Begin, Add for each file in ascending byte
// order of their paths, Finish. The record is written under its temporary
// name, made durable and renamed over the old one, as WriteFileRecords does;
// the records folder is made durable by SyncFileRecords once every record is
// written.
class FileRecordWriter {
 public:
  // Makes the records folder when missing and starts the record of `list`,
  // `head` giving its target, `unsignedPayload` whether it is installed
  // without a signature. 0 or an errno value (ENAMETOOLONG when a path does
  // not fit).
  int Begin(const char* install, const KOVInsPayload& head, const std::string& list,
            bool unsignedPayload = false);
  void Add(const KOVInsPayloadFile& file);
  // 0, or the errno value of the first step that failed (the temporary file
  // is then removed).
  int Finish();

 private:
  int Flush();
  std::unique_ptr<KOVWriteFile> file_;
  std::string temp_, path_, buffer_;
  int error_ = 0;
};
int SyncFileRecords(const char* install);

// Reads the record of the control list `list`. 0 with `*record` filled;
// ENOENT when there is none; EBADMSG with `*fault` set when it is malformed
// or belongs to another list; another errno value when it cannot be read.
int LoadFileRecord(const char* install, const std::string& list, FileRecord* record,
                   RecordFault* fault);

}  // namespace kovverify

#endif  // KOV_VERIFY_RECORDSTORE_H
