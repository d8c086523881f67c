/*
 * Holds a text as a std::string and hands it out as a C string; a null pointer becomes the empty
 * text.
 */
#include "KOVString.h"

KOVString::KOVString() = default;
KOVString::KOVString(const char* text) : text_(text ? text : "") {}
KOVString::KOVString(const KOVString& other) = default;
KOVString& KOVString::operator=(const KOVString& other) = default;
KOVString::~KOVString() = default;

const char* KOVString::CastToCharPtr() const { return text_.c_str(); }
bool KOVString::IsEmpty() const { return text_.empty(); }
