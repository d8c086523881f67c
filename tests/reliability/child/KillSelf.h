// Ends the calling process at once, as a power cut or a kill would: no
// destructor runs, no buffer is flushed, no file is closed by the program.
#ifndef KOV_TESTS_KILLSELF_H
#define KOV_TESTS_KILLSELF_H

namespace kovtest {

[[noreturn]] void KillSelf();

}  // namespace kovtest

#endif  // KOV_TESTS_KILLSELF_H
