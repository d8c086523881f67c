#include "ExistenceProbe.h"

#include <cstring>
#include <vector>

#include "KOVFileSystem.h"
#include "KOVSystem.h"

namespace kovtxn {
namespace {

// A listing pays while it reads no more than a few names for each file asked
// about; past that (folders interleaved entry by entry), asking is cheaper.
const long long kNamesPerQuestion = 8;
const long long kFreeNames = 1 << 16;

}  // namespace

void ExistenceProbe::Look(const std::string& folder) {
  if (folder != folder_) {
    folder_ = folder;
    questions_ = 0;
    tried_ = false;
    if (listed_) {
      listed_ = false;
      names_.clear();
    }
  }
  if (listed_ || tried_ || ++questions_ < kQuestionsBeforeListing) return;
  tried_ = true;
  std::vector<std::string> names;
  if (KOVFileSystem::Current()->ListFolder(folder.c_str(), &names) != 0) return;
  namesRead_ += static_cast<long long>(names.size());
  if (names.size() > kMaxNames) return;
  names_.reserve(names.size());
  for (std::string& name : names) names_.insert(std::move(name));
  listed_ = true;
}

int ExistenceProbe::Access(const char* path) {
  ++asked_;
  if (!givenUp_) {
    const char* cut = std::strrchr(path, KOVPathSeparator);
    if (cut && cut != path && cut[1] != '\0') {
      Look(std::string(path, static_cast<std::size_t>(cut - path)));
      if (listed_ && names_.count(cut + 1)) return 0;
    }
    if (namesRead_ > kNamesPerQuestion * asked_ + kFreeNames) {
      givenUp_ = true;
      names_.clear();
      listed_ = false;
    }
  }
  return KOVFileAccess(path, 0);
}

}  // namespace kovtxn
