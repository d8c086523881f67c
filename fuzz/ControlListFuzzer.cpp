// Fuzz target: the deletion of the backups a whole control list names (the
// pass of a commit), in a small in-memory tree with two installations and a
// folder outside it.
//
// The input is the main installation's control list. Whatever it holds
// (random words, over-long words, "..", ".\"-leads, the names of control
// files of either installation), the pass ends, no file outside the base
// folder is touched, and of the control folders only the list's own entry's
// backup may go.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EntrySteps.h"
#include "FolderSteps.h"
#include "FolderWork.h"
#include "FuzzTree.h"
#include "KOVFileSystem.h"
#include "KOVSystem.h"
#include "TxnMessages.h"
#include "TxnProgress.h"
#include "WordReader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Content(KOVFileSystem& fs, const std::string& path) {
  std::unique_ptr<KOVReadFile> file;
  if (fs.OpenRead(path.c_str(), &file) != 0) return "<missing>";
  std::string content;
  char buffer[256];
  int error = 0;
  for (long long n; (n = file->Read(buffer, sizeof buffer, &error)) > 0;) {
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string sep(1, KOVPathSeparator);
  auto path = [&sep](std::string p) {
    for (char& c : p) {
      if (c == '/') c = sep[0];
    }
    return p;
  };
  const std::string listPath = path("/T/win/control/List");
  // Files no pass may touch: outside the base folder, and in either
  // installation's control folder (each with a backup an entry could name).
  const std::vector<std::string> kept = {
      path("/out/keep"),
      path("/out/keep.beforeSPK"),
      path("/T/win/control/PRESENT"),
      path("/T/win/control/PRESENT.beforeSPK"),
      path("/T/win/control/SPK.list"),
      path("/T/win/control/SPK.list.beforeSPK"),
      path("/T/win/control/Other.SP3"),
      path("/T/win/control/Other.SP3.beforeSPK"),
      path("/T/win/control/.kovtxn.beforeSPK"),
      path("/T/ZEB2/control/PRESENT"),
      path("/T/ZEB2/control/PRESENT.beforeSPK"),
      path("/T/ZEB2/control/SPK.list.beforeSPK"),
      listPath,
  };
  KOVOverlayFileSystem files(nullptr);
  for (const std::string& file : kept) Check(kovfuzz::AddFile(files, file, file, sep[0]));
  kovfuzz::AddFile(files, listPath, text, sep[0]);
  kovfuzz::AddFile(files, listPath + ".beforeSPK", "self", sep[0]);
  kovfuzz::AddFile(files, path("/T/win/bin/a.dll.beforeSPK"), "a", sep[0]);
  KOVScopedFileSystem use(&files);

  kovtxn::Folders folders;
  const std::string install = path("/T/win"), base = path("/T"), other = path("/T/ZEB2");
  folders.install = install.c_str();
  folders.base = base.c_str();
  folders.other = other.c_str();
  kovtxn::Reporter report(nullptr, kovtxn::MessageBuilder::kInsMsg, "Commit.WarnSkippedEntry");
  kovtxn::ProgressMeter progress(nullptr, "commit");
  kovtxn::TouchedFolders touched;
  kovtxn::WordReader list;
  Check(list.Open(listPath.c_str()) == 0);
  std::unique_ptr<kovtxn::FolderWork> work =
      kovtxn::BackupWork(1, touched, listPath.c_str(), folders, report, progress);
  Check(kovtxn::HandBackups(*work, list, listPath.c_str(), folders.base) == 0);
  work->Finish();
  list.Close();

  for (const std::string& file : kept) {
    Check(Content(files, file) == (file == listPath ? text : file));
  }
  return 0;
}
