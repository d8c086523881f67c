// The helper program of the process tests: runs one transaction on the
// installation of KOVInstallPath, killing itself at a chosen changing call.
//
//   kov_txn_child OPERATION KILL_AT RESULT_FILE
//
// OPERATION is commit10, rollback10, rollback20 or removehfx. KILL_AT is the
// number of the changing file-system call (1 = the first) at which the
// process kills itself before making it; 0 runs to the end. A run that ends
// writes "<result> <changing calls>" into RESULT_FILE.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "KOVFileSystem.h"
#include "KOVInsData.h"
#include "KillSelf.h"
#include "TxnOperation.h"

namespace {

class KillingFileSystem : public KOVFileSystemWrapper {
 public:
  KillingFileSystem(KOVFileSystem* target, long killAt)
      : KOVFileSystemWrapper(target), killAt_(killAt) {}
  long calls() const { return calls_; }

  int OpenWrite(const char* path, std::unique_ptr<KOVWriteFile>* file) override {
    Change();
    return KOVFileSystemWrapper::OpenWrite(path, file);
  }
  int Remove(const char* path) override {
    Change();
    return KOVFileSystemWrapper::Remove(path);
  }
  int Rename(const char* from, const char* to) override {
    Change();
    return KOVFileSystemWrapper::Rename(from, to);
  }
  int RenameOver(const char* from, const char* to) override {
    Change();
    return KOVFileSystemWrapper::RenameOver(from, to);
  }
  int ResetAttributes(const char* path) override {
    Change();
    return KOVFileSystemWrapper::ResetAttributes(path);
  }
  int CreateFolder(const char* path) override {
    Change();
    return KOVFileSystemWrapper::CreateFolder(path);
  }
  int SyncFolder(const char* path) override {
    Change();
    return KOVFileSystemWrapper::SyncFolder(path);
  }

 private:
  void Change() {
    if (++calls_ == killAt_) kovtest::KillSelf();
  }
  long killAt_;
  long calls_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kov_txn_child OPERATION KILL_AT RESULT_FILE\n");
    return 2;
  }
  KillingFileSystem fs(KOVFileSystem::Default(), std::atol(argv[2]));
  KOVFileSystem::SetCurrent(&fs);
  KOVInsData data;
  if (data.Init(nullptr) != 0) return 3;
  const int result = kovtest::RunTxnOperation(data, argv[1]);
  KOVFileSystem::SetCurrent(nullptr);
  std::FILE* out = std::fopen(argv[3], "w");
  if (!out) return 4;
  std::fprintf(out, "%d %ld\n", result, fs.calls());
  std::fclose(out);
  return 0;
}
