/*
 * Finds the default text of a message key, places the parameters in it and offers the result to
 * the catalog as the text to fall back on. KOVInsMessage is the outer step: it calls
 * KOVInsDefaultMessage, which in turn looks the key up with KOVInsDefaultText.
 */
#include "messages/DefaultTexts.h"

#include <cstring>

#include "KOVInsMsg.h"
#include "KOVString.h"

// Searches the table from its start, and the first row with an equal key wins. `key` must not be
// null, as strcmp reads it. The returned text is a string literal: it lasts as long as the program
// and must not be released.
const char* KOVInsDefaultText(const char* key) {
  for (const KOVInsDefault& entry : kKOVInsDefaults) {
    if (std::strcmp(entry.key, key) == 0) return entry.text;
  }
  return "";
}

// A key without a row gives a message built from the empty text, not an error, so a misspelled key
// shows up just as missing output.
KOVUnicodeString KOVInsDefaultMessage(const char* key, KOVUnicodeString* params, int count) {
  return KOVMsg(KOVUnicodeString(KOVInsDefaultText(key))).BuildMessage(params, count);
}

KOVUnicodeString KOVInsMessage(const char* key, KOVUnicodeString* params, int count) {
  // The default message is composed on each call, before the catalog is asked. `params` and
  // `count` are passed a second time because a text found in the catalog still has its own {1} to
  // {9} to be filled.
  return KOVInsMsg(KOVString("KOVInsData"), KOVString(key),
                   KOVInsDefaultMessage(key, params, count), params, count);
}
