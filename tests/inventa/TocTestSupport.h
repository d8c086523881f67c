// Helpers of the table-of-contents tests: a table loaded from a string, the
// information message taken as a std::string, and the sample installation.
#ifndef KOV_TESTS_INVENTA_TOCTESTSUPPORT_H
#define KOV_TESTS_INVENTA_TOCTESTSUPPORT_H

#include <sstream>
#include <string>

#include "KOVINSToc.h"

namespace kovtest {

// A table read from `text`, as if it were the content of `fileName`.
class TextToc : public KOVINSToc {
 public:
  TextToc(const std::string& text, const char* fileName = "PRESENT") {
    LoadFromText(fileName, text);
  }
};

// Takes and clears the library's information message ("" when there is none).
inline std::string TakeInfoMsg() {
  char* text = nullptr;
  KOVINSToc::sGetInfoMsg(text);
  std::string taken = text ? text : "";
  KOVINSToc::sClearInfoMsg();
  return taken;
}

inline std::string Written(KOVINSToc& toc) {
  std::ostringstream out;
  out << toc;
  return out.str();
}

// An installation at GA R2026 with SP2 and SP3 and hot fix HF3_7, in the
// canonical form.
inline const std::string& SampleToc() {
  static const std::string text =
      "KOVINS-PRESENT 1\n"
      "toc GA R2026\n"
      "item product DesignCore\n"
      "item product Drafting\n"
      "item config DesignSuite\n"
      "toc SP 2 SP2\n"
      "item package DesignCore.SP2 DesignCore\n"
      "item package Drafting.SP2 Drafting\n"
      "toc SP 3 SP3\n"
      "item package DesignCore.SP3 DesignCore\n"
      "item package Drafting.SP3 Drafting\n"
      "item product Rendering\n"
      "item package Rendering.SP3 Rendering\n"
      "toc HF 7 HF3_7\n"
      "item package HF3_7.DesignCore DesignCore\n";
  return text;
}

}  // namespace kovtest

#endif  // KOV_TESTS_INVENTA_TOCTESTSUPPORT_H
