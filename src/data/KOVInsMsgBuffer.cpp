/*
 * Collects a stream's output in one growing new[] array and gives it out as a NUL-terminated text.
 * Writes arrive through xsputn and overflow, which make room with Reserve; HandOver then quotes
 * the text, terminates it and freezes it. Until that point the put pointers alone hold the fill
 * level, so code that replaces storage_ must set them again with setp and Advance.
 */
#include "data/KOVInsMsgBuffer.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "KOVQuote.h"

KOVInsMsgBuffer::KOVInsMsgBuffer()
    : storage_(new char[kInitialSize]),
      capacity_(kInitialSize),
      handedSize_(0),
      handedOver_(false) {
  setp(storage_, storage_ + capacity_);
}

KOVInsMsgBuffer::~KOVInsMsgBuffer() {
  // After HandOver the array belongs to its receiver.
  if (!handedOver_) delete[] storage_;
}

void KOVInsMsgBuffer::Quote() {
  const std::size_t used = Size();
  try {
    const std::string text(storage_, used);
    const std::string quoted = KOVQuoteText(text, true);
    if (quoted == text) return;
    // Allocated before the old array goes, so a failure here leaves the text whole for the
    // fallback below. The extra byte is room for HandOver's terminator.
    char* fresh = new char[quoted.size() + 1];
    std::memcpy(fresh, quoted.data(), quoted.size());
    delete[] storage_;
    storage_ = fresh;
    capacity_ = quoted.size() + 1;
    setp(storage_, storage_ + capacity_);
    Advance(quoted.size());
  } catch (const std::bad_alloc&) {
    // No room to quote: what a terminal could act on becomes '?' in place.
    for (std::size_t i = 0; i < used; ++i) {
      const unsigned char c = static_cast<unsigned char>(storage_[i]);
      if ((c < 0x20 && c != '\n') || c >= 0x7F) storage_[i] = '?';
    }
  }
}

char* KOVInsMsgBuffer::HandOver() {
  if (!handedOver_) {
    Quote();
    if (Reserve(1)) {
      *pptr() = '\0';
      pbump(1);
    } else {
      pptr()[-1] = '\0';  // full, and never empty: it holds at least 1024 bytes
    }
    // Counts the terminator too, and must run before the put pointers are cleared.
    handedSize_ = Size();
    handedOver_ = true;
    // An empty put area sends every later write to overflow, which drops it.
    setp(nullptr, nullptr);
  }
  return storage_;
}

std::size_t KOVInsMsgBuffer::Size() const {
  return handedOver_ ? handedSize_ : static_cast<std::size_t>(pptr() - pbase());
}

bool KOVInsMsgBuffer::Reserve(std::size_t more) {
  const std::size_t used = Size();
  if (capacity_ - used >= more) return true;
  const std::size_t most = std::numeric_limits<std::size_t>::max();
  if (more > most - used) return false;
  const std::size_t wanted = used + more;
  // Doubles until it fits: from 1024 with 3000 wanted, 2048 and then 4096. Where doubling would
  // overflow, it takes exactly what is wanted.
  std::size_t grown = capacity_;
  while (grown < wanted) grown = grown > most / 2 ? wanted : grown * 2;
  char* bigger = new (std::nothrow) char[grown];
  if (bigger == nullptr) return false;
  std::memcpy(bigger, storage_, used);
  delete[] storage_;
  storage_ = bigger;
  capacity_ = grown;
  setp(storage_, storage_ + capacity_);
  Advance(used);
  return true;
}

void KOVInsMsgBuffer::Advance(std::size_t count) {
  // pbump takes an int: step through texts larger than INT_MAX.
  const std::size_t step = static_cast<std::size_t>(std::numeric_limits<int>::max());
  for (; count > step; count -= step) pbump(static_cast<int>(step));
  pbump(static_cast<int>(count));
}

KOVInsMsgBuffer::int_type KOVInsMsgBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (handedOver_) return c;  // the handed-out text no longer changes
  if (!Reserve(1)) return traits_type::eof();
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize KOVInsMsgBuffer::xsputn(const char* s, std::streamsize n) {
  if (n <= 0) return 0;
  // Claims success, so a late write sets no error flag on the stream.
  if (handedOver_) return n;
  const std::size_t count = static_cast<std::size_t>(n);
  // All or nothing: without room no part of the piece is stored, and the short count makes the
  // stream set its bad flag.
  if (!Reserve(count)) return 0;
  std::memcpy(pptr(), s, count);
  Advance(count);
  return n;
}
