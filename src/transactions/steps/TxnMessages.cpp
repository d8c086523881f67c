/*
 * Turns a message key and its parameters into catalog text, with a default text supplied, and
 * writes it with a line end to the operation's stream. Skipped entries and failed steps are
 * reported this way too, and one counter collects those that leave the operation unfinished.
 * FailIncomplete reports that count and returns the result code, so it belongs after the last
 * step.
 */
#include "TxnMessages.h"

#include "KOVFileSystem.h"

#include <cstdio>
#include <cstring>
#include <ostream>

#include "EntryReasons.h"
#include "KOVFileSystem.h"
#include "KOVInsData.h"
#include "KOVInsMsg.h"
#include "KOVMsgCatalog.h"
#include "KOVString.h"
#include "KOVUnicodeString.h"
#include "messages/DefaultTexts.h"

namespace kovtxn {

namespace {
const char kCatalog[] = "KOVInsData";
// As many as a catalog text can place: {1} to {9}.
const int kMaxParams = 9;
}  // namespace

std::string ErrorText(int error) { return KOVErrorText(error); }

Reporter::Reporter(std::ostream* stream, MessageBuilder builder, const char* warnKey,
                   KOVInsTxnEvents* events)
    : stream_(stream), builder_(builder), warnKey_(warnKey), events_(events) {}

void Reporter::Report(const char* key, std::initializer_list<const char*> params) const {
  KOVUnicodeString values[kMaxParams];
  int count = 0;
  for (const char* param : params) {
    // A tenth parameter and later ones are dropped, which keeps the writes inside the array.
    if (count == kMaxParams) break;
    values[count++] = param;
  }
  const KOVUnicodeString defaultText = KOVInsDefaultMessage(key, values, count);
  KOVUnicodeString message;
  if (builder_ == MessageBuilder::kInsMsg) {
    message = KOVInsMsg(KOVString(kCatalog), KOVString(key), defaultText, values, count);
  } else {
    message = KOVMsgCatalog::BuildMessage(KOVString(kCatalog), KOVString(key), values, count,
                                          defaultText);
  }
  Line(message.ConvertToChar());
}

void Reporter::Line(const char* text) const {
  if (stream_) *stream_ << text << std::endl;
}

void Reporter::Event(int event, const char* path, int error) const {
  if (events_) events_->OnTxnEvent(event, path, error);
}

bool Reporter::StopRequested() const { return events_ != nullptr && events_->StopRequested(); }

void Reporter::WarnSkipped(const char* entry, const char* listPath, const char* reason) const {
  // The event carries the list's path, not the entry, and goes out even when there is no stream
  // for the warning.
  Event(KOVInsTxnEvents::kSkippedEntry, listPath, 0);
  Report(warnKey_, {entry, listPath, reason});
}

void Reporter::LeftAlone(const char* entry, const char* listPath, const char* reason) const {
  WarnSkipped(entry, listPath, reason);
  // Other reasons only warn, so they do not make the operation incomplete.
  if (LeftForTheTree(reason)) ++failedSteps_;
}

void Reporter::StepFailed(const char* path, int error) const {
  ++failedSteps_;
  const std::string reason = ErrorText(error);
  Report(Key("WarnStepFailed").c_str(), {path, reason.c_str()});
}

int Reporter::FailIncomplete() const {
  const std::string count = std::to_string(failedSteps_);
  Report(Key("ErrIncomplete").c_str(), {count.c_str()});
  return kIncomplete;
}

std::string Reporter::Key(const char* reason) const {
  // The operation's keys share the prefix of its skipped-entry warning.
  const char* dot = std::strchr(warnKey_, '.');
  // With "Commit.WarnSkippedEntry" the dot is at 6, so 7 characters stay and "WarnStepFailed"
  // gives "Commit.WarnStepFailed"; without a dot the reason stands alone.
  return std::string(warnKey_, dot ? static_cast<std::size_t>(dot - warnKey_) + 1 : 0) + reason;
}

}  // namespace kovtxn
