#include "ExistenceProbe.h"

#include <cstring>

#include "KOVSystem.h"

namespace kovtxn {
namespace {

// A listing pays while it reads no more than a few names for each file asked
// about; past that (folders interleaved entry by entry), asking is cheaper.
const long long kNamesPerQuestion = 8;
const long long kFreeNames = 1 << 16;

// FNV-1a: names are short, and a folder's differ in their last characters.
std::uint64_t Hash(const char* name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (; *name; ++name) {
    hash ^= static_cast<unsigned char>(*name);
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

void ExistenceProbe::Forget() {
  listed_ = false;
  listing_.Clear();
}

void ExistenceProbe::Index() {
  std::size_t size = 16;
  while (size < 2 * listing_.count) size *= 2;
  slots_.assign(size, 0);
  const std::size_t mask = size - 1;
  const char* names = listing_.names.data();
  for (std::size_t at = 0; at < listing_.names.size();) {
    std::size_t slot = Hash(names + at) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(at + 1);
    at += std::strlen(names + at) + 1;
  }
}

bool ExistenceProbe::Listed(const char* name) const {
  const std::size_t mask = slots_.size() - 1;
  const char* names = listing_.names.data();
  for (std::size_t slot = Hash(name) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    if (std::strcmp(names + slots_[slot] - 1, name) == 0) return true;
  }
  return false;
}

bool ExistenceProbe::Look(std::string_view folder) {
  if (listed_ && folder == listedFolder_) {
    questions_ = 0;  // the other folder's questions are no longer in a row
    return true;
  }
  if (folder != folder_) {
    folder_.assign(folder.data(), folder.size());
    questions_ = 0;
    tried_ = false;
  }
  if (tried_ || ++questions_ < kQuestionsBeforeListing) return false;
  tried_ = true;
  Forget();
  if (KOVFileSystem::Current()->ListFolder(folder_.c_str(), &listing_) != 0) return false;
  namesRead_ += static_cast<long long>(listing_.count);
  // Offsets fit the slots: a folder of kMaxNames names of at most 255 bytes.
  if (listing_.count > kMaxNames || listing_.names.size() >= UINT32_MAX) {
    Forget();
    return false;
  }
  Index();
  listedFolder_ = folder_;
  listed_ = true;
  return true;
}

int ExistenceProbe::Access(const char* path) {
  ++asked_;
  if (!givenUp_) {
    const char* cut = std::strrchr(path, KOVPathSeparator);
    if (cut && cut != path && cut[1] != '\0') {
      if (Look(std::string_view(path, static_cast<std::size_t>(cut - path)))) {
        if (Listed(cut + 1)) return 0;
        if (listing_.complete) return -1;
      }
    }
    if (namesRead_ > kNamesPerQuestion * asked_ + kFreeNames) {
      givenUp_ = true;
      Forget();
    }
  }
  return KOVFileAccess(path, 0);
}

}  // namespace kovtxn
