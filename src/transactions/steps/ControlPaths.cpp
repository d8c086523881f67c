/*
 * Composes a path from the format that WithFormat hands its callback, in a string without a fixed
 * size.
 */
#include "ControlPaths.h"

#include "TxnMessages.h"

namespace kovtxn {

std::string ShowPath(PathKind kind, const char* folder, const char* name) {
  std::string shown;
  kovlayout::WithFormat(kind, folder, name, [&shown](const char* format, auto... args) {
    shown = KOVInsComposeText(format, args...);
    return true;
  });
  return shown;
}

}  // namespace kovtxn
