// WordReader: the successive words of a control file, read through the
// file-system seam.
//
// A word is a run of non-whitespace characters (blank, tab, line feed,
// carriage return, vertical tab, form feed). A longer run than 1023
// characters is still one word, handed out as its first 1023 characters with
// tooLong() true: its tail is never read as a word of its own. Reading ends at the end of the file,
// or at a read error, whose unfinished word is not handed out. Memory is constant: the file is read
// in blocks, whatever its size.
#ifndef KOV_TRANSACTIONS_WORDREADER_H
#define KOV_TRANSACTIONS_WORDREADER_H

#include <cstddef>
#include <memory>

#include "KOVFileSystem.h"

namespace kovtxn {

class WordReader {
 public:
  enum { kWordSize = 1024 };  // the word buffer, its NUL included

  WordReader();
  ~WordReader();
  WordReader(const WordReader&) = delete;
  WordReader& operator=(const WordReader&) = delete;

  // Opens `path` for reading. 0, or the errno value of the failed open.
  int Open(const char* path);
  // The next word, NUL-terminated, in a buffer that the reader owns and
  // overwrites with the next call; the caller may change it in place. Null at
  // the end of the file, after a read error, and when no file is open.
  char* Next();
  // The errno value of the read error that ended reading, 0 when none did.
  int error() const { return error_; }
  // True when the last word handed out was cut to fit: no caller may use it.
  bool tooLong() const { return tooLong_; }
  // Closes the file; Next then answers null.
  void Close();

 private:
  // Reads the next block; false at the end of the file or on an error.
  bool Fill();

  std::unique_ptr<KOVReadFile> file_;
  std::unique_ptr<char[]> block_;
  std::size_t pos_ = 0;
  std::size_t length_ = 0;
  bool ended_ = false;
  int error_ = 0;
  bool tooLong_ = false;
  char word_[kWordSize];
};

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_WORDREADER_H
