#include "KOVInsLog.h"

#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "KOVQuote.h"
#include "KOVSystem.h"

namespace {

const char kBanner[] = "====================================================================\n";
static_assert(sizeof kBanner - 1 == 69, "the banner is 68 '=' and a line end");

char* CopyName(const char* name) {
  if (name == nullptr) name = "";
  const std::size_t length = std::strlen(name);
  char* copy = new char[length + 1];
  std::memcpy(copy, name, length + 1);
  return copy;
}

// Each piece reaches the file before the next is written, quoted: a log is
// read on a terminal, and its texts name files of a tree.
void WritePiece(std::ofstream& stream, const char* text) {
  try {
    stream << KOVQuoteText(text, true) << std::flush;
  } catch (const std::bad_alloc&) {
    // No room to quote: what a terminal could act on becomes '?'.
    for (const char* c = text; *c != '\0'; ++c) {
      const unsigned char b = static_cast<unsigned char>(*c);
      stream.put((b < 0x20 && b != '\n') || b >= 0x7F ? '?' : *c);
    }
    stream << std::flush;
  }
}

// ctime's text is the 24-character stamp with its own line end; the second
// line end leaves an empty line after it.
void WriteStamp(std::ofstream& stream, std::time_t now) {
  const char* stamp = std::ctime(&now);
  if (stamp != nullptr) WritePiece(stream, stamp);
  WritePiece(stream, "\n");
}

// An opening or closing block: banner, title, time stamp, banner.
void WriteBlock(std::ofstream& stream, const KOVUnicodeString& title) {
  WritePiece(stream, kBanner);
  WritePiece(stream, title.CastToCharPtr());
  WritePiece(stream, "\n");
  WriteStamp(stream, std::time(nullptr));
  WritePiece(stream, kBanner);
}

}  // namespace

KOVInsLog::KOVInsLog(const char* fileName) : FileName(CopyName(fileName)) {}

// A file stream cannot be shared between two logs: the copy starts closed.
KOVInsLog::KOVInsLog(const KOVInsLog& other) : FileName(CopyName(other.FileName)) {}

KOVInsLog& KOVInsLog::operator=(const KOVInsLog& other) {
  if (this == &other) return *this;
  char* name = CopyName(other.FileName);
  delete[] FileName;
  FileName = name;
  if (LogStream.is_open()) LogStream.close();
  LogStream.clear();
  return *this;
}

KOVInsLog::~KOVInsLog() {
  delete[] FileName;
  FileName = nullptr;
}

// While the stream's fail or bad flag is set, every operation is silent.
void KOVInsLog::DebutLogFile(KOVUnicodeString title) {
  KOVOpenStream(LogStream, FileName, std::ios::out | std::ios::app);
  if (!LogStream.fail()) WriteBlock(LogStream, title);
}

void KOVInsLog::WriteLogFile(KOVUnicodeString text) {
  if (!LogStream.fail()) WritePiece(LogStream, text.CastToCharPtr());
}

void KOVInsLog::WriteTime() {
  const std::time_t now = std::time(nullptr);
  if (!LogStream.fail()) WriteStamp(LogStream, now);
}

void KOVInsLog::FinLogFile(KOVUnicodeString title) {
  if (LogStream.fail()) return;
  WriteBlock(LogStream, title);
  LogStream.close();
}

std::ofstream* KOVInsLog::Getofstream() { return &LogStream; }
