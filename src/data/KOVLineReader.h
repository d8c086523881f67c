// KOVLineReader: the lines of a file opened through the file-system seam.
//
// A line ends at a line feed; the carriage return of a CR LF line end is not
// part of it; a last line without a line feed is a line too. Lines longer than
// the reader's limit are reported as overlong, and the reader still finds the
// line that follows them. It reads the file in chunks and keeps no more than
// the limit of any line, whatever the file's size. It does not own the file.
#ifndef KOVLINEREADER_H
#define KOVLINEREADER_H

#include <cstddef>
#include <string>

#include "KOVFileSystem.h"

class KOVLineReader {
 public:
  KOVLineReader(KOVReadFile* file, std::size_t maxLine);

  // The next line into `*line`. `*overlong` tells whether it had more than
  // `maxLine` characters (`*line` then holds only a part of it). False at the
  // end of the file, and on a read error (Error() then says which), when the
  // incomplete line is dropped.
  bool Next(std::string* line, bool* overlong);
  // 0, or the errno value of the read error that ended the reading.
  int Error() const { return error_; }

 private:
  KOVReadFile* file_;
  std::size_t maxLine_;
  char chunk_[4096];
  std::size_t pos_;
  std::size_t end_;
  bool done_;
  int error_;
};

#endif  // KOVLINEREADER_H
