// The helper program of the process tests: runs one transaction on the
// installation of KOVInstallPath, killing itself at a chosen changing call.
//
//   kov_txn_child OPERATION KILL_AT RESULT_FILE [JOBS]
//
// OPERATION is commit10, rollback10, rollback20, removehfx, installsp:FOLDER or
// installhfx:FOLDER (TxnOperation.h). KILL_AT is the
// number of the changing file-system call (1 = the first) at which the
// process kills itself before making it; 0 runs to the end. A negative
// KILL_AT -N pauses instead before the N-th call, holding the lock: it writes
// RESULT_FILE.paused and goes on once RESULT_FILE.go exists. A run that ends
// writes "<result> <changing calls>" into RESULT_FILE. JOBS (1 unless
// given) is the transaction's number of workers; the calls are counted
// whichever thread makes them.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "KOVFileSystem.h"
#include "KOVInsData.h"
#include "KOVSystem.h"
#include "KillSelf.h"
#include "TxnOperation.h"

namespace {

class KillingFileSystem : public KOVFileSystemWrapper {
 public:
  KillingFileSystem(KOVFileSystem* target, long killAt, std::string pauseFile)
      : KOVFileSystemWrapper(target), killAt_(killAt), pause_(std::move(pauseFile)) {}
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
    const long call = ++calls_;
    if (call == killAt_) kovtest::KillSelf();
    if (call == -killAt_) Pause();
  }
  // Says it holds the lock, then waits for the test's word to go on.
  void Pause() {
    if (std::FILE* said = std::fopen((pause_ + ".paused").c_str(), "w")) std::fclose(said);
    while (KOVFileAccess((pause_ + ".go").c_str(), 0) != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  long killAt_;
  std::string pause_;
  std::atomic<long> calls_{0};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: kov_txn_child OPERATION KILL_AT RESULT_FILE [JOBS]\n");
    return 2;
  }
  KillingFileSystem fs(KOVFileSystem::Default(), std::atol(argv[2]), argv[3]);
  KOVFileSystem::SetCurrent(&fs);
  KOVInsData data;
  if (data.Init(nullptr) != 0) return 3;
  if (argc == 5) data.SetJobs(std::atoi(argv[4]));
  const int result = kovtest::RunTxnOperation(data, argv[1]);
  KOVFileSystem::SetCurrent(nullptr);
  std::FILE* out = std::fopen(argv[3], "w");
  if (!out) return 4;
  std::fprintf(out, "%d %ld\n", result, fs.calls());
  std::fclose(out);
  return 0;
}
