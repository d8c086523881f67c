// The folder of trusted keys used when KOVTrustedKeys is not set: local
// configuration of the machine, where an administrator puts the public keys of
// the vendors whose payloads may be installed. One implementation per platform.
#ifndef QXINSTUTIL_TRUSTEDKEYSDEFAULT_H_
#define QXINSTUTIL_TRUSTEDKEYSDEFAULT_H_

#include <string>

// The folder's absolute path; it need not exist.
std::string KOVInsDefaultTrustedKeyFolder();

#endif  // QXINSTUTIL_TRUSTEDKEYSDEFAULT_H_
