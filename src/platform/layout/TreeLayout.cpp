/*
 * Turns a path kind into text through WithFormat's sinks: appended to a string and then held to
 * the platform limit, printed into a caller's buffer, or only measured. JoinPath bypasses the
 * formats and shares the same limit check.
 */
#include "TreeLayout.h"

#include <cstdio>

namespace kovlayout {
namespace {

bool Append(std::string& text, const char* part) {
  if (part == nullptr) return false;
  text += part;
  return true;
}

bool Append(std::string& text, char part) {
  text += part;
  return true;
}

// Keeps `path` when it fits, else empties it.
bool Bounded(TreePath* path) {
  if (FitsPlatform(path->text.size())) return true;
  path->text.clear();
  return false;
}

}  // namespace

bool ComposePath(PathKind kind, TreePath* path, const char* folder, const char* name) {
  std::string& text = path->text;
  text.clear();
  // The fold appends left to right and stops at the first null part, so a null `name` leaves the
  // folder and separator behind until the clear below.
  const bool whole = WithFormat(kind, folder, name, [&text](const char*, auto... parts) {
    return (Append(text, parts) && ...);
  });
  if (whole) return Bounded(path);
  text.clear();
  return false;
}

bool JoinPath(const char* head, char separator, const char* tail, TreePath* path) {
  std::string& text = path->text;
  text.assign(head);
  if (separator != '\0') text += separator;
  text += tail;
  return Bounded(path);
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
    // With no buffer, snprintf only counts: folder "/a" and kControlFolder give 2 + 1 + 7 = 10.
    const int counted = std::snprintf(nullptr, 0, format, args...);
    length = counted > 0 ? static_cast<std::size_t>(counted) : 0;
    return true;
  });
  return length;
}

}  // namespace kovlayout
