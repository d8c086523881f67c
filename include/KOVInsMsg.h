// KOVInsMsg: a catalog message with a default text.
#ifndef KOVINSMSG_H
#define KOVINSMSG_H

#include "KOVString.h"
#include "KOVUnicodeString.h"
#include "QXINSTDATA_export.h"

// The text of `key` in the message catalog `catalog`, with the first `count`
// strings of `params` put into it. When the catalog is loaded but has no text
// for the key, `defaultText` unchanged, or "No default message " when it is
// empty; when no catalog file is found, `defaultText`, or "No default message"
// when it is empty; when the catalog cannot be read, "No message". The result
// belongs to the caller. Never fails.
QXINSTDATA_EXPORT KOVUnicodeString KOVInsMsg(const KOVString& catalog, const KOVString& key,
                                             const KOVUnicodeString& defaultText,
                                             KOVUnicodeString* params, const int& count);

#endif  // KOVINSMSG_H
