#include "ExistenceProbe.h"

#include <cstring>

#include "KOVSystem.h"

namespace kovtxn {
namespace {

// A listing pays while it reads no more than a few names for each file asked
// about; past that (folders interleaved entry by entry), asking is cheaper.
const long long kNamesPerQuestion = 8;
const long long kFreeNames = 1 << 16;

}  // namespace

void ExistenceProbe::Forget() {
  listed_ = false;
  names_.clear();
  listing_ = KOVFolderListing();
}

void ExistenceProbe::Look(std::string_view folder) {
  if (folder != folder_) {
    folder_.assign(folder.data(), folder.size());
    questions_ = 0;
    tried_ = false;
    if (listed_) Forget();
  }
  if (listed_ || tried_ || ++questions_ < kQuestionsBeforeListing) return;
  tried_ = true;
  if (KOVFileSystem::Current()->ListFolder(folder_.c_str(), &listing_) != 0) return;
  namesRead_ += static_cast<long long>(listing_.names.size());
  if (listing_.names.size() > kMaxNames) {
    Forget();
    return;
  }
  // The views stay valid: the names are not touched until Forget.
  names_.reserve(listing_.names.size());
  for (const std::string& name : listing_.names) names_.insert(name);
  listed_ = true;
}

int ExistenceProbe::Access(const char* path) {
  ++asked_;
  if (!givenUp_) {
    const char* cut = std::strrchr(path, KOVPathSeparator);
    if (cut && cut != path && cut[1] != '\0') {
      Look(std::string_view(path, static_cast<std::size_t>(cut - path)));
      if (listed_) {
        if (names_.count(std::string_view(cut + 1))) return 0;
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
