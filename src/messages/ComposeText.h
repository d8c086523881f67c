// The library's default texts: a printf-style format composed in a buffer as
// large as the text needs, so that a long path, name or version is never cut
// and never overruns.
#ifndef QXINSTDATA_MESSAGES_COMPOSETEXT_H
#define QXINSTDATA_MESSAGES_COMPOSETEXT_H

#include <string>

#include "KOVSystem.h"

std::string KOVInsComposeText(const char* format, ...) KOV_PRINTF_FORMAT(1, 2);

#endif  // QXINSTDATA_MESSAGES_COMPOSETEXT_H
