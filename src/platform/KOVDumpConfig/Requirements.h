// The requirements of the product: the file named by KOVPrereqFile, or the
// platform's built-in defaults. The format is described in KOVDumpConfig.h and
// docs/requirements.md. The parser and the loader are exported for the tests
// and for tools that check a requirements file before shipping it.
#ifndef KOVDUMPCONFIG_REQUIREMENTS_H
#define KOVDUMPCONFIG_REQUIREMENTS_H

#include <string>

#include "KOVDumpConfig.h"
#include "KOVDumpConfig_export.h"

// Parses `text` as a requirements file. On success returns true and fills
// `*out` (its source left as it was). On failure returns false and leaves in
// `*out` nothing required and an error "line N: reason" in English.
KOVDumpConfig_EXPORT bool KOVParseRequirements(const std::string& text,
                                               KOVDumpConfig::Requirements* out);

// The built-in defaults of this platform, written as a requirements file
// (one source file per platform).
KOVDumpConfig_EXPORT const char* KOVDefaultRequirementsText();

// The requirements in force: the file named by KOVPrereqFile, read through the
// file-system seam, or the built-in defaults when the variable is unset or
// empty. A file that cannot be read or parsed gives nothing required and the
// error, naming the file.
KOVDumpConfig_EXPORT KOVDumpConfig::Requirements KOVLoadRequirements();

#endif  // KOVDUMPCONFIG_REQUIREMENTS_H
