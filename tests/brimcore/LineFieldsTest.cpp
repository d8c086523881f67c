/*
 * Checks how one line of text is cut into fields and how single fields are read: as bounded
 * decimals, as digests, and as the heading that names a format and its number. Each test runs a
 * table of inputs through the kovlines functions, with the accepted forms next to near misses. The
 * functions that overlap, two splitters and two decimal readers, get the same input in one row, so
 * that a row shows where they differ. The tests share no state.
 */
#include "LineFields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Split = std::vector<std::string>;

// The two splitters differ in blanks that run together and in tabs: "a  b" gives three fields with
// an empty one between, or just two; a tab is an ordinary character to Fields but a separator to
// BlankSeparatedFields.
TEST(LineFields, SplitsAtOneBlankOrAtRunsOfBlanks) {
  struct Case {
    const char* line;
    Split ours;    // one blank each, empty fields kept
    Split people;  // runs of blanks and tabs, none empty
  } cases[] = {
      {"", {""}, {}},
      {"file a 1", {"file", "a", "1"}, {"file", "a", "1"}},
      {"a  b", {"a", "", "b"}, {"a", "b"}},
      {" a", {"", "a"}, {"a"}},
      {"a ", {"a", ""}, {"a"}},
      {"a\tb", {"a\tb"}, {"a", "b"}},
      {" \t ", {"", "\t", ""}, {}},
      {"\tmemory \t 42\t", {"\tmemory", "\t", "42\t"}, {"memory", "42"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kovlines::Fields(c.line), c.ours) << '"' << c.line << '"';
    EXPECT_EQ(kovlines::BlankSeparatedFields(c.line), c.people) << '"' << c.line << '"';
  }
}

TEST(LineFields, ReadsBoundedDecimals) {
  constexpr std::uint64_t kMax = UINT64_MAX;
  // No row expects 77, so a reader that stores something before it refuses the text is caught.
  constexpr std::uint64_t kUntouched = 77;
  struct Case {
    const char* text;
    std::uint64_t most;
    // The two readers part only over leading zeros: "007" is 7 when padding is allowed and refused
    // otherwise, while "0" alone suits both. The bound is inclusive, so 255 passes a limit of 255
    // and 256 does not. The row one above UINT64_MAX would wrap to 0 if the overflow went
    // unnoticed, and the 27-digit row shows that length alone is no reason to refuse.
    bool canonical;       // ReadDecimal takes it
    bool padded;          // ReadPaddedDecimal takes it
    std::uint64_t value;  // what both read when they take it
  } cases[] = {
      {"0", kMax, true, true, 0},
      {"7", 7, true, true, 7},
      {"8", 7, false, false, 0},
      {"255", 255, true, true, 255},
      {"256", 255, false, false, 0},
      {"999999", 999999, true, true, 999999},
      {"1000000", 999999, false, false, 0},
      {"007", 999999, false, true, 7},
      {"00", kMax, false, true, 0},
      {"18446744073709551615", kMax, true, true, kMax},
      {"18446744073709551616", kMax, false, false, 0},
      {"99999999999999999999", kMax, false, false, 0},
      {"000000000000000000000000001", kMax, false, true, 1},
      {"5", 0, false, false, 0},
      {"0", 0, true, true, 0},
      {"", kMax, false, false, 0},
      {"-1", kMax, false, false, 0},
      {"+1", kMax, false, false, 0},
      {" 1", kMax, false, false, 0},
      {"1 ", kMax, false, false, 0},
      {"1a", kMax, false, false, 0},
      {"0x10", kMax, false, false, 0},
  };
  for (const Case& c : cases) {
    std::uint64_t canonical = kUntouched, padded = kUntouched;
    EXPECT_EQ(kovlines::ReadDecimal(c.text, c.most, &canonical), c.canonical) << c.text;
    EXPECT_EQ(kovlines::ReadPaddedDecimal(c.text, c.most, &padded), c.padded) << c.text;
    EXPECT_EQ(canonical, c.canonical ? c.value : kUntouched) << c.text;
    EXPECT_EQ(padded, c.padded ? c.value : kUntouched) << c.text;
  }
}

TEST(LineFields, TellsDigestsAndFormats) {
  // A digest is exactly 64 lower-case hexadecimal digits; the rows miss by one character in length
  // or by one wrong character at the end.
  const std::string digest(64, 'a');
  struct Case {
    std::string text;
    bool digest;
  } digests[] = {
      {digest, true},
      {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true},
      {digest.substr(1), false},
      {digest + "a", false},
      {std::string(63, 'a') + "A", false},
      {std::string(63, 'a') + "g", false},
      {std::string(63, 'a') + " ", false},
      {"", false},
  };
  for (const Case& c : digests) EXPECT_EQ(kovlines::IsDigest(c.text), c.digest) << c.text;

  struct Magic {
    const char* line;
    int format;  // of KOVINS-FILES, formats 1 and 2 known
  } magics[] = {
      {"KOVINS-FILES 1", 1},   {"KOVINS-FILES 2", 2},
      {"KOVINS-FILES 3", 0},   {"KOVINS-FILES 0", 0},
      {"KOVINS-FILES 02", 0},  {"KOVINS-FILES  1", 0},
      {"KOVINS-FILES 1 ", 0},  {"KOVINS-FILES", 0},
      {"KOVINS-FILES ", 0},    {"KOVINS-FILESX 1", 0},
      {"kovins-files 1", 0},   {"KOVINS-FILE 1", 0},
      {"KOVINS-FILES 1\r", 0}, {"", 0},
  };
  for (const Magic& m : magics) {
    // The last argument is the highest format known, and 0 means the line is not a heading that
    // can be read. A line with format 3 is therefore answered like one with a stray blank or a
    // carriage return.
    EXPECT_EQ(kovlines::MagicFormat(m.line, "KOVINS-FILES", 2), m.format) << m.line;
  }
  EXPECT_EQ(kovlines::MagicFormat("KOVINS-SIGNATURE 1", "KOVINS-SIGNATURE", 1), 1);
  EXPECT_EQ(kovlines::MagicFormat("KOVINS-SIGNATURE 2", "KOVINS-SIGNATURE", 1), 0);
}

}  // namespace
