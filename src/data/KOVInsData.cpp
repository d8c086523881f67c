// The life of a KOVInsData: construction, copies that share what the original
// holds, destruction, and the replacement of a table by the rollback.
#include "KOVInsData.h"

#include <cstring>

#include "KOVINSToc.h"
#include "data/KOVInsDataOwners.h"

KOVInsProgress::~KOVInsProgress() = default;

// The size counts the NUL, so "abc" takes 4 bytes. The copy comes from new[] because the string
// holders in Owners let go with delete[]. `text` must not be null, since strlen reads it at once.
char* KOVInsNewText(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  char* copy = new char[size];
  std::memcpy(copy, text, size);
  return copy;
}

// Everything starts out null or zero except Owned. The other members dereference Owned without a
// test, so an Owners has to exist from construction to destruction, even while nothing is
// installed.
KOVInsData::KOVInsData()
    : Toc(nullptr),
      TocZEB2(nullptr),
      UnloadDir(nullptr),
      UnloadDirOS(nullptr),
      UnloadDirZEB2(nullptr),
      GALevel(nullptr),
      GALevelZEB2(nullptr),
      SPLevel(0),
      LastSPLevel(0),
      SPLevelZEB2(0),
      LastSPLevelZEB2(0),
      PresentPath(nullptr),
      PresentPathZEB2(nullptr),
      DataMsgBuf(nullptr),
      DataMsgStream(nullptr),
      HFXName(nullptr),
      HFXLevel(0),
      Languages(0),
      Owned(new Owners),
      Progress(nullptr) {}

// The raw fields are copied as they are, and the new Owners adds one holder to each shared
// resource, so the pointers stay good whichever object goes first. Each object has its own Owners:
// replacing a table or setting the jobs in one leaves the other as it was.
KOVInsData::KOVInsData(const KOVInsData& other)
    : Toc(other.Toc),
      TocZEB2(other.TocZEB2),
      UnloadDir(other.UnloadDir),
      UnloadDirOS(other.UnloadDirOS),
      UnloadDirZEB2(other.UnloadDirZEB2),
      GALevel(other.GALevel),
      GALevelZEB2(other.GALevelZEB2),
      SPLevel(other.SPLevel),
      LastSPLevel(other.LastSPLevel),
      SPLevelZEB2(other.SPLevelZEB2),
      LastSPLevelZEB2(other.LastSPLevelZEB2),
      PresentPath(other.PresentPath),
      PresentPathZEB2(other.PresentPathZEB2),
      DataMsgBuf(other.DataMsgBuf),
      DataMsgStream(other.DataMsgStream),
      HFXName(other.HFXName),
      HFXLevel(other.HFXLevel),
      Languages(other.Languages),
      Owned(new Owners(*other.Owned)),
      Progress(other.Progress) {}

KOVInsData& KOVInsData::operator=(const KOVInsData& other) {
  if (this == &other) return *this;
  // What the target held goes with its last holder; the GA level and hot-fix
  // name pointed into the target's tables, so they are replaced too.
  *Owned = *other.Owned;
  Toc = other.Toc;
  TocZEB2 = other.TocZEB2;
  UnloadDir = other.UnloadDir;
  UnloadDirOS = other.UnloadDirOS;
  UnloadDirZEB2 = other.UnloadDirZEB2;
  GALevel = other.GALevel;
  GALevelZEB2 = other.GALevelZEB2;
  SPLevel = other.SPLevel;
  LastSPLevel = other.LastSPLevel;
  SPLevelZEB2 = other.SPLevelZEB2;
  LastSPLevelZEB2 = other.LastSPLevelZEB2;
  PresentPath = other.PresentPath;
  PresentPathZEB2 = other.PresentPathZEB2;
  DataMsgBuf = other.DataMsgBuf;
  DataMsgStream = other.DataMsgStream;
  HFXName = other.HFXName;
  HFXLevel = other.HFXLevel;
  Languages = other.Languages;
  Progress = other.Progress;
  return *this;
}

// The order of release is spelled out by the two calls rather than left to the order of the
// members in Owners. Both reach their holders through Owned, so it is deleted last. Progress is
// not released, because the object only borrows it.
KOVInsData::~KOVInsData() {
  Owners::ReleaseInstallation(*this);
  Owners::ReleaseDataMsg(*this);
  delete Owned;
  Owned = nullptr;
}

void KOVInsData::Owners::ReleaseInstallation(KOVInsData& data) {
  Owners& owned = *data.Owned;
  Release(owned.presentPath, data.PresentPath);
  Release(owned.toc, data.Toc);
  Release(owned.presentPathZEB2, data.PresentPathZEB2);
  Release(owned.tocZEB2, data.TocZEB2);
  Release(owned.unloadDirOS, data.UnloadDirOS);
  Release(owned.unloadDir, data.UnloadDir);
  Release(owned.unloadDirZEB2, data.UnloadDirZEB2);
  // Tables set aside by refreshTable go here as well, which ends the life of the texts handed out
  // from them.
  owned.retired.clear();
  // These belong to the tables: never released here.
  data.GALevel = nullptr;
  data.GALevelZEB2 = nullptr;
  data.HFXName = nullptr;
  data.HFXLevel = 0;
  data.Languages = 0;
}

// The raw pointers are cleared before the holder lets go, so they never point at a destroyed
// stream. When a copy still shares the channel, only this object's share ends.
void KOVInsData::Owners::ReleaseDataMsg(KOVInsData& data) {
  data.DataMsgStream = nullptr;
  data.DataMsgBuf = nullptr;
  data.Owned->dataMsg.reset();
}

kovtxn::Installation KOVInsData::Owners::Select(const KOVInsData& data, int selector) {
  return kovtxn::SelectInstallation(selector, data.UnloadDir, data.UnloadDirOS, data.UnloadDirZEB2,
                                    data.PresentPath, data.PresentPathZEB2, data.Toc, data.TocZEB2);
}

// Takes over `table`, which may be null, for the installation that the selector names. The old
// table is destroyed here unless a copy or `retired` still holds it.
void KOVInsData::ReplaceTable(int selector, KOVINSInstToc* table) {
  const bool main = Owners::Select(*this, selector).main;
  std::shared_ptr<KOVINSInstToc>& holder = main ? Owned->toc : Owned->tocZEB2;
  // Holding the same pointer again would make reset() delete the very table that is to be kept, so
  // Hold is skipped; the values below are still read afresh.
  if (holder.get() != table) Owners::Hold(holder, main ? Toc : TocZEB2, table);
  if (main) {
    // These pointers lead into the table, so they must be taken again whenever it changes, or they
    // would point into the one just released. The hot-fix values exist for the main installation
    // only.
    GALevel = table != nullptr ? table->GetGALevel() : nullptr;
    HFXName = table != nullptr ? table->GetHFXName() : nullptr;
    HFXLevel = table != nullptr ? KOVInsHFXLevelOf(table->GetHFXLevel()) : 0;
  } else {
    GALevelZEB2 = table != nullptr ? table->GetGALevel() : nullptr;
  }
}

// Only the pointer is kept, and copies take it along, so the progress object must outlive each
// KOVInsData that may still use it.
void KOVInsData::SetProgress(KOVInsProgress* progress) { Progress = progress; }
