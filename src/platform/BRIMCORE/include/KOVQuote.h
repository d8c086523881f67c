// Text shown to a person, made harmless: what comes from a payload, a tree,
// a list or a table may hold bytes that a terminal acts on (CR, ESC and its
// sequences, the other C0 controls, DEL, the C1 controls) or bytes that are
// not UTF-8. Every text that leaves the programs for a terminal, a log or a
// caller's message goes through KOVQuoteText once, at the point where it
// leaves (kovinst's output, the information-message stream handed out, the
// install log).
#ifndef KOVQUOTE_H
#define KOVQUOTE_H

#include <string>

#include "BRIMCORE_export.h"

// `text` with each byte of a control character (U+0000 to U+001F, U+007F,
// U+0080 to U+009F) and each byte that begins no well-formed UTF-8 sequence
// written as \xNN (two lowercase hexadecimal digits), as ls and git quote
// names; everything else as it is (a backslash too, as Windows paths hold
// them). With `keep_line_ends` an LF stays an LF (a text of several
// lines); without, it is \x0a too (one line, whose name must not start
// another). Quoting a quoted text changes nothing.
BRIMCORE_EXPORT std::string KOVQuoteText(const std::string& text, bool keep_line_ends);

// True when `text` is well-formed UTF-8 throughout (controls included).
BRIMCORE_EXPORT bool KOVIsUtf8(const std::string& text);

#endif  // KOVQUOTE_H
