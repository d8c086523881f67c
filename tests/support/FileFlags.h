// The immutable flag of a file or folder (Linux, FS_IOC_SETFLAGS), which
// root can set: a file the transactions cannot change, for the tests of
// failed steps and of the dry run's checks. POSIX only.
#ifndef KOV_TESTS_FILEFLAGS_H
#define KOV_TESTS_FILEFLAGS_H

#include <string>

namespace kovtest {

// Sets or clears the immutable flag of `path`; 0, or the errno value of the
// refusal (a file system without the flag, or no right to set it).
int SetImmutable(const std::string& path, bool on);

}  // namespace kovtest

#endif  // KOV_TESTS_FILEFLAGS_H
