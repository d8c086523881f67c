// The library's information message, shared by its files: one per process,
// guarded by a mutex (KOVINSToc::sResetInfoMsg, sGetInfoMsg, sClearInfoMsg
// are its public side).
#ifndef INVENTA_INFOMESSAGE_H
#define INVENTA_INFOMESSAGE_H

#include <string>

// Adds `text` (one or more whole lines) to the information message.
void KOVINSAppendInfoMsg(const std::string& text);

#endif  // INVENTA_INFOMESSAGE_H
