/*
 * Puts two different sinks on WithFormat's single description of the paths: one composes into a
 * bounded buffer, the other only measures.
 */
#include "TreeLayout.h"

#include <cstdio>

namespace kovlayout {

bool ComposePath(PathKind kind, TreePath* path, const char* folder, const char* name) {
  return ComposePath(kind, path->text, sizeof path->text, folder, name);
}

bool ComposePath(PathKind kind, char* buffer, std::size_t size, const char* folder,
                 const char* name) {
  return WithFormat(kind, folder, name, [buffer, size](const char* format, auto... args) {
    return KOVComposePath(buffer, size, format, args...) == 1;
  });
}

std::size_t PathLength(PathKind kind, const char* folder, const char* name) {
  std::size_t length = 0;
  WithFormat(kind, folder, name, [&length](const char* format, auto... args) {
    // Given a null buffer of size 0, snprintf writes nothing and returns the full length, so
    // KOV_MAX_PATH does not limit the result: kControlFolder below "/a" gives 10.
    const int counted = std::snprintf(nullptr, 0, format, args...);
    length = counted > 0 ? static_cast<std::size_t>(counted) : 0;
    return true;
  });
  return length;
}

}  // namespace kovlayout
