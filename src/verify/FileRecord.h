// The record of the files one control list delivered: what an installation
// keeps, per package of a service pack and per hot fix, so that a later check
// can tell which installed files changed. One record a file, in the control
// folder's records folder (control/.kovhash/<list name>), a small text in
// canonical form, one record a line, fields separated by one blank, every
// line ended by LF:
//
//   KOVINS-FILES 2
//   target main <installation folder name> | target sdk
//   list <control list name>
//   signature verified | signature none      (none: installed unsigned)
//   file <path> <size> <sha256> <mode>       (none or more)
//
// The file lines are those of the payload (KOVInsPayload.h): a path relative
// to the base folder with '/' separators, in ascending byte order, each once;
// its size; its SHA-256 in 64 lowercase hexadecimal digits; its mode in three
// octal digits. Paths and the list name follow the payload's rules, so that
// no record names a file outside its installation. Format 1 (written before
// modes were delivered) is read too: no signature line, and "ro|rw" for each
// file's mode (0444, 0644).
//
// The reader takes only the canonical form (reading and writing give back the
// same bytes) and names the line and the reason of the first fault.
#ifndef KOV_VERIFY_FILERECORD_H
#define KOV_VERIFY_FILERECORD_H

#include <string>
#include <vector>

#include "KOVInsPayload.h"

namespace kovverify {

struct FileRecord {
  KOVInsPayload::Target target = KOVInsPayload::kMain;
  std::string installFolder;     // the main installation folder's name; empty for the SDK
  std::string list;              // the control list (package or hot fix) it belongs to
  bool unsignedPayload = false;  // installed from a payload without a signature
  std::vector<KOVInsPayloadFile> files;
};

struct RecordFault {
  int line = 0;  // from 1; 0 for the record as a whole
  std::string reason;
};

// Reads `text`. True with `*record` filled; false with `*fault` set and
// `*record` unspecified.
bool ReadFileRecord(const std::string& text, FileRecord* record, RecordFault* fault);

// The canonical text of `record` (whose files are in ascending byte order).
std::string WriteFileRecordText(const FileRecord& record);
// The same in parts, for a record written a file at a time: its first lines
// (`record`'s files left out), then each file's line.
std::string FileRecordHeadText(const FileRecord& record);
std::string FileRecordLineText(const KOVInsPayloadFile& file);

// The records an installation of `payload` keeps: one per package of a
// service pack (named after the package, as its control list is), one for a
// hot fix (named after the hot fix, holding the files of all its packages),
// each with its files in ascending byte order.
std::vector<FileRecord> RecordsOf(const KOVInsPayload& payload);

}  // namespace kovverify

#endif  // KOV_VERIFY_FILERECORD_H
