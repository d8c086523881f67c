// The information-message stream: a collection of the operations' texts,
// opened, handed out and closed by the caller.
#include "KOVInsData.h"
#include "data/KOVInsDataOwners.h"
#include "data/KOVInsMsgBuffer.h"

void KOVInsData::InitDataMsg() {
  Owners::ReleaseDataMsg(*this);
  auto channel = std::make_shared<KOVInsDataMsgChannel>();
  DataMsgBuf = &channel->buffer;
  DataMsgStream = &channel->stream;
  Owned->dataMsg = std::move(channel);
}

void KOVInsData::GetDataMsg(char*& text) {
  if (DataMsgBuf == nullptr) {
    text = nullptr;
    return;
  }
  // The terminator goes into the buffer itself, not through the stream, and
  // only once: a text handed out again stays the same.
  text = DataMsgBuf->HandOver();
}

void KOVInsData::ClearDataMsg() { Owners::ReleaseDataMsg(*this); }
