// kovbench-install: an install of a service pack of N replaced files, timed,
// by the library or by its limit.
//
//   kovbench-install library|limit --root DIR --files N --size BYTES [--jobs N]
//
// Not timed: an installation below DIR (control/PRESENT, N files of BYTES
// bytes in folders of 1,000) and a payload in DIR/PAY that replaces every
// one of them. Timed: `library` runs InstallSP(DIR/PAY, 10) (unsigned
// payloads allowed: signing costs one check of a small file); `limit` does
// per file what an install must at least do: one create-write of the new
// file under a temporary name, one batch flush of all of them (syncfs), then
// one rename of the old file to its backup and one of the new one into its
// place. `--jobs` is the library's SetJobs (1 by default). Prints {"ms": ...,
// "rss_kib": ...}.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "KOVInsData.h"
#include "KOVInsPayload.h"
#include "KOVSha256.h"
#include "KOVSystem.h"

using namespace kovbench;

namespace {

std::string Relative(long i) {
  return "data/d" + std::to_string(i / 1000) + "/f" + std::to_string(i) + ".dat";
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "kovbench-install library|limit --root DIR --files N --size BYTES [--jobs N]";
  if ((argc != 8 && argc != 10) || std::strcmp(argv[2], "--root") != 0 ||
      std::strcmp(argv[4], "--files") != 0 || std::strcmp(argv[6], "--size") != 0 ||
      (argc == 10 && std::strcmp(argv[8], "--jobs") != 0)) {
    Fail(usage);
  }
  const int jobs = argc == 10 ? std::atoi(argv[9]) : 1;
  const std::string mode = argv[1];
  const std::string root = argv[3];
  const long files = std::atol(argv[5]);
  const std::size_t size = static_cast<std::size_t>(std::atol(argv[7]));
  const std::string install = root + "/win";

  // The installation and the payload.
  MakeFolder(install, 0777);
  MakeFolder(install + "/control", 0777);
  WriteFile(install + "/control/PRESENT", "KOVINS-PRESENT 1\ntoc GA R1\nitem product Core\n");
  WriteFile(install + "/control/Core.toc", "");
  WriteFile(install + "/LevelSPK.txt", "1\n");
  MakeFolder(install + "/data", 0777);
  MakeFolder(root + "/PAY", 0777);
  MakeFolder(root + "/PAY/files", 0777);
  MakeFolder(root + "/PAY/files/win", 0777);
  MakeFolder(root + "/PAY/files/win/data", 0777);
  const std::string oldContent(size, 'o'), newContent(size, 'n');
  // The payload's manifest is made in a scope of its own: the timed side's
  // peak memory is its own, not this program's copy of a million file lines.
  {
    KOVInsPayload payload;
    payload.install_folder = "win";
    payload.level = 2;
    payload.name = "SP2";
    KOVInsPayloadPackage package;
    package.name = "Core.SP2";
    package.product = "Core";
    unsigned char digest[KOV_SHA256_SIZE];
    KOVSha256 hash;
    hash.Update(newContent.data(), newContent.size());
    hash.Final(digest);
    const std::string hex = KOVSha256Hex(digest);
    for (long i = 0; i < files; ++i) {
      if (i % 1000 == 0) {
        MakeFolder(install + "/data/d" + std::to_string(i / 1000), 0777);
        MakeFolder(root + "/PAY/files/win/data/d" + std::to_string(i / 1000), 0777);
      }
      WriteFile(install + "/" + Relative(i), oldContent);
      WriteFile(root + "/PAY/files/win/" + Relative(i), newContent);
      package.files.push_back({"win/" + Relative(i), size, hex, false});
    }
    // The manifest lists a package's files in byte order of their paths.
    std::sort(
        package.files.begin(), package.files.end(),
        [](const KOVInsPayloadFile& a, const KOVInsPayloadFile& b) { return a.path < b.path; });
    payload.packages.push_back(std::move(package));
    WriteFile(root + "/PAY/" KOVINS_PAYLOAD_MANIFEST, KOVInsWritePayload(payload));
  }
  ::sync();
  ResetPeakRss();

  const auto start = std::chrono::steady_clock::now();
  if (mode == "library") {
    KOVSetEnv("KOVInstallPath", install.c_str());
    KOVInsData data;
    KOVUnicodeString message;
    if (const int result = data.Init(&message)) Fail("Init returned " + std::to_string(result));
    data.InitDataMsg();
    data.SetAllowUnsigned(1);
    data.SetJobs(jobs);
    const int result = data.InstallSP((root + "/PAY").c_str(), 10);
    if (result != 0 && result != 1) {
      char* text = nullptr;
      data.GetDataMsg(text);
      Fail("InstallSP returned " + std::to_string(result) + ": " + (text ? text : ""));
    }
  } else if (mode == "limit") {
    std::vector<std::string> temps;
    temps.reserve(static_cast<std::size_t>(files));
    for (long i = 0; i < files; ++i) {
      temps.push_back(install + "/" + Relative(i) + ".Temp");
      WriteFile(temps.back(), newContent);
    }
    const int fd = ::open(install.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) Fail("syncfs failed");
    ::close(fd);
    for (long i = 0; i < files; ++i) {
      const std::string listed = install + "/" + Relative(i);
      if (::rename(listed.c_str(), (listed + ".beforeSPK").c_str()) != 0 ||
          ::rename(temps[static_cast<std::size_t>(i)].c_str(), listed.c_str()) != 0) {
        Fail("rename failed for " + listed);
      }
    }
  } else {
    Fail(usage);
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  PrintResult({{"ms", took.count()}, {"rss_kib", static_cast<double>(PeakRssKiB())}});
  return 0;
}
