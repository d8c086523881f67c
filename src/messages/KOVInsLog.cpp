#include "KOVInsLog.h"

#include <cstring>
#include <ctime>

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

void KOVInsLog::DebutLogFile(KOVUnicodeString title) {
  KOVOpenStream(LogStream, FileName, std::ios::out | std::ios::app);
  if (LogStream.fail()) return;
  LogStream << kBanner << std::flush;
  LogStream << title.CastToCharPtr() << std::flush;
  LogStream << "\n" << std::flush;
  WriteTime();
  LogStream << kBanner << std::flush;
}

void KOVInsLog::WriteLogFile(KOVUnicodeString text) {
  if (LogStream.fail()) return;
  LogStream << text.CastToCharPtr() << std::flush;
}

void KOVInsLog::WriteTime() {
  const std::time_t now = std::time(nullptr);
  if (LogStream.fail()) return;
  // ctime's text is the 24-character stamp with its own line end; the second
  // line end leaves an empty line after it.
  const char* stamp = std::ctime(&now);
  if (stamp != nullptr) LogStream << stamp << std::flush;
  LogStream << "\n" << std::flush;
}

void KOVInsLog::FinLogFile(KOVUnicodeString title) {
  if (LogStream.fail()) return;
  LogStream << kBanner << std::flush;
  LogStream << title.CastToCharPtr() << std::flush;
  LogStream << "\n" << std::flush;
  WriteTime();
  LogStream << kBanner << std::flush;
  LogStream.close();
}

std::ofstream* KOVInsLog::Getofstream() { return &LogStream; }
