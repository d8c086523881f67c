// Make and Apply over strings in memory.
#include <algorithm>
#include <cstring>

#include "KOVDelta.h"

namespace kovdelta {
namespace {

// Has no way to fail, so the error argument is left alone. At the string's end the count is 0,
// which readers take as the end of the file.
class StringReader : public KOVReadFile {
 public:
  explicit StringReader(const std::string& bytes) : bytes_(bytes) {}
  long long Read(char* buffer, std::size_t n, int*) override {
    std::size_t count = std::min(n, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, count);
    at_ += count;
    return static_cast<long long>(count);
  }

 private:
  // Not a copy: the string has to outlive the reader and stay unchanged meanwhile.
  const std::string& bytes_;
  std::size_t at_ = 0;
};

class StringWriter : public KOVWriteFile {
 public:
  explicit StringWriter(std::string* bytes) : bytes_(bytes) {}
  int Append(const char* data, std::size_t n) override {
    bytes_->append(data, n);
    return 0;
  }
  int Sync() override { return 0; }
  int Close() override { return 0; }

 private:
  std::string* bytes_;
};

}  // namespace

std::string MakeBytes(const std::string& base, const std::string& target, const Limits& limits) {
  StringReader base_file(base), target_file(target);
  std::string delta, message;
  StringWriter out(&delta);
  // The sizes passed are the strings' own, as Make checks that both inputs end where their sizes
  // say.
  Make(base_file, base.size(), target_file, target.size(), out, limits, &message);
  return delta;
}

Result ApplyBytes(const std::string& base, const std::string& delta, const Limits& limits,
                  std::string* target, std::string* message) {
  StringReader base_file(base), delta_file(delta);
  std::string made;
  StringWriter out(&made);
  Seen seen;
  Result result = Apply(base_file, delta_file, out, limits, &seen, message);
  // Part of a target may have been made before a failure, so it is collected apart and `target`
  // changes on success alone. It may therefore be the same string as `base`.
  if (result == Result::kOk) *target = made;
  return result;
}

}  // namespace kovdelta
