// Where the file records (FileRecord.h) are kept and how they are written and
// read: control/.kovhash/<list name> below an installation folder, through
// the current file system. The records folder and its files start with '.'
// or lie below a folder that does, so no control list name can take them.
#ifndef KOV_VERIFY_RECORDSTORE_H
#define KOV_VERIFY_RECORDSTORE_H

#include <string>

#include "FileRecord.h"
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

// Reads the record of the control list `list`. 0 with `*record` filled;
// ENOENT when there is none; EBADMSG with `*fault` set when it is malformed
// or belongs to another list; another errno value when it cannot be read.
int LoadFileRecord(const char* install, const std::string& list, FileRecord* record,
                   RecordFault* fault);

}  // namespace kovverify

#endif  // KOV_VERIFY_RECORDSTORE_H
