#include "PresentWriter.h"

#include "LoadedTable.h"
#include "TableInfo.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "KOVFileSystem.h"
#include "KOVINSToc.h"
#include "KOVSystem.h"
#include "PlatformRules.h"

namespace kovtxn {
namespace {

int WriteFile(KOVFileSystem* fs, const char* path, const std::string& content) {
  std::unique_ptr<KOVWriteFile> file;
  int error = fs->OpenWrite(path, &file);
  if (error != 0) return error;
  error = file->Append(content.data(), content.size());
  if (error == 0) error = file->Sync();
  int closed = file->Close();
  return error != 0 ? error : closed;
}

// The table in the PRESENT format, with the line ends of a text file. False
// when the table has nothing a reader would take back (it was never read).
bool Serialize(KOVINSToc& table, std::string* text) {
  std::ostringstream out;
  out << table;
  if (!out) return false;
  *text = out.str();
  if (std::strcmp(kTextLineEnd, "\n") == 0) return true;
  std::string converted;
  converted.reserve(text->size() + text->size() / 16);
  for (char c : *text) {
    if (c == '\n') {
      converted += kTextLineEnd;
    } else {
      converted += c;
    }
  }
  text->swap(converted);
  return true;
}

}  // namespace

int WritePresent(KOVINSToc& table, const char* presentPath, const char* tempPath,
                 const char* controlFolder) {
  std::string text;
  if (!Serialize(table, &text)) return EINVAL;
  KOVFileSystem* fs = KOVFileSystem::Current();
  // A file left there by an interrupted run goes first, so that the new one
  // is created afresh: a read-only leftover cannot block it, and a link
  // planted there is removed, never followed.
  KOVResetFileAttributes(tempPath);
  fs->Remove(tempPath);
  int error = WriteFile(fs, tempPath, text);
  if (error == 0) {
    KOVResetFileAttributes(presentPath);
    error = fs->RenameOver(tempPath, presentPath);
  }
  if (error != 0) {
    fs->Remove(tempPath);
    return error;
  }
  // The new PRESENT is in place; a failure to make its name durable leaves
  // nothing to undo.
  fs->SyncFolder(controlFolder);
  if (LoadedTable* loaded = dynamic_cast<LoadedTable*>(&table)) loaded->Wrote(std::move(text));
  return 0;
}

KOVINSInstToc* FreshTable(const KOVINSToc* held, const char* presentPath) {
  if (!held || !presentPath) return nullptr;
  std::string now;
  if (KOVReadWholeFile(presentPath, &now) != 0 || TableMatches(held, now)) return nullptr;
  TableInfo load;
  std::unique_ptr<KOVINSInstToc> fresh(new LoadedTable(presentPath, std::move(now)));
  const bool clean = !load.Message() && fresh->GetNbToc() >= 0;
  return clean ? fresh.release() : nullptr;
}

}  // namespace kovtxn
