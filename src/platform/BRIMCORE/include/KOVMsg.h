// KOVMsg: one message of a catalog, as KOVMsgCatalog::GetCatalogMsg returns it.
#ifndef KOVMSG_H
#define KOVMSG_H

#include "BRIMCORE_export.h"
#include "KOVUnicodeString.h"

class BRIMCORE_EXPORT KOVMsg {
 public:
  // An empty message: the catalog has no (non-empty) text for the key.
  KOVMsg();
  explicit KOVMsg(const KOVUnicodeString& text);

  // Non-zero when the catalog has no message for the key.
  int IsEmpty() const;

  // The text with {k} (k from 1 to 9) replaced by params[k-1] for each k not
  // above `count`. A placeholder beyond the parameters given stays as it is;
  // the array is never read past `count`. A null array counts as no parameter.
  KOVUnicodeString BuildMessage(const KOVUnicodeString* params, int count) const;

 private:
  KOVUnicodeString text_;
  bool empty_;
};

#endif  // KOVMSG_H
