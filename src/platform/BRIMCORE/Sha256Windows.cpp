// SHA-256 through CNG: one algorithm provider and one reusable hash object
// per digest. BCryptHash, the one-call form, is left alone: older Windows
// and Wine lack it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <bcrypt.h>

#include <cerrno>
#include <vector>

#include "KOVSha256.h"

struct KOVSha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::vector<UCHAR> object;  // the hash object's memory, which CNG asks of the caller
  bool ok = false;

  State() {
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      algorithm = nullptr;
      return;
    }
    DWORD length = 0;
    ULONG got = 0;
    if (!BCRYPT_SUCCESS(BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH,
                                          reinterpret_cast<PUCHAR>(&length), sizeof length, &got,
                                          0))) {
      return;
    }
    object.resize(length);
    Start();
  }
  ~State() {
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
  void Start() {
    if (hash) BCryptDestroyHash(hash);
    hash = nullptr;
    ok = algorithm && !object.empty() &&
         BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, object.data(),
                                         static_cast<ULONG>(object.size()), nullptr, 0, 0));
    if (!ok) hash = nullptr;
  }
};

KOVSha256::KOVSha256() : state_(new State) {}
KOVSha256::~KOVSha256() = default;

void KOVSha256::Update(const void* data, std::size_t n) {
  // The call takes a ULONG count: larger pieces go in parts.
  const UCHAR* bytes = static_cast<const UCHAR*>(data);
  while (state_->ok && n > 0) {
    const ULONG part = static_cast<ULONG>(n < (1u << 30) ? n : (1u << 30));
    state_->ok = BCRYPT_SUCCESS(BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes), part, 0));
    bytes += part;
    n -= part;
  }
}

int KOVSha256::Final(unsigned char digest[KOV_SHA256_SIZE]) {
  UCHAR out[KOV_SHA256_SIZE];
  const bool ok =
      state_->ok && BCRYPT_SUCCESS(BCryptFinishHash(state_->hash, out, KOV_SHA256_SIZE, 0));
  state_->Start();
  if (!ok) return ENOMEM;
  for (int i = 0; i < KOV_SHA256_SIZE; ++i) digest[i] = out[i];
  return 0;
}
