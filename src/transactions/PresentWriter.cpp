#include "PresentWriter.h"

#include <memory>
#include <sstream>
#include <string>

#include "KOVFileSystem.h"
#include "KOVINSToc.h"
#include "KOVSystem.h"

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

}  // namespace

int WritePresent(KOVINSToc& table, const char* presentPath, const char* tempPath,
                 const char* controlFolder) {
  std::ostringstream text;
  text << table;
  KOVFileSystem* fs = KOVFileSystem::Current();
  int error = WriteFile(fs, tempPath, text.str());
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
  return 0;
}

}  // namespace kovtxn
