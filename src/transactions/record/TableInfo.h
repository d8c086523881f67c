// TableInfo: one use of the table library's information message.
//
// The library reports trouble while loading or removing through one message
// per process. A TableInfo resets it when made and clears it when it goes,
// so that a call between the two is judged by its own message alone, and
// the text it hands out stays valid for as long as the TableInfo lives.
#ifndef KOV_DATA_TABLEINFO_H
#define KOV_DATA_TABLEINFO_H

#include "KOVINSToc.h"

class TableInfo {
 public:
  TableInfo() { KOVINSToc::sResetInfoMsg(); }
  ~TableInfo() { KOVINSToc::sClearInfoMsg(); }
  TableInfo(const TableInfo&) = delete;
  TableInfo& operator=(const TableInfo&) = delete;

  // The message the calls since construction left; null when they left none.
  const char* Message() const {
    char* info = nullptr;
    KOVINSToc::sGetInfoMsg(info);
    return (info && *info) ? info : nullptr;
  }
};

#endif  // KOV_DATA_TABLEINFO_H
