// kovbench-hostile: what a hostile manifest costs before the install refuses
// it, timed: one read and one hash each, whatever it holds.
//
//   kovbench-hostile CASE --root DIR [--key PEM --signature FILE]
//
// Not timed: an installation below DIR and a payload in DIR/PAY. Timed,
// InstallSP with unsigned payloads not allowed:
//   unsigned       a 1 MB manifest without a signature (-21);
//   sparse         a sparse 10 GiB manifest, 4 KiB on disk (-20);
//   bad-signature  the 1 MB manifest with the signature file
//                  FILE, made for another manifest by the trusted key PEM (-23).
// (A collision-built list of paths is kovbench-manifest's.) Prints {"ms": ..., "rss_kib": ...,
// "result": ...}; a result other than the case's fails the run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "KOVFileSystem.h"
#include "KOVInsData.h"
#include "KOVInsPayload.h"
#include "KOVSystem.h"

using namespace kovbench;

namespace {

const std::string kHash(64, 'a');

// A manifest of `files` file lines of about 100 bytes, in folders of 1,000.
std::string Ordinary(long files) {
  std::vector<std::string> paths;
  for (long i = 0; i < files; ++i) {
    paths.push_back("win/data/d" + std::to_string(i / 1000) + "/f" + std::to_string(i) + ".dat");
  }
  std::sort(paths.begin(), paths.end());
  std::string text = "KOVINS-PAYLOAD 1\ntarget main win\nsp 2 SP2\npackage Core.SP2 Core\n";
  for (const std::string& path : paths) text += "file " + path + " 0 " + kHash + " rw\n";
  return text;
}

std::string ReadFile(const std::string& path) {
  std::string text;
  if (KOVReadWholeFile(path.c_str(), &text) != 0) Fail("cannot read " + path);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "kovbench-hostile CASE --root DIR [--key PEM --signature FILE]";
  if ((argc != 4 && argc != 8) || std::strcmp(argv[2], "--root") != 0 ||
      (argc == 8 &&
       (std::strcmp(argv[4], "--key") != 0 || std::strcmp(argv[6], "--signature") != 0))) {
    Fail(usage);
  }
  const std::string kind = argv[1];
  const std::string root = argv[3];
  const std::string install = root + "/win";
  const std::string manifest = root + "/PAY/" KOVINS_PAYLOAD_MANIFEST;
  MakeFolder(install, 0755);
  MakeFolder(install + "/control", 0755);
  WriteFile(install + "/control/PRESENT", "KOVINS-PRESENT 1\ntoc GA R1\nitem product Core\n");
  WriteFile(install + "/control/Core.toc", "");
  WriteFile(install + "/LevelSPK.txt", "1\n");
  MakeFolder(root + "/PAY", 0755);
  int expected = 0;
  if (kind == "unsigned") {
    WriteFile(manifest, Ordinary(10000));
    expected = -21;
  } else if (kind == "sparse") {
    WriteFile(manifest, "");
    if (::truncate(manifest.c_str(), 10ll << 30) != 0) Fail("cannot make a sparse manifest");
    expected = -20;
  } else if (kind == "bad-signature") {
    if (argc != 8) Fail(usage);
    WriteFile(manifest, Ordinary(10000));
    WriteFile(root + "/PAY/" KOVINS_PAYLOAD_SIGNATURE, ReadFile(argv[7]));
    MakeFolder(root + "/keys", 0755);
    WriteFile(root + "/keys/vendor.pem", ReadFile(argv[5]));
    KOVSetEnv("KOVTrustedKeys", (root + "/keys").c_str());
    expected = -23;
  } else {
    Fail(usage);
  }
  ::sync();
  ResetPeakRss();

  const auto start = std::chrono::steady_clock::now();
  KOVSetEnv("KOVInstallPath", install.c_str());
  KOVInsData data;
  KOVUnicodeString message;
  if (const int init = data.Init(&message)) Fail("Init returned " + std::to_string(init));
  data.InitDataMsg();
  data.SetAllowUnsigned(0);
  const int result = data.InstallSP((root + "/PAY").c_str(), 10);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (result != expected) {
    Fail(kind + ": InstallSP returned " + std::to_string(result) + ", not " +
         std::to_string(expected));
  }
  PrintResult({{"ms", took.count()},
               {"rss_kib", static_cast<double>(PeakRssKiB())},
               {"result", static_cast<double>(result)}});
  return 0;
}
