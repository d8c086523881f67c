// The delta of one changed file, as make-sp and make-hotfix write it into a
// payload: made from OLD's file to NEW's through the delta codec, the three
// files hashed as they are read and written.
#ifndef QXINSTUTIL_PAYLOADDELTA_H
#define QXINSTUTIL_PAYLOADDELTA_H

#include <cstdint>
#include <string>

#include "KOVInsPayload.h"

namespace payloadtext {

// Writes the delta from `base` (of `base_size` bytes) to `target` (of
// `target_size`) to the new file `out`. 0 with `*delta` (but its path and
// carriage) and the target's size and SHA-256 in `*file` set; else an errno
// value with `*error` naming the file (EAGAIN for a file whose size changed
// while it was read), and `out` left for the caller to remove.
int WritePayloadDelta(const std::string& base, std::uint64_t base_size, const std::string& target,
                      std::uint64_t target_size, const std::string& out, KOVInsPayloadDelta* delta,
                      KOVInsPayloadFile* file, std::string* error);

}  // namespace payloadtext

#endif  // QXINSTUTIL_PAYLOADDELTA_H
