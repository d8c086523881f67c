// The delta codec on one pair of files, for bench/run's delta rows:
//
//   kovbench-delta make OLD NEW DELTA    writes the delta from OLD to NEW
//   kovbench-delta apply OLD DELTA OUT   builds OUT from OLD and DELTA
//   kovbench-delta copy NEW OUT          copies NEW to OUT (the full payload's install)
//
// Each goes through the file-system interface and prints nothing; a
// failure exits 1 with the reason on standard error. bench/run times the
// processes, as it times the peers' programs on the same files.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KOVDelta.h"
#include "KOVFileSystem.h"

namespace {

int Fail(const std::string& why) {
  std::fprintf(stderr, "kovbench-delta: %s\n", why.c_str());
  return 1;
}

std::unique_ptr<KOVReadFile> Open(const char* path, std::uint64_t* size) {
  KOVFileSystem* fs = KOVFileSystem::Current();
  KOVFileInfo info;
  std::unique_ptr<KOVReadFile> file;
  if (fs->Stat(path, &info) != 0 || !info.exists || fs->OpenRead(path, &file) != 0) return nullptr;
  if (size) *size = info.size;
  return file;
}

std::unique_ptr<KOVWriteFile> Create(const char* path) {
  std::unique_ptr<KOVWriteFile> file;
  if (KOVFileSystem::Current()->OpenWrite(path, &file) != 0) return nullptr;
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Fail("usage: make OLD NEW DELTA | apply OLD DELTA OUT | copy NEW OUT");
  const std::string command = argv[1];
  std::string why;
  if (command == "make" && argc == 5) {
    std::uint64_t base_size = 0, target_size = 0;
    auto base = Open(argv[2], &base_size);
    auto target = Open(argv[3], &target_size);
    auto out = Create(argv[4]);
    if (!base || !target || !out) return Fail("cannot open the files");
    if (kovdelta::Make(*base, base_size, *target, target_size, *out, kovdelta::Limits(), &why) !=
            kovdelta::Result::kOk ||
        out->Close() != 0) {
      return Fail(why);
    }
    return 0;
  }
  if (command == "apply" && argc == 5) {
    auto base = Open(argv[2], nullptr);
    auto delta = Open(argv[3], nullptr);
    auto out = Create(argv[4]);
    if (!base || !delta || !out) return Fail("cannot open the files");
    kovdelta::Seen seen;
    if (kovdelta::Apply(*base, *delta, *out, kovdelta::Limits(), &seen, &why) !=
            kovdelta::Result::kOk ||
        out->Close() != 0) {
      return Fail(why);
    }
    return 0;
  }
  if (command == "copy" && argc == 4) {
    auto in = Open(argv[2], nullptr);
    auto out = Create(argv[3]);
    if (!in || !out) return Fail("cannot open the files");
    std::vector<char> buffer(1 << 20);
    int error = 0;
    for (long long n; (n = in->Read(buffer.data(), buffer.size(), &error)) > 0;) {
      if (out->Append(buffer.data(), static_cast<std::size_t>(n)) != 0) return Fail("write");
    }
    return error != 0 || out->Close() != 0 ? Fail("copy") : 0;
  }
  return Fail("usage: make OLD NEW DELTA | apply OLD DELTA OUT | copy NEW OUT");
}
