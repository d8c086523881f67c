// The shared ownership behind the pointer fields of KOVInsData.
//
// Copies of a KOVInsData share its strings, tables and message stream. Each
// object holds one std::shared_ptr per owned resource beside the raw field
// that points into it; a resource is released once, when its last holder lets
// go (strings with delete[], tables through their virtual destructor, the
// message stream before its buffer). The raw fields stay what every operation
// reads; these holders only decide when a resource goes.
//
// Rule for code that changes an owned field: change it through Hold (or
// KOVInsData::ReplaceTable for a table), never by assigning the field alone.
#ifndef KOVINSDATAOWNERS_H
#define KOVINSDATAOWNERS_H

#include <memory>
#include <ostream>
#include <vector>

#include "KOVINSToc.h"
#include "KOVInsData.h"
#include "data/KOVInsMsgBuffer.h"
#include "transactions/Installation.h"
#include "transactions/TxnObject.h"

// The information-message stream and its buffer, released stream first.
struct KOVInsDataMsgChannel {
  KOVInsDataMsgChannel() : stream(&buffer) {}
  KOVInsMsgBuffer buffer;  // declared first, so destroyed after the stream
  std::ostream stream;
};

struct KOVInsData::Owners {
  std::shared_ptr<KOVINSInstToc> toc;
  std::shared_ptr<KOVINSInstToc> tocZEB2;
  std::shared_ptr<char[]> unloadDir;
  std::shared_ptr<char[]> unloadDirOS;
  std::shared_ptr<char[]> unloadDirZEB2;
  std::shared_ptr<char[]> presentPath;
  std::shared_ptr<char[]> presentPathZEB2;
  std::shared_ptr<KOVInsDataMsgChannel> dataMsg;
  KOVInsFileFindings* fileFindings = nullptr;  // not owned; see SetFileFindings
  // Tables a transaction found stale and loaded anew: the texts handed out
  // from them stay valid until the installation is let go.
  std::vector<std::shared_ptr<KOVINSInstToc>> retired;
  KOVInsTxnEvents* events = nullptr;  // not owned
  bool allowUnsigned = false;         // SetAllowUnsigned: installs take unsigned payloads
  int jobs = 1;                       // SetJobs: workers of the file work, 1 for none
  int lockTimeout = -1;               // SetLockTimeout: seconds; negative waits as long as it takes

  // Lets go of what `holder` held (releasing it when this was its last
  // holder), then holds `value`, and points `field` at it.
  template <typename T, typename Field>
  static void Hold(std::shared_ptr<T>& holder, Field*& field, Field* value) {
    holder.reset(value);
    field = value;
  }
  // Lets go of what `holder` held and points `field` nowhere.
  template <typename Holder, typename Field>
  static void Release(Holder& holder, Field*& field) {
    holder.reset();
    field = nullptr;
  }

  // Lets go of everything that Init stores, in the destructor's order, and
  // clears the values taken from the tables. The message stream stays.
  static void ReleaseInstallation(KOVInsData& data);
  // Lets go of the message stream and its buffer.
  static void ReleaseDataMsg(KOVInsData& data);
  // The installation that `selector` names in `data`.
  static kovtxn::Installation Select(const KOVInsData& data, int selector);
  // What a transaction on that installation may use of `data`.
  static kovtxn::TxnObject Object(KOVInsData& data, int selector);
};

// The hot-fix level as the object keeps it: the low 8 bits of the table's
// level, taken as a signed value (200 gives -56).
inline signed char KOVInsHFXLevelOf(int level) {
  const int low = level & 0xFF;
  return static_cast<signed char>(low > 127 ? low - 256 : low);
}

// A new[] copy of `text`, NUL-terminated; the caller holds it.
char* KOVInsNewText(const char* text);

#endif  // KOVINSDATAOWNERS_H
