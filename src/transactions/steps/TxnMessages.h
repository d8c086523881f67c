// The messages of the transactions: default texts composed to any length and
// catalog messages written into the information-message stream.
#ifndef KOV_TRANSACTIONS_TXNMESSAGES_H
#define KOV_TRANSACTIONS_TXNMESSAGES_H

#include <initializer_list>
#include <iosfwd>
#include <string>

#include "KOVSystem.h"
#include "messages/ComposeText.h"

class KOVInsTxnEvents;

namespace kovtxn {

// The result of a transaction some of whose file steps failed: what was done
// stays, the record with it, and running it again once the cause is gone
// finishes it.
const int kIncomplete = -13;

// The C library's text for an errno value, as a string.
std::string ErrorText(int error);

// How an operation builds its messages: through KOVInsMsg, or through the
// framework's static KOVMsgCatalog::BuildMessage.
enum class MessageBuilder { kInsMsg, kCatalog };

// Reports the failures and warnings of one operation. Every message comes from
// the catalog "KOVInsData" with the library's default text, and is written,
// followed by an end of line, into `stream` when it is not null; without a
// stream it is dropped. The reporter does not own the stream.
class Reporter {
 public:
  // `warnKey` is the key of the operation's skipped-entry warning
  // ("Commit.WarnSkippedEntry"); its other keys share its prefix.
  Reporter(std::ostream* stream, MessageBuilder builder, const char* warnKey,
           KOVInsTxnEvents* events = nullptr);

  // The message of `key` with its parameters, its default text the
  // library's own (messages/DefaultTexts.h).
  void Report(const char* key, std::initializer_list<const char*> params) const;
  // `text` on a line of its own.
  void Line(const char* text) const;
  // A file entry of the control list `listPath` that was left alone.
  void WarnSkipped(const char* entry, const char* listPath, const char* reason) const;
  // The same warning for an entry left alone by a pass over the entries:
  // where `reason` is the tree's state (LeftForTheTree), it also counts as a
  // failed step, so that its package stays pending for the rerun.
  void LeftAlone(const char* entry, const char* listPath, const char* reason) const;
  // A step on `path` that failed with the errno value `error`, leaving the
  // file otherwise than the completed operation would: warned about and
  // counted. A missing file or backup (ENOENT) is no failure: callers do not
  // report it.
  void StepFailed(const char* path, int error) const;
  // The number of failed steps so far.
  int failedSteps() const { return failedSteps_; }
  // Ends an operation whose steps failed: its error naming how many, -13.
  int FailIncomplete() const;
  // Tells the caller's event sink (KOVInsTxnEvents), when there is one.
  void Event(int event, const char* path, int error) const;
  // Whether the caller's event sink asks for a stop; false without one.
  bool StopRequested() const;
  // Whether there is an event sink to ask.
  bool HasEvents() const { return events_ != nullptr; }

 private:
  // The operation's key for `reason` ("WarnStepFailed").
  std::string Key(const char* reason) const;

  std::ostream* stream_;
  MessageBuilder builder_;
  const char* warnKey_;
  mutable int failedSteps_ = 0;  // steps are reported through a const reporter
  KOVInsTxnEvents* events_;
};

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_TXNMESSAGES_H
