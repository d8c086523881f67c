// The install utilities.
#ifndef KOVINSUTIL_H
#define KOVINSUTIL_H

#include <string>

#include "KOVUnicodeString.h"
#include "QXINSTUTIL_export.h"

// Looks for the developer SDK installed beside the product: the folder
// <parent><separator>ZEB2. Returns 1 when it exists and its path fits in 259
// characters, the path then written into `buffer` (260 characters); 0
// otherwise, the buffer untouched.
QXINSTUTIL_EXPORT int KOVInsCheckZEBDir(char* parent, char* buffer);

// The same search for a path of any length the platform takes (KOVPathLimit):
// 1 when <parent><separator>ZEB2 is a folder, its path then in `*folder`; 0
// otherwise (also for a null argument), `*folder` untouched.
QXINSTUTIL_EXPORT int KOVInsFindZEBDir(const char* parent, std::string* folder);

// Checks the product's own prerequisites: the os record of the requirements
// (the least operating-system version, compared as dotted numbers) and the
// arch record (the processor architecture, compared exactly); see
// KOVDumpConfig.h. Returns 0 when they are met. Returns -1 when not, or when
// the requirements file cannot be read or is malformed, with `explanation`
// (which may be null) set to an English text of one or more lines, each ended
// by a line end, saying why; untouched on success.
QXINSTUTIL_EXPORT int KOVInsPrereq(KOVUnicodeString* explanation);

#endif  // KOVINSUTIL_H
