// What the payload reader, its rules and its maker share.
#ifndef QXINSTUTIL_PAYLOADTEXT_H
#define QXINSTUTIL_PAYLOADTEXT_H

#include <string>

namespace payloadtext {

// `path` under Unicode simple case folding (CaseFold.cpp), bytes that are
// not UTF-8 as they are: two paths that fold to the same text are one file
// where names are compared without case (Windows).
std::string FoldedPath(const std::string& path);

// `folder` joined with the '/'-separated `relative`, in the platform's form.
std::string Join(const std::string& folder, const std::string& relative);

}  // namespace payloadtext

#endif  // QXINSTUTIL_PAYLOADTEXT_H
