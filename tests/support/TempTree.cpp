/*
 * Gives tests a folder tree on disk and a guard for one environment variable. Callers name files
 * with '/'; Path joins such a name to root_ and the writing and reading methods go through it,
 * while Snapshot walks from root_ and gives '/' names back. root_ is taken as UTF-8 and turned
 * into a filesystem path with u8path. owned_ decides in the destructor whether the tree is
 * deleted.
 */
#include "TempTree.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "KOVSystem.h"

namespace fs = std::filesystem;

namespace kovtest {

std::string Sep() { return std::string(1, KOVPathSeparator); }

TempTree::TempTree() {
  static std::atomic<unsigned> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() /
                         ("kovtest-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::error_code ec;
    // create_directory returns true only when it made the folder itself, so a name already taken
    // leads to the next counter value, not to a shared folder.
    if (fs::create_directory(candidate, ec)) {
      root_ = candidate.u8string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempTree::TempTree(std::string root) : root_(std::move(root)), owned_(false) {}

TempTree::~TempTree() {
  if (!owned_) return;
  std::error_code ec;
  // Read-only files must not stop the clean-up on Windows.
  for (auto it = fs::recursive_directory_iterator(fs::u8path(root_), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(fs::u8path(root_), ec);
}

std::string TempTree::Path(const std::string& relative) const {
  std::string rel = relative;
  std::replace(rel.begin(), rel.end(), '/', KOVPathSeparator);
  return rel.empty() ? root_ : root_ + Sep() + rel;
}

void TempTree::Write(const std::string& relative, const std::string& content) const {
  fs::path path = fs::u8path(Path(relative));
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.u8string());
}

void TempTree::MakeFolder(const std::string& relative) const {
  fs::create_directories(fs::u8path(Path(relative)));
}

bool TempTree::Exists(const std::string& relative) const {
  std::error_code ec;
  return fs::exists(fs::u8path(Path(relative)), ec);
}

std::string TempTree::Read(const std::string& relative) const {
  std::ifstream in(fs::u8path(Path(relative)), std::ios::binary);
  std::ostringstream out;
  // An empty file and an unreadable one both give ""; Exists tells a missing file apart.
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> TempTree::Snapshot() const {
  std::vector<std::string> files;
  fs::path root = fs::u8path(root_);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string rel = fs::relative(entry.path(), root).generic_u8string();
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    files.push_back(rel + "=" + content.str());
  }
  // The iterator's order is unspecified; sorting makes two snapshots comparable.
  std::sort(files.begin(), files.end());
  return files;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name), had_old_(false) {
  // had_old_ tells a variable set to an empty value from an unset one, which the destructor must
  // unset again.
  if (const char* old = KOVGetEnv(name)) {
    old_ = old;
    had_old_ = true;
  }
  KOVSetEnv(name, value);
}

ScopedEnv::~ScopedEnv() { KOVSetEnv(name_.c_str(), had_old_ ? old_.c_str() : nullptr); }

}  // namespace kovtest

namespace kovtest {

std::string FolderOfLength(const TempTree& tree, std::size_t length) {
  std::string relative;
  // Unsigned: a length below the root's size plus 1 would wrap to a huge count.
  std::size_t left = length - tree.root().size() - 1;  // the separator after the root
  while (left > 0) {
    if (!relative.empty()) {
      relative += '/';
      --left;
    }
    // With 201 left, a name of 200 would leave 1, room for a separator but no name. Taking 199
    // leaves 2, and the next round adds '/' and one 'd'.
    std::size_t name = left > 200 ? 200 : left;
    // What is left after this name must hold a separator and a name.
    if (left - name == 1) --name;
    relative.append(name, 'd');
    left -= name;
  }
  return relative;
}

}  // namespace kovtest
