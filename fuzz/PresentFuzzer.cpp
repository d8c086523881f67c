// Fuzz target: the PRESENT reader and writer.
//
// Whatever the bytes, a load must not crash, leak or read out of bounds, and
// its answers must agree with each other. A text that loads without an
// information message must come back through the writer in the canonical
// form: writing, reading the written text and writing again gives the same
// bytes, and the second load brings no message either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "KOVINSToc.h"

namespace {

// Reaches the loader that reads a text instead of a file.
class TextToc : public KOVINSToc {
 public:
  explicit TextToc(const std::string& text) { LoadFromText("PRESENT", text); }
};

// Takes the information message out; true when there was one.
bool TakeInfoMsg() {
  char* text = nullptr;
  KOVINSToc::sGetInfoMsg(text);
  const bool any = text != nullptr && *text != '\0';
  KOVINSToc::sClearInfoMsg();
  return any;
}

std::string Write(KOVINSToc& toc, bool* ok) {
  std::ostringstream out;
  out << toc;
  *ok = !out.fail();
  return out.str();
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  KOVINSToc::sResetInfoMsg();
  TextToc toc(text);
  const bool faulty = TakeInfoMsg();

  const int tocs = toc.GetNbToc();
  Check(tocs >= 0);
  Check(faulty == (toc.GetGALevel() == nullptr));
  Check(toc.GetSPKLevel(1) >= toc.GetSPKLevel(0));
  Check((toc.GetHFXName() == nullptr) == (toc.GetHFXLevel() == 0));

  KOVINSStockNameInst names;
  for (int kind : {KOVINSPkgComponent, KOVINSPkgProduct, KOVINSPkgConfig, KOVINSPkgPackage}) {
    toc.GetPackageInst(kind, KOVINSTypeAll, &names, 1);
  }
  for (unsigned i = 0; i < names.GetNbName(); ++i) {
    Check(toc.IsInstalled(names.GetName(i), KOVINSTypeAll) == 1);
  }

  bool written = false;
  const std::string first = Write(toc, &written);
  Check(written == !faulty);
  if (faulty) return 0;

  KOVINSToc::sResetInfoMsg();
  TextToc again(first);
  Check(!TakeInfoMsg());
  const std::string second = Write(again, &written);
  Check(written && second == first);
  Check(again.GetNbToc() == tocs);

  // Removing every item, then the hot fix, must leave a table that still
  // writes and reads back.
  for (unsigned i = 0; i < names.GetNbName(); ++i) {
    KOVINSToc::sResetInfoMsg();
    again.Remove(names.GetName(i), KOVINSTypeAll);
    KOVINSToc::sClearInfoMsg();
  }
  if (const char* hotFix = again.GetHFXName()) {
    const std::string name(hotFix);
    again.Remove(name.c_str(), KOVINSTypeAll);
    Check(again.GetHFXName() == nullptr);
  }
  const std::string emptied = Write(again, &written);
  Check(written);
  KOVINSToc::sResetInfoMsg();
  TextToc reread(emptied);
  Check(!TakeInfoMsg());
  return 0;
}
