// Init: finds the installation named by KOVInstallPath, loads its table of
// contents, reads its language set, and looks for the SDK beside it.
#include <memory>
#include <string>

#include "KOVINSToc.h"
#include "KOVInsData.h"
#include "KOVInsUtil.h"
#include "KOVMsgCatalog.h"
#include "KOVSystem.h"
#include "TreeLayout.h"
#include "data/KOVInsDataOwners.h"
#include "data/LanguageSet.h"
#include "transactions/record/LoadedTable.h"
#include "transactions/record/TableInfo.h"

namespace {

const char kCatalog[] = "KOVInsData";

// *message becomes the catalog message of `key` (empty default text), with
// `parameter` as its one parameter when it is not null.
void SetMessage(KOVUnicodeString* message, const char* key, const char* parameter) {
  if (message == nullptr) return;
  KOVUnicodeString param(parameter);
  *message = KOVMsgCatalog::BuildMessage(KOVString(kCatalog), KOVString(key),
                                         parameter != nullptr ? &param : nullptr,
                                         parameter != nullptr ? 1 : 0, KOVUnicodeString(""));
}

// The first entry of the ';'-separated `value`, from the left, whose
// control/PRESENT exists. Entries are taken as they stand; an entry whose
// probe path is longer than the platform takes is passed over, never cut.
bool FindInstallation(const std::string& value, std::string* found) {
  std::size_t start = 0;
  while (start < value.size()) {
    const std::size_t semi = value.find(';', start);
    const std::string entry =
        value.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    kovlayout::TreePath probe;
    if (kovlayout::ComposePath(kovlayout::PathKind::kPresent, &probe, entry.c_str()) &&
        KOVFileAccess(probe.c_str(), 0) == 0) {
      *found = entry;
      return true;
    }
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return false;
}

// A new[] text of `folder`'s PRESENT path, composed at its own length.
char* NewPresentPath(const char* folder) {
  const std::size_t size = kovlayout::PathLength(kovlayout::PathKind::kPresent, folder) + 1;
  std::unique_ptr<char[]> path(new char[size]);
  kovlayout::ComposePath(kovlayout::PathKind::kPresent, path.get(), size, folder);
  return path.release();
}

// Loads the table of `presentPath` into `holder`/`field`, which keep it
// whatever comes of the load. 0, or the failure -3 (the library left an
// information message) or -1 (the file could not be read), with its message.
int LoadTable(std::shared_ptr<KOVINSInstToc>& holder, KOVINSInstToc*& field,
              const char* presentPath, KOVUnicodeString* message) {
  {
    TableInfo load;
    field = new LoadedTable(presentPath);
    holder.reset(field);
    if (const char* info = load.Message()) {
      if (message != nullptr) {
        SetMessage(message, "Data.ErrOpenPresent", presentPath);
        message->Append(KOVUnicodeString(info));
      }
      return -3;
    }
  }
  if (field->GetNbToc() == -1) {
    SetMessage(message, "Data.ErrPresent", presentPath);
    return -1;
  }
  return 0;
}

}  // namespace

int KOVInsData::Init(KOVUnicodeString* message) {
  const char* variable = KOVGetEnv("KOVInstallPath");
  if (variable == nullptr || variable[0] == '\0') {
    SetMessage(message, "Data.ErrKOVInstallPath", nullptr);
    return -2;
  }
  const std::string value(variable);
  std::string entry;
  if (!FindInstallation(value, &entry)) {
    SetMessage(message, "Data.ErrKOVInstallPathNoPresent", nullptr);
    return -2;
  }

  // A repeated Init describes the installation it finds now: what an earlier
  // call stored goes first (with its last holder).
  Owners::ReleaseInstallation(*this);

  Owners::Hold(Owned->unloadDirOS, UnloadDirOS, KOVInsNewText(entry.c_str()));
  const std::size_t cut = entry.rfind(KOVPathSeparator);
  Owners::Hold(
      Owned->unloadDir, UnloadDir,
      KOVInsNewText(cut == std::string::npos ? entry.c_str() : entry.substr(0, cut).c_str()));
  Owners::Hold(Owned->presentPath, PresentPath, NewPresentPath(UnloadDirOS));

  int result = LoadTable(Owned->toc, Toc, PresentPath, message);
  if (result != 0) return result;
  GALevel = Toc->GetGALevel();

  Languages = KOVInsReadLanguageSet(UnloadDirOS);

  std::string sdk;
  if (KOVInsFindZEBDir(UnloadDir, &sdk) != 1) return 0;
  Owners::Hold(Owned->unloadDirZEB2, UnloadDirZEB2, KOVInsNewText(sdk.c_str()));
  Owners::Hold(Owned->presentPathZEB2, PresentPathZEB2, NewPresentPath(UnloadDirZEB2));
  if (KOVFileAccess(PresentPathZEB2, 0) != 0) {
    Owners::Release(Owned->tocZEB2, TocZEB2);
    GALevelZEB2 = nullptr;
    return 0;
  }
  result = LoadTable(Owned->tocZEB2, TocZEB2, PresentPathZEB2, message);
  if (result != 0) return result;
  GALevelZEB2 = TocZEB2->GetGALevel();
  return 0;
}
