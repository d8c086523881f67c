// kovbench-files: the check of installed files against their records, timed
// against its baseline on the same tree.
//
//   make      writes an installation below --root: --files N files of
//             --size bytes (1,000 a folder), one package delivering them,
//             its record written by the library's writer
//   check     Init (not timed), then CheckFiles(10) with --jobs J (1 by
//             default), which must answer 1
//   baseline  reads the record and, in one loop, reads and hashes each file
//             with the same SHA-256 and block size, comparing the digests
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "BenchArgs.h"
#include "KOVFileSystem.h"
#include "KOVInsData.h"
#include "KOVSha256.h"
#include "KOVSystem.h"
#include "RecordStore.h"

using namespace kovbench;

namespace {

// Make, Check and Baseline all find the tree through this path. Its last part must match the
// payload's install_folder and the "win/" that starts the recorded file names.
std::string Install(const std::string& root) { return root + "/Tree/win"; }

// Takes the digest from Final, so the whole content must have gone through Update before.
std::string Hex(KOVSha256& hash) {
  unsigned char digest[KOV_SHA256_SIZE];
  if (hash.Final(digest) != 0) Fail("SHA-256 failed");
  return KOVSha256Hex(digest);
}

void WriteFile(const std::string& path, const std::string& content) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // The close is tested too, because buffered bytes may reach the disk, and fail, no sooner than
  // that. The file is closed only after a full write; otherwise Fail ends the program.
  if (!file || std::fwrite(content.data(), 1, content.size(), file) != content.size() ||
      std::fclose(file) != 0) {
    Fail("cannot write " + path);
  }
}

void Make(const BenchArgs& args) {
  const std::string install = Install(args.shape.root);
  KOVFileSystem* fs = KOVFileSystem::Current();
  // Parents stand before their children, so each folder's parent has been handled when its turn
  // comes.
  for (const std::string& folder : {args.shape.root + "/Tree", install, install + "/control",
                                    install + "/data"}) {
    if (fs->CreateFolder(folder.c_str()) != 0) Fail("cannot create " + folder);
  }
  WriteFile(install + "/control/PRESENT",
            "KOVINS-PRESENT 1\ntoc GA R1\nitem product Bench\ntoc SP 1 SP1\n"
            "item package Bench.SP1 Bench\n");
  KOVInsPayload payload;
  payload.install_folder = "win";
  payload.level = 1;
  payload.name = "SP1";
  payload.packages.push_back({"Bench.SP1", "Bench", {}, {}});
  // The fixed seed makes the same sequence on each run, so two trees made with the same options
  // hold the same bytes.
  std::mt19937_64 random(1);
  std::string content(static_cast<std::size_t>(args.shape.contentSize), '\0');
  for (long i = 0; i < args.shape.files; ++i) {
    char folder[32], name[32];
    // File 2500 becomes d00002/f0002500.bin. The folder is created at every thousandth file,
    // before the first file that goes into it.
    std::snprintf(folder, sizeof folder, "d%05ld", i / 1000);
    std::snprintf(name, sizeof name, "f%07ld.bin", i);
    const std::string relative = std::string("win/data/") + folder;
    if (i % 1000 == 0) {
      const std::string path = args.shape.root + "/Tree/" + relative;
      if (fs->CreateFolder(path.c_str()) != 0) Fail("cannot create " + path);
    }
    // Fills whole words of 8 bytes; a shorter tail keeps its zeros. With 20 bytes, 16 are random
    // and the last 4 are zero. The generator runs on from file to file, so the words are drawn
    // anew for each.
    for (std::size_t at = 0; at + 8 <= content.size(); at += 8) {
      const std::uint64_t word = random();
      content.replace(at, 8, reinterpret_cast<const char*>(&word), 8);
    }
    WriteFile(args.shape.root + "/Tree/" + relative + "/" + name, content);
    KOVSha256 hash;
    hash.Update(content.data(), content.size());
    payload.packages[0].files.push_back({relative + "/" + name, content.size(), Hex(hash), false});
  }
  // Written last, once the payload holds the path, size and digest of every file.
  if (const int error = kovverify::WriteFileRecords(install.c_str(), payload)) {
    Fail("cannot write the record: " + std::to_string(error));
  }
  PrintResult({{"files", static_cast<double>(args.shape.files)}});
}

double Check(const BenchArgs& args) {
  KOVSetEnv("KOVInstallPath", Install(args.shape.root).c_str());
  KOVInsData data;
  if (data.Init(nullptr) != 0) Fail("Init failed");
  data.SetJobs(args.jobs);
  const auto start = std::chrono::steady_clock::now();
  const int result = data.CheckFiles(10);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  // A time is returned just for the expected answer, so a check that ended otherwise can't pass
  // for a fast one.
  if (result != 1) Fail("CheckFiles returned " + std::to_string(result));
  return took.count();
}

double Baseline(const BenchArgs& args) {
  // This time includes reading the record, whereas Check starts its clock after Init.
  const auto start = std::chrono::steady_clock::now();
  std::string record;
  const std::string path = Install(args.shape.root) + "/control/.kovhash/Bench.SP1";
  if (KOVReadWholeFile(path.c_str(), &record) != 0) Fail("cannot read " + path);
  constexpr std::size_t kBlock = 1 << 20;
  const std::unique_ptr<char[]> buffer(new char[kBlock]);
  std::istringstream lines(record);
  long checked = 0;
  // Reads word by word: anything but "file" is skipped, and "file" is followed by four fields.
  // Size and flag are read to step past them. The paths must hold no blanks, which is true of
  // those Make creates.
  for (std::string word, file, size, sha, flag; lines >> word;) {
    if (word != "file") continue;
    lines >> file >> size >> sha >> flag;
    std::unique_ptr<KOVReadFile> in;
    const std::string full = args.shape.root + "/Tree/" + file;
    if (KOVFileSystem::Current()->OpenRead(full.c_str(), &in) != 0) Fail("cannot open " + full);
    KOVSha256 hash;
    int error = 0;
    // A file cut short needs no test here, as its digest then differs from the recorded one.
    for (long long n; (n = in->Read(buffer.get(), kBlock, &error)) > 0;) {
      hash.Update(buffer.get(), static_cast<std::size_t>(n));
    }
    if (Hex(hash) != sha) Fail(file + " differs");
    ++checked;
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  // Catches a record with too few or too many files, so --files must be the number that was given
  // to "make".
  if (checked != args.shape.files) Fail("the record lists " + std::to_string(checked));
  return took.count();
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "kovbench-files make|check|baseline --root DIR --kind sp --files N --size B [--jobs J]";
  const BenchArgs args = ParseArgs(argc, argv, usage);
  // Returns early because Make prints its own result line; the other two share the one below.
  if (args.operation == "make") {
    Make(args);
    return 0;
  }
  double ms = 0;
  if (args.operation == "check") {
    ms = Check(args);
  } else if (args.operation == "baseline") {
    ms = Baseline(args);
  } else {
    Fail(std::string("unknown operation; ") + usage);
  }
  PrintResult({{"ms", ms}, {"rss_kib", static_cast<double>(PeakRssKiB())}});
  return 0;
}
