// SHA-256 through libcrypto's EVP interface.
#include <openssl/evp.h>

#include <cerrno>

#include "KOVSha256.h"

struct KOVSha256::State {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool ok = false;  // the digest under way has had no failure

  State() { Start(); }
  ~State() { EVP_MD_CTX_free(context); }
  void Start() { ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1; }
};

KOVSha256::KOVSha256() : state_(new State) {}
KOVSha256::~KOVSha256() = default;

void KOVSha256::Update(const void* data, std::size_t n) {
  if (state_->ok && n > 0) state_->ok = EVP_DigestUpdate(state_->context, data, n) == 1;
}

int KOVSha256::Final(unsigned char digest[KOV_SHA256_SIZE]) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool ok = state_->ok && EVP_DigestFinal_ex(state_->context, out, &length) == 1 &&
                  length == KOV_SHA256_SIZE;
  state_->Start();
  if (!ok) return ENOMEM;
  for (int i = 0; i < KOV_SHA256_SIZE; ++i) digest[i] = out[i];
  return 0;
}
