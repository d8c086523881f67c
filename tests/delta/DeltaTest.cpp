// The delta codec: round trips over byte strings and this build's own
// binaries, the checks against a listed delta, base and target, and the
// reader's refusal of deltas that break their bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "KOVDelta.h"
#include "KOVFileSystem.h"
#include "KOVSha256.h"
#include "TempTree.h"

using kovdelta::Limits;
using kovdelta::Result;

namespace {

std::string Random(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

// Code-like bytes: a few recurring instruction patterns, each with a 4-byte
// address that the "relinked" copy shifts, as a rebuilt binary does.
std::string CodeLike(std::size_t n, unsigned seed, std::uint32_t shift) {
  std::mt19937 random(seed);
  std::string bytes;
  static const char* const patterns[] = {"\x48\x8b\x05", "\xe8", "\x48\x8d\x0d", "\xff\x15"};
  while (bytes.size() < n) {
    const char* pattern = patterns[random() % 4];
    bytes += pattern;
    std::uint32_t address = static_cast<std::uint32_t>(random() % 65536) * 16 + shift;
    bytes.append(reinterpret_cast<const char*>(&address), 4);
    bytes.append(Random(random() % 6, static_cast<unsigned>(random())));
  }
  bytes.resize(n);
  return bytes;
}

std::string Sha(const std::string& bytes) {
  KOVSha256 hash;
  hash.Update(bytes.data(), bytes.size());
  unsigned char digest[KOV_SHA256_SIZE];
  EXPECT_EQ(0, hash.Final(digest));
  return KOVSha256Hex(digest);
}

// The whole-string round trip, with the limits given: the delta made, then
// applied, gives the target back.
void ExpectRoundTrip(const std::string& name, const std::string& base, const std::string& target,
                     const Limits& limits, std::size_t* delta_size = nullptr) {
  std::string delta = kovdelta::MakeBytes(base, target, limits);
  std::string made, message;
  ASSERT_EQ(Result::kOk, kovdelta::ApplyBytes(base, delta, limits, &made, &message))
      << name << ": " << message;
  EXPECT_TRUE(made == target) << name << ": the target differs (" << made.size() << " bytes, "
                              << target.size() << " expected)";
  if (delta_size) *delta_size = delta.size();
}

Limits Small() {
  Limits limits;
  limits.target_window = 4096;
  limits.base_window = 8192;
  return limits;
}

TEST(Delta, RoundTripsByteStrings) {
  const std::string random = Random(100000, 1);
  const std::string code = CodeLike(200000, 2, 0);
  std::string one_changed = random;
  one_changed[54321] ^= 0x40;
  std::string inserted = random.substr(0, 30000) + "inserted here" + random.substr(30000);
  std::string deleted = random.substr(0, 30000) + random.substr(31000);
  std::string moved = random.substr(60000) + random.substr(20000, 40000) + random.substr(0, 20000);
  struct Case {
    const char* name;
    std::string base, target;
    std::size_t most;  // the largest delta expected, with the default limits
  } cases[] = {
      {"both empty", "", "", 64},
      {"from empty", "", "new bytes", 128},
      {"to empty", random, "", 64},
      {"equal", random, random, 512},
      {"one byte changed", random, one_changed, 512},
      {"bytes inserted", random, inserted, 512},
      {"a block deleted", random, deleted, 512},
      {"blocks moved", random, moved, 512},
      {"unrelated", random, Random(100000, 3), 100000 + 1024},
      {"one byte", "a", "b", 128},
      {"relinked code", code, CodeLike(200000, 2, 0x40), 200000 / 10},
      {"repeats", std::string(100000, 'x'), std::string(99000, 'x') + "y", 512},
  };
  for (const Case& c : cases) {
    std::size_t size = 0;
    ExpectRoundTrip(c.name, c.base, c.target, Limits(), &size);
    EXPECT_LE(size, c.most) << c.name;
    // Many windows, each from its own range of the base.
    ExpectRoundTrip(std::string(c.name) + ", small windows", c.base, c.target, Small());
  }
}

// A file of this build, changed as a rebuild changes one, and two of its
// libraries, on disk and through the file-system interface: what an install
// meets.
class DeltaFiles : public ::testing::Test {
 protected:
  std::string Binary(const char* name) {
    std::string bytes;
    std::string path = std::string(KOV_TEST_BINARY_DIR) + kovtest::Sep() + name;
    EXPECT_EQ(0, KOVReadWholeFile(path.c_str(), &bytes)) << path;
    return bytes;
  }

  // Makes the delta from the files `base` to `target` in the tree, then
  // applies it checked against what they are.
  Result MakeAndApply(const std::string& base, const std::string& target, const Limits& limits,
                      kovdelta::Listed* listed, std::string* made, std::string* message) {
    KOVFileSystem* fs = KOVFileSystem::Current();
    std::unique_ptr<KOVReadFile> base_file, target_file, again;
    std::unique_ptr<KOVWriteFile> out;
    EXPECT_EQ(0, fs->OpenRead(tree_.Path("base").c_str(), &base_file));
    EXPECT_EQ(0, fs->OpenRead(tree_.Path("target").c_str(), &target_file));
    EXPECT_EQ(0, fs->OpenWrite(tree_.Path("delta").c_str(), &out));
    std::string ignored;
    EXPECT_EQ(Result::kOk, kovdelta::Make(*base_file, base.size(), *target_file, target.size(),
                                          *out, limits, &ignored))
        << ignored;
    EXPECT_EQ(0, out->Close());
    std::string delta = tree_.Read("delta");
    if (listed->delta_sha256.empty()) {
      *listed = {base.size(), Sha(base), delta.size(), Sha(delta), target.size(), Sha(target)};
    }
    EXPECT_EQ(0, fs->OpenRead(tree_.Path("base").c_str(), &again));
    EXPECT_EQ(0, fs->OpenWrite(tree_.Path("made").c_str(), &out));
    kovdelta::OpenDelta open = [&](std::unique_ptr<KOVReadFile>* file) {
      return fs->OpenRead(tree_.Path("delta").c_str(), file);
    };
    kovdelta::Seen seen;
    Result result = kovdelta::ApplyChecked(open, *again, *out, *listed, limits, &seen, message);
    EXPECT_EQ(0, out->Close());
    *made = tree_.Read("made");
    return result;
  }

  kovtest::TempTree tree_;
};

TEST_F(DeltaFiles, RoundTripsTheBuildsOwnBinaries) {
  const std::string library = Binary(KOV_TEST_LIBRARY);
  const std::string other = Binary(KOV_TEST_OTHER_LIBRARY);
  // A rebuild: bytes inserted in a few places (the code after them moves), a
  // block changed, the end cut.
  std::string rebuilt = library.substr(0, library.size() / 3) + "a new function" +
                        library.substr(library.size() / 3, library.size() / 3) + Random(300, 7) +
                        library.substr(2 * library.size() / 3 + 200);
  Limits windows;
  windows.target_window = 64 * 1024;
  windows.base_window = 128 * 1024;
  struct Case {
    const char* name;
    const std::string& base;
    const std::string& target;
    Limits limits;
    double most;  // the largest delta expected, in parts of the target
  } cases[] = {
      {"rebuilt", library, rebuilt, Limits(), 0.05},
      {"rebuilt, in windows", library, rebuilt, windows, 0.05},
      {"another library", library, other, Limits(), 1.01},
      {"another library, in windows", other, library, windows, 1.01},
  };
  for (const Case& c : cases) {
    tree_.Write("base", c.base);
    tree_.Write("target", c.target);
    kovdelta::Listed listed;
    std::string made, message;
    ASSERT_EQ(Result::kOk, MakeAndApply(c.base, c.target, c.limits, &listed, &made, &message))
        << c.name << ": " << message;
    EXPECT_TRUE(made == c.target) << c.name;
    EXPECT_LE(static_cast<double>(listed.delta_size), c.most * c.target.size()) << c.name;
  }
}

TEST_F(DeltaFiles, RefusesWhatIsNotListed) {
  const std::string base = CodeLike(300000, 4, 0);
  const std::string target = CodeLike(300000, 4, 0x80);
  tree_.Write("base", base);
  tree_.Write("target", target);
  kovdelta::Listed good;
  std::string made, message;
  ASSERT_EQ(Result::kOk, MakeAndApply(base, target, Limits(), &good, &made, &message)) << message;
  std::string delta = tree_.Read("delta");
  std::string flipped = delta;
  flipped[flipped.size() / 2] ^= 1;
  struct Case {
    const char* name;
    std::string installed;  // the base file as found
    std::string delta;      // the delta as found at the second open; "" as made
    void (*change)(kovdelta::Listed*);
    Result expected;
    const char* says;
  } cases[] = {
      {"another base", target, "", nullptr, Result::kBaseChanged, "not the delta's base"},
      {"a base cut short", base.substr(0, 1000), "", nullptr, Result::kBaseChanged,
       "not the delta's base"},
      {"a base grown", base + "x", "", nullptr, Result::kBaseChanged, "not the delta's base"},
      {"another listed delta hash", base, "",
       [](kovdelta::Listed* l) { l->delta_sha256[0] = l->delta_sha256[0] == '0' ? '1' : '0'; },
       Result::kDeltaChanged, "SHA-256"},
      {"a listed delta size", base, "", [](kovdelta::Listed* l) { ++l->delta_size; },
       Result::kDeltaChanged, "size"},
      {"another listed target", base, "",
       [](kovdelta::Listed* l) { l->target_sha256[5] = l->target_sha256[5] == 'a' ? 'b' : 'a'; },
       Result::kTargetChanged, "made from the delta"},
      {"the delta swapped after its check", base, flipped, nullptr, Result::kDeltaChanged,
       "changed while it was read"},
  };
  for (const Case& c : cases) {
    tree_.Write("base", c.installed);
    kovdelta::Listed listed = good;
    if (c.change) c.change(&listed);
    int opens = 0;
    tree_.Write("base", c.installed);
    tree_.Write("delta", delta);
    KOVFileSystem* fs = KOVFileSystem::Current();
    std::unique_ptr<KOVReadFile> installed;
    std::unique_ptr<KOVWriteFile> out;
    ASSERT_EQ(0, fs->OpenRead(tree_.Path("base").c_str(), &installed));
    ASSERT_EQ(0, fs->OpenWrite(tree_.Path("made").c_str(), &out));
    kovdelta::OpenDelta open = [&](std::unique_ptr<KOVReadFile>* file) {
      // The first open is the hash's pass; the second reads what is there then.
      if (++opens == 2 && !c.delta.empty()) tree_.Write("delta", c.delta);
      return fs->OpenRead(tree_.Path("delta").c_str(), file);
    };
    kovdelta::Seen seen;
    Result result =
        kovdelta::ApplyChecked(open, *installed, *out, listed, Limits(), &seen, &message);
    EXPECT_EQ(c.expected, result) << c.name << ": " << message;
    EXPECT_NE(std::string::npos, message.find(c.says)) << c.name << ": " << message;
    if (c.expected == Result::kDeltaChanged && c.delta.empty()) {
      EXPECT_EQ(1, opens) << c.name << ": a delta that is not the listed one was parsed";
    }
  }
}

TEST(Delta, RefusesDeltasThatBreakTheirBounds) {
  const std::string base = Random(20000, 5);
  std::string target = base;
  target.insert(5000, "some new bytes");
  const std::string delta = kovdelta::MakeBytes(base, target, Small());
  std::string made, message;
  // Cut anywhere, it is refused.
  for (std::size_t n = 0; n < delta.size(); ++n) {
    EXPECT_NE(Result::kOk, kovdelta::ApplyBytes(base, delta.substr(0, n), Small(), &made, &message))
        << "cut at " << n;
  }
  // A byte more; windows larger than the applier's limits; another format.
  Limits tighter = Small();
  tighter.base_window = 4096;
  std::string format = delta;
  format[8] = 2;
  struct Case {
    const char* name;
    std::string delta;
    Limits limits;
    const char* says;
  } cases[] = {
      {"a byte after its end", delta + "x", Small(), "bytes follow its last window"},
      {"a base range over the limit", delta, tighter, "larger than 4096 bytes"},
      {"another format", format, Small(), "no delta of format 1"},
      {"empty", "", Small(), "ends in its header"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Result::kMalformed, kovdelta::ApplyBytes(base, c.delta, c.limits, &made, &message))
        << c.name;
    EXPECT_NE(std::string::npos, message.find(c.says)) << c.name << ": " << message;
  }
  // Any byte changed: refused, or a target of the stated size (the hash the
  // manifest lists is what tells it then); never a fault.
  for (std::size_t i = 0; i < delta.size(); ++i) {
    std::string changed = delta;
    changed[i] ^= 0x5a;
    made.clear();
    if (kovdelta::ApplyBytes(base, changed, Small(), &made, &message) == Result::kOk) {
      EXPECT_EQ(target.size(), made.size()) << "byte " << i;
    }
  }
}

}  // namespace
