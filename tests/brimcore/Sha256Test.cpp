/*
 * Checks the SHA-256 code against known digests, first from memory and then from files. The memory
 * tests vary how the message is cut into pieces and reuse an object after its digest was taken.
 * The file test runs through a fault-injecting file system installed as the current one, which can
 * deny a read and counts the reads made.
 */
#include "KOVSha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "FaultFileSystem.h"
#include "ScopedFileSystem.h"
#include "TempTree.h"

namespace {

// A failure gives a word that cannot equal 64 hex digits, so the comparison in the calling test
// fails and shows it.
std::string Digest(KOVSha256& hash) {
  unsigned char digest[KOV_SHA256_SIZE];
  if (hash.Final(digest) != 0) return "failed";
  return KOVSha256Hex(digest);
}

// The published test vectors of the standard, fed whole and in pieces of
// every size from 1 byte to the whole: a piece boundary inside a block must
// not change the digest.
TEST(Sha256Test, PublishedVectorsWholeAndInPieces) {
  struct Case {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases) {
    // Goes one past the length, so the empty message still gets a round, one without an Update.
    // For "abc" the pieces are 1 to 4 bytes.
    for (std::size_t piece = 1; piece <= c.message.size() + 1; ++piece) {
      KOVSha256 hash;
      for (std::size_t at = 0; at < c.message.size(); at += piece) {
        // The last piece is cut to what is left: 56 bytes in pieces of 10 end with one of 6.
        hash.Update(c.message.data() + at, std::min(piece, c.message.size() - at));
      }
      EXPECT_EQ(Digest(hash), c.digest) << c.message << " in pieces of " << piece;
    }
  }
}

TEST(Sha256Test, AMillionLettersStreamedInUnevenPiecesAndTheObjectStartsAgain) {
  const std::string block(1000, 'a');
  KOVSha256 hash;
  std::size_t fed = 0;
  // The pieces run 1, 8, 57, 400, 807 and so on. The remainder plus one lies between 1 and 997, so
  // the loop moves on each time and the block of 1000 is long enough.
  for (std::size_t piece = 1; fed < 1000000; piece = piece * 7 % 997 + 1) {
    const std::size_t n = std::min({piece, block.size(), 1000000 - fed});
    hash.Update(block.data(), n);
    fed += n;
  }
  EXPECT_EQ(Digest(hash), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // The same object goes on after Final, without a reset: the digest of "abc" shows that nothing
  // of the million letters is left in it.
  hash.Update("abc", 3);
  EXPECT_EQ(Digest(hash), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256Test, FileDigestReadsThroughTheSeamAndFailsWithoutOutput) {
  kovtest::TempTree tree;
  tree.Write("abc", "abc");
  tree.Write("empty", "");
  // Larger than one read block, and not a multiple of it.
  tree.Write("big", std::string(3 * 1024 * 1024 + 5, 'a'));
  tree.MakeFolder("folder");
  KOVSha256 expected_big;
  const std::string big(3 * 1024 * 1024 + 5, 'a');
  // The expected digest comes from the same class fed in one piece from memory, so this case
  // compares the file reading, not the algorithm.
  expected_big.Update(big.data(), big.size());
  const std::string big_digest = Digest(expected_big);

  kovtest::FaultFileSystem faults;
  faults.DenyRead(tree.Path("denied"), EACCES);
  tree.Write("denied", "x");
  kovtest::ScopedFileSystem scoped(&faults);
  struct Case {
    const char* name;
    int error;
    std::string digest;
    std::uint64_t size;
  } cases[] = {
      {"abc", 0, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", 3},
      {"empty", 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 0},
      {"big", 0, big_digest, big.size()},
      {"missing", ENOENT, "", 7},
      {"folder", EISDIR, "", 7},
      {"denied", EACCES, "", 7},
  };
  for (const Case& c : cases) {
    unsigned char digest[KOV_SHA256_SIZE] = {};
    // Preset to 7, the size the failing cases expect: an error must leave the caller's size as it
    // was.
    std::uint64_t size = 7;
    EXPECT_EQ(KOVSha256File(tree.Path(c.name).c_str(), digest, &size), c.error) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
    if (c.error == 0) {
      EXPECT_EQ(KOVSha256Hex(digest), c.digest) << c.name;
    }
  }
  // Big files are read in blocks of 1 MiB, not in small pieces.
  EXPECT_EQ(faults.Count("read"), 2 + 1 + 5);  // each file's blocks and its end
}

}  // namespace
