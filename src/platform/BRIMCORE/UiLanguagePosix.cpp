/*
 * Gives an empty code on every call, reading no environment variable.
 */
#include "UiLanguage.h"

namespace kovcatalog {

std::string UiLanguage() { return std::string(); }

}  // namespace kovcatalog
