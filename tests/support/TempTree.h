// A temporary folder tree on disk for tests, removed with the object, and a
// scoped environment variable.
#ifndef KOV_TESTS_TEMPTREE_H
#define KOV_TESTS_TEMPTREE_H

#include <string>
#include <vector>

namespace kovtest {

// A fresh, empty folder under the system's temporary folder.
class TempTree {
 public:
  TempTree();
  // The existing folder `root` (the platform's form), which a step outside
  // the test prepared: kept at the end, never removed through what it holds.
  explicit TempTree(std::string root);
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The folder itself, in the platform's form, without a trailing separator.
  const std::string& root() const { return root_; }
  // root() joined with `relative`, whose '/' become the platform's separator.
  std::string Path(const std::string& relative) const;

  // Writes `content` to `relative` (binary), creating the folders above it.
  void Write(const std::string& relative, const std::string& content) const;
  void MakeFolder(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // The file's content; "" when it cannot be read.
  std::string Read(const std::string& relative) const;
  // Every file below the root as "relative/path=content", sorted, for
  // comparing whole trees. Relative paths use '/'.
  std::vector<std::string> Snapshot() const;

 private:
  std::string root_;
  bool owned_ = true;  // made here, removed with the object
};

// Sets (or, with null, unsets) an environment variable for its lifetime, then
// puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_old_;
};

// The platform's separator as a string.
std::string Sep();

// A relative folder below `tree` whose path, tree.Path(result), has exactly
// `length` characters: names of at most 200 characters, so that any file
// system takes each. `length` must exceed the root's by 2 at least.
std::string FolderOfLength(const TempTree& tree, std::size_t length);

}  // namespace kovtest

#endif  // KOV_TESTS_TEMPTREE_H
