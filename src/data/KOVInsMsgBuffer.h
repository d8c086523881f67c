// KOVInsMsgBuffer: the character buffer of the information-message stream.
//
// A std::streambuf over storage of its own, allocated with new[]: 1024 bytes
// at first, doubled whenever the text written does not fit. It holds exactly
// the characters written, with no terminator of its own.
//
// HandOver() quotes the text (KOVQuoteText, line ends kept: names from a
// tree reach the caller's screen), ends it with a NUL and hands the storage
// over: from then on
// the storage belongs to the caller, who releases it with delete[]; the buffer
// no longer writes into it (later writes are accepted and dropped, so that a
// writer's stream stays good) and no longer releases it. Handing over again
// gives the same pointer and the same text. Until then the buffer owns its
// storage and releases it when destroyed.
#ifndef KOVINSMSGBUFFER_H
#define KOVINSMSGBUFFER_H

#include <cstddef>
#include <streambuf>

class KOVInsMsgBuffer : public std::streambuf {
 public:
  enum { kInitialSize = 1024 };

  KOVInsMsgBuffer();
  ~KOVInsMsgBuffer() override;
  KOVInsMsgBuffer(const KOVInsMsgBuffer&) = delete;
  KOVInsMsgBuffer& operator=(const KOVInsMsgBuffer&) = delete;

  // Appends the NUL, stops writing into the storage and hands it over (see
  // above). When the storage cannot grow for the NUL, the last character
  // gives way to it.
  char* HandOver();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  // The number of characters written so far, the NUL of a handed-over text
  // included.
  std::size_t Size() const;
  // Makes room for `more` characters beyond those written; false when the
  // storage cannot grow (out of memory), the storage then unchanged.
  bool Reserve(std::size_t more);
  // Quotes the characters written, in new storage when they change.
  void Quote();
  // Moves the put pointer `count` characters on.
  void Advance(std::size_t count);

  char* storage_;
  std::size_t capacity_;
  std::size_t handedSize_;
  bool handedOver_;
};

#endif  // KOVINSMSGBUFFER_H
