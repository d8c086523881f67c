// The layout of KOVInsData, fixed for good.
//
// Install tools construct a KOVInsData in their own memory (on the stack, as
// a member, with new) using the size their copy of the header gave them, and
// a derived class reaches the protected fields at the offsets it was built
// with. A tool built against one release keeps working with the next only if
// neither moves, so a build whose layout differs stops here. New state goes
// behind the private pointer Owned, never into a new field
// (docs/compatibility.md). The numbers are the same on x86_64 Linux and
// x86_64 Windows: pointers are 8 bytes, int 4, on both.
#include <cstddef>

#include "KOVInsData.h"

namespace {

// Reaches the protected fields by deriving; adds nothing, so its layout is
// KOVInsData's. Its nested Check, a member, may name them.
struct Layout : KOVInsData {
  struct Check;
};

// offsetof in a class whose fields differ in access is conditionally
// supported: GCC and Clang support it for a class without virtual bases,
// which this is, and warn all the same.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif

struct Layout::Check {
  static_assert(sizeof(KOVInsData) == 136, "the size of KOVInsData is part of the interface");
  static_assert(sizeof(Layout) == sizeof(KOVInsData), "Layout must add nothing");
  static_assert(offsetof(Layout, Toc) == 0, "KOVInsData::Toc moved");
  static_assert(offsetof(Layout, TocZEB2) == 8, "KOVInsData::TocZEB2 moved");
  static_assert(offsetof(Layout, UnloadDir) == 16, "KOVInsData::UnloadDir moved");
  static_assert(offsetof(Layout, UnloadDirOS) == 24, "KOVInsData::UnloadDirOS moved");
  static_assert(offsetof(Layout, UnloadDirZEB2) == 32, "KOVInsData::UnloadDirZEB2 moved");
  static_assert(offsetof(Layout, GALevel) == 40, "KOVInsData::GALevel moved");
  static_assert(offsetof(Layout, GALevelZEB2) == 48, "KOVInsData::GALevelZEB2 moved");
  static_assert(offsetof(Layout, SPLevel) == 56, "KOVInsData::SPLevel moved");
  static_assert(offsetof(Layout, LastSPLevel) == 60, "KOVInsData::LastSPLevel moved");
  static_assert(offsetof(Layout, SPLevelZEB2) == 64, "KOVInsData::SPLevelZEB2 moved");
  static_assert(offsetof(Layout, LastSPLevelZEB2) == 68, "KOVInsData::LastSPLevelZEB2 moved");
  static_assert(offsetof(Layout, PresentPath) == 72, "KOVInsData::PresentPath moved");
  static_assert(offsetof(Layout, PresentPathZEB2) == 80, "KOVInsData::PresentPathZEB2 moved");
  static_assert(offsetof(Layout, DataMsgBuf) == 88, "KOVInsData::DataMsgBuf moved");
  static_assert(offsetof(Layout, DataMsgStream) == 96, "KOVInsData::DataMsgStream moved");
  static_assert(offsetof(Layout, HFXName) == 104, "KOVInsData::HFXName moved");
  static_assert(offsetof(Layout, HFXLevel) == 112, "KOVInsData::HFXLevel moved");
  static_assert(offsetof(Layout, Languages) == 116, "KOVInsData::Languages moved");
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace
