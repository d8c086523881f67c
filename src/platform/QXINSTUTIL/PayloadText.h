// What the payload reader, its rules and its maker share.
#ifndef QXINSTUTIL_PAYLOADTEXT_H
#define QXINSTUTIL_PAYLOADTEXT_H

#include <string>

namespace payloadtext {

// `path` with A-Z made a-z: two paths that fold to the same text are one
// file where names are compared without case (Windows).
std::string FoldedPath(const std::string& path);

}  // namespace payloadtext

#endif  // QXINSTUTIL_PAYLOADTEXT_H
