// KOVInsLog: an install-log file with time-stamped opening and closing blocks.
//
// The file is appended to, never truncated; every piece is flushed at once.
// An opening or closing block with title T is: a banner of 68 '=', T, the
// ctime() time stamp, an empty line, the banner. While the stream's fail or bad
// flag is set (the file could not be opened, or is not open), every writing
// operation writes nothing; nothing is ever reported to the caller.
//
// The log is the one file of the library that does not go through the file
// system seam (KOVFileSystem): Getofstream hands out the std::ofstream itself,
// and a stream written through the seam and this one would drift apart. So
// a test wrapper or a dry run's in-memory file system neither sees nor keeps
// the log: a dry run that names a log writes it to disk.
#ifndef KOVINSLOG_H
#define KOVINSLOG_H

#include <fstream>

#include "KOVUnicodeString.h"
#include "QXINSTDATA_export.h"

class QXINSTDATA_EXPORT KOVInsLog {
 public:
  // Keeps a copy of `fileName` (null is taken as ""); creates no file.
  explicit KOVInsLog(const char* fileName);
  // The copy gets a closed stream of its own and its own copy of the name.
  KOVInsLog(const KOVInsLog& other);
  // Closes this log's file if it is open and takes a copy of the other's name
  // (the previous name is released); the stream is then closed with its flags
  // cleared, as after construction.
  KOVInsLog& operator=(const KOVInsLog& other);
  // Releases the name, then the stream (closing the file).
  ~KOVInsLog();

  // Opens the file in append mode and writes the opening block.
  void DebutLogFile(KOVUnicodeString title);
  // Writes `text` unchanged, no line end added.
  void WriteLogFile(KOVUnicodeString text);
  // Writes the time stamp and an empty line.
  void WriteTime();
  // Writes the closing block and closes the file.
  void FinLogFile(KOVUnicodeString title);
  // The log stream itself.
  std::ofstream* Getofstream();

 private:
  std::ofstream LogStream;
  char* FileName;
};

#endif  // KOVINSLOG_H
