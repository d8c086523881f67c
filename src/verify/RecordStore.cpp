/*
 * Writes file records into an installation's records folder and loads them again. Both ways of
 * writing, a whole record at once or file by file through FileRecordWriter, fill a temporary file,
 * sync and close it, and only then rename it to the list's name. The temporary path depends on the
 * installation folder alone, so records of one installation must be written one after another.
 */
#include "RecordStore.h"

#include <cerrno>
#include <memory>

#include "KOVFileSystem.h"
#include "TreeLayout.h"

namespace kovverify {

namespace {

using kovlayout::PathKind;
using kovlayout::TreePath;

int WriteOne(KOVFileSystem* fs, const char* temp, const char* path, const std::string& text) {
  std::unique_ptr<KOVWriteFile> file;
  int error = fs->OpenWrite(temp, &file);
  if (error == 0) error = file->Append(text.data(), text.size());
  if (error == 0) error = file->Sync();
  // Closed even after a failed step, but an earlier error is the one returned. A failed close also
  // stops the rename.
  const int closed = file ? file->Close() : 0;
  if (error == 0) error = closed;
  if (error == 0) error = fs->RenameOver(temp, path);
  if (error != 0) fs->Remove(temp);
  return error;
}

}  // namespace

int WriteFileRecords(const char* install, const KOVInsPayload& payload) {
  KOVFileSystem* fs = KOVFileSystem::Current();
  TreePath folder, temp, path;
  if (!kovlayout::ComposePath(PathKind::kFileRecords, &folder, install) ||
      !kovlayout::ComposePath(PathKind::kFileRecordTemp, &temp, install)) {
    return ENAMETOOLONG;
  }
  if (const int error = fs->CreateFolder(folder.c_str())) return error;
  for (const FileRecord& record : RecordsOf(payload)) {
    if (!kovlayout::ComposePath(PathKind::kFileRecord, &path, install, record.list.c_str())) {
      return ENAMETOOLONG;
    }
    if (const int error = WriteOne(fs, temp.c_str(), path.c_str(), WriteFileRecordText(record))) {
      return error;
    }
  }
  // Makes the renames themselves durable; one sync after the last record covers them all.
  return fs->SyncFolder(folder.c_str());
}

int FileRecordWriter::Begin(const char* install, const KOVInsPayload& head, const std::string& list,
                            bool unsignedPayload) {
  KOVFileSystem* fs = KOVFileSystem::Current();
  TreePath folder, temp, path;
  if (!kovlayout::ComposePath(PathKind::kFileRecords, &folder, install) ||
      !kovlayout::ComposePath(PathKind::kFileRecordTemp, &temp, install) ||
      !kovlayout::ComposePath(PathKind::kFileRecord, &path, install, list.c_str())) {
    return ENAMETOOLONG;
  }
  // Kept as strings because the composed paths end with this call, while Finish still needs both.
  temp_ = temp.c_str();
  path_ = path.c_str();
  error_ = 0;
  buffer_.clear();
  if (const int error = fs->CreateFolder(folder.c_str())) return error;
  if (const int error = fs->OpenWrite(temp_.c_str(), &file_)) return error;
  FileRecord record;
  record.target = head.target;
  record.installFolder = head.install_folder;
  record.list = list;
  record.unsignedPayload = unsignedPayload;
  buffer_ = FileRecordHeadText(record);
  return 0;
}

// Reports nothing itself: a failed write stays in error_ until Finish returns it.
void FileRecordWriter::Add(const KOVInsPayloadFile& file) {
  buffer_ += FileRecordLineText(file);
  if (buffer_.size() >= 64 * 1024) Flush();
}

// After the first error nothing more is appended, so no later lines can follow a gap. The buffer
// is emptied even then, which keeps it from growing through the remaining Add calls.
int FileRecordWriter::Flush() {
  if (error_ == 0 && !buffer_.empty()) error_ = file_->Append(buffer_.data(), buffer_.size());
  buffer_.clear();
  return error_;
}

int FileRecordWriter::Finish() {
  if (!file_) return EBADF;  // never begun
  KOVFileSystem* fs = KOVFileSystem::Current();
  int error = Flush();
  if (error == 0) error = file_->Sync();
  const int closed = file_->Close();
  if (error == 0) error = closed;
  // Released before the rename, since some platforms refuse to rename an open file. A second
  // Finish without a new Begin then gets EBADF.
  file_.reset();
  if (error == 0) error = fs->RenameOver(temp_.c_str(), path_.c_str());
  if (error != 0) fs->Remove(temp_.c_str());
  return error;
}

int SyncFileRecords(const char* install) {
  TreePath folder;
  if (!kovlayout::ComposePath(PathKind::kFileRecords, &folder, install)) return ENAMETOOLONG;
  return KOVFileSystem::Current()->SyncFolder(folder.c_str());
}

int LoadFileRecord(const char* install, const std::string& list, FileRecord* record,
                   RecordFault* fault) {
  TreePath path;
  if (!kovlayout::ComposePath(PathKind::kFileRecord, &path, install, list.c_str())) {
    return ENOENT;  // never written: a record's path always fits
  }
  std::string text;
  if (const int error = KOVReadWholeFile(path.c_str(), &text)) return error;
  if (!ReadFileRecord(text, record, fault)) return EBADMSG;
  if (record->list != list) {
    fault->line = 3;
    fault->reason = "the record of \"" + record->list + "\" under the name of another list";
    return EBADMSG;
  }
  return 0;
}

}  // namespace kovverify
