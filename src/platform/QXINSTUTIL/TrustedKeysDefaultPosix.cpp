// On POSIX the trusted keys live in the system's configuration folder that the
// build names (/etc/qxinstdata/trusted-keys for a copy installed under /usr).
#include "TrustedKeysDefault.h"

#ifndef KOV_TRUSTED_KEYS_DEFAULT_DIR
#error "KOV_TRUSTED_KEYS_DEFAULT_DIR must name the folder of trusted keys"
#endif

std::string KOVInsDefaultTrustedKeyFolder() { return KOV_TRUSTED_KEYS_DEFAULT_DIR; }
