/*
 * Builds messages from a key, a default text and parameters, and writes them to a stream; events
 * go separately to a handler. WarnSkipped goes through Report, which ends in Line. A null stream
 * or handler silences only its own output.
 */
#include "TxnMessages.h"

#include <cstdio>
#include <cstring>
#include <ostream>

#include "KOVInsData.h"
#include "KOVInsMsg.h"
#include "KOVMsgCatalog.h"
#include "KOVString.h"
#include "KOVUnicodeString.h"

namespace kovtxn {

namespace {
const char kCatalog[] = "KOVInsData";
const int kMaxParams = 3;
}  // namespace

// Copied into a string because a later strerror call may overwrite its buffer.
std::string ErrorText(int error) { return std::strerror(error); }

Reporter::Reporter(std::ostream* stream, MessageBuilder builder, const char* operation,
                   const char* warnKey, KOVInsTxnEvents* events)
    : stream_(stream),
      builder_(builder),
      operation_(operation),
      warnKey_(warnKey),
      events_(events) {}

void Reporter::Report(const char* key, const std::string& defaultText,
                      std::initializer_list<const char*> params) const {
  KOVUnicodeString values[kMaxParams];
  int count = 0;
  for (const char* param : params) {
    // Values past the third are dropped without notice, so a message with four parameters needs a
    // larger kMaxParams.
    if (count == kMaxParams) break;
    values[count++] = param;
  }
  KOVUnicodeString message;
  if (builder_ == MessageBuilder::kInsMsg) {
    message = KOVInsMsg(KOVString(kCatalog), KOVString(key), KOVUnicodeString(defaultText.c_str()),
                        values, count);
  } else {
    message = KOVMsgCatalog::BuildMessage(KOVString(kCatalog), KOVString(key), values, count,
                                          KOVUnicodeString(defaultText.c_str()));
  }
  Line(message.ConvertToChar());
}

void Reporter::Line(const char* text) const {
  // std::endl flushes, so each line is handed on before the next step starts.
  if (stream_) *stream_ << text << std::endl;
}

void Reporter::Event(int event, const char* path, int error) const {
  if (events_) events_->OnTxnEvent(event, path, error);
}

void Reporter::WarnSkipped(const char* entry, const char* listPath, const char* reason) const {
  // The operation name goes only into the default text; the parameters leave it out, which keeps
  // them within kMaxParams.
  Report(warnKey_,
         KOVInsComposeText("Warning %s - Entry %s of %s was left alone: %s\n", operation_, entry,
                           listPath, reason),
         {entry, listPath, reason});
}

}  // namespace kovtxn
