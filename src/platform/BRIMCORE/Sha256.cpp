#include <cerrno>
#include <memory>

#include "KOVFileSystem.h"
#include "KOVSha256.h"

std::string KOVSha256Hex(const unsigned char digest[KOV_SHA256_SIZE]) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex(2 * KOV_SHA256_SIZE, '0');
  for (int i = 0; i < KOV_SHA256_SIZE; ++i) {
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 15];
  }
  return hex;
}

int KOVSha256File(const char* path, unsigned char digest[KOV_SHA256_SIZE], std::uint64_t* size) {
  std::unique_ptr<KOVReadFile> file;
  if (const int error = KOVFileSystem::Current()->OpenRead(path, &file)) return error;
  // One block of 1 MiB per read: few calls for large files, and the buffer
  // stays in the cache while it is hashed.
  constexpr std::size_t kBlock = 1 << 20;
  const std::unique_ptr<char[]> buffer(new char[kBlock]);
  KOVSha256 hash;
  std::uint64_t total = 0;
  for (;;) {
    int error = 0;
    const long long n = file->Read(buffer.get(), kBlock, &error);
    if (n < 0) return error ? error : EIO;
    if (n == 0) break;
    hash.Update(buffer.get(), static_cast<std::size_t>(n));
    total += static_cast<std::uint64_t>(n);
  }
  if (const int error = hash.Final(digest)) return error;
  *size = total;
  return 0;
}
