// The information message: one text per process. A text already handed out by
// sGetInfoMsg stays where it is until the message is reset or cleared, even
// when more is added later: the longer text is then built in new storage and
// the old one kept aside (each text is its own heap object, so moving it
// aside never moves its characters).
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "InfoMessage.h"
#include "KOVINSToc.h"

namespace {

struct InfoMessage {
  std::mutex mutex;
  std::unique_ptr<std::string> text;  // null: no message
  bool handedOut = false;
  std::vector<std::unique_ptr<std::string>> retired;
};

InfoMessage& Message() {
  static InfoMessage message;
  return message;
}

void Empty(InfoMessage& message) {
  message.text.reset();
  message.retired.clear();
  message.handedOut = false;
}

}  // namespace

void KOVINSAppendInfoMsg(const std::string& text) {
  if (text.empty()) return;
  InfoMessage& message = Message();
  std::lock_guard<std::mutex> lock(message.mutex);
  if (!message.text) {
    message.text = std::make_unique<std::string>(text);
  } else if (message.handedOut) {
    auto longer = std::make_unique<std::string>(*message.text + text);
    message.retired.push_back(std::move(message.text));
    message.text = std::move(longer);
    message.handedOut = false;
  } else {
    *message.text += text;
  }
}

void KOVINSToc::sResetInfoMsg() {
  InfoMessage& message = Message();
  std::lock_guard<std::mutex> lock(message.mutex);
  Empty(message);
}

void KOVINSToc::sGetInfoMsg(char*& text) {
  InfoMessage& message = Message();
  std::lock_guard<std::mutex> lock(message.mutex);
  if (!message.text) return;
  text = &(*message.text)[0];
  message.handedOut = true;
}

void KOVINSToc::sClearInfoMsg() {
  InfoMessage& message = Message();
  std::lock_guard<std::mutex> lock(message.mutex);
  Empty(message);
}
