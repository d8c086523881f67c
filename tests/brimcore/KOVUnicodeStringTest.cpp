/*
 * Checks a string class that keeps its bytes as given, counts its length in characters and prints
 * numbers through a caller's printf format. The number tests run BuildFromNum over tables of
 * formats: accepted ones replace the old text and return 0, refused ones return -1 and leave the
 * string empty.
 */
#include "KOVUnicodeString.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(KOVUnicodeString, NullAndEmptyGiveAnEmptyString) {
  // A typed null, so that the const char* constructor and assignment are the ones tested.
  const char* null_text = nullptr;
  KOVUnicodeString from_null(null_text);
  KOVUnicodeString from_empty("");
  KOVUnicodeString assigned("x");
  assigned = null_text;
  for (const KOVUnicodeString* s : {&from_null, &from_empty, &assigned}) {
    EXPECT_EQ(s->GetLengthInChar(), 0);
    EXPECT_STREQ(s->ConvertToChar(), "");
    EXPECT_STREQ(s->CastToCharPtr(), "");
  }
  EXPECT_EQ(KOVUnicodeString(), from_null);
}

// Bytes that form no whole UTF-8 sequence count one by one: \xE6\x97 lacks its third byte and
// gives 2, while the complete \xE6\x97\xA5 gives 1.
TEST(KOVUnicodeString, LengthCountsCharactersNotBytes) {
  struct Case {
    const char* text;
    int characters;
  } cases[] = {
      {"French", 6},
      {"Fran\xC3\xA7"
       "ais",
       8},                              // one two-byte character
      {"\xE6\x97\xA5\xE6\x9C\xAC", 2},  // two three-byte characters
      {"a\xF0\x9F\x98\x80z", 3},        // a four-byte character
      {"\xE9t\xE9", 3},                 // Latin-1, not UTF-8: a byte each
      {"\x80\x80", 2},                  // stray continuation bytes
      {"\xE6\x97", 2},                  // a cut sequence
      {"No default message ", 19},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KOVUnicodeString(c.text).GetLengthInChar(), c.characters) << c.text;
  }
}

TEST(KOVUnicodeString, AppendCopyAndMoveKeepTheBytes) {
  KOVUnicodeString s("Cannot open file ");
  KOVUnicodeString tail("/opt/\xC3\xA9t\xC3\xA9\n");
  EXPECT_EQ(&s.Append(tail), &s);
  EXPECT_STREQ(s.CastToCharPtr(), "Cannot open file /opt/\xC3\xA9t\xC3\xA9\n");
  KOVUnicodeString copy(s);
  KOVUnicodeString moved(std::move(copy));
  EXPECT_EQ(moved, s);
  KOVUnicodeString assigned;
  assigned = moved;
  EXPECT_EQ(assigned, s);
  assigned = "other";
  EXPECT_NE(assigned, s);
  // The copy, the move and the assignments above must not have touched the string they started
  // from.
  EXPECT_STREQ(s.CastToCharPtr(), "Cannot open file /opt/\xC3\xA9t\xC3\xA9\n");
}

// The result follows the conversion, not just the value: %hd keeps the low 16 bits, so 70000 -
// 65536 gives 4464, and %u shows -1 as 4294967295.
TEST(KOVUnicodeString, BuildFromNumPrintsAnInt) {
  struct Case {
    int value;
    const char* format;
    const char* expected;
  } cases[] = {
      {42, "%d", "42"},
      {-7, "%d", "-7"},
      {INT_MIN, "%d", "-2147483648"},
      {INT_MAX, "%i", "2147483647"},
      {-7, "%ld", "-7"},
      {255, "%x", "ff"},
      {255, "%#X", "0XFF"},
      {-1, "%u", "4294967295"},
      {5, "%03d", "005"},
      {5, "%-3d|", "5  |"},
      {5, "%.3d", "005"},
      {5, "%999d", nullptr},  // the widest layout taken: 998 blanks and the 5
      {5, "Level %d%%", "Level 5%"},
      {70000, "%hd", "4464"},
  };
  for (const Case& c : cases) {
    // Starts with other text, so that appending to it instead of replacing it would show.
    KOVUnicodeString s("old");
    EXPECT_EQ(s.BuildFromNum(c.value, c.format), 0) << c.format;
    const std::string expected = c.expected ? c.expected : std::string(998, ' ') + "5";
    EXPECT_EQ(s.CastToCharPtr(), expected) << c.value << " " << c.format;
  }
}

TEST(KOVUnicodeString, BuildFromNumPrintsAnUnsignedLongUnsignedWhateverTheFormat) {
  struct Case {
    unsigned long value;
    const char* format;
    const char* expected;
  } cases[] = {
      {0UL, "%ld", "0"},           {1073741824UL, "%ld", "1073741824"},
      {ULONG_MAX, "%lu", nullptr}, {ULONG_MAX, "%ld", nullptr},  // never negative
      {ULONG_MAX, "%d", nullptr},  {4096UL, "%lx", "1000"},
  };
  // The width of unsigned long differs between platforms, so its largest value is printed here
  // rather than written into the table, where a null stands for it.
  const std::string ulong_max = std::to_string(ULONG_MAX);
  for (const Case& c : cases) {
    KOVUnicodeString s;
    EXPECT_EQ(s.BuildFromNum(c.value, c.format), 0) << c.format;
    EXPECT_EQ(std::string(s.CastToCharPtr()), c.expected ? c.expected : ulong_max)
        << c.value << " " << c.format;
  }
}

// Exactly one integer conversion is required: "42" has none and "%d %d" has two. Size is bounded
// too: %.1000d is refused, while the test above accepts %999d.
TEST(KOVUnicodeString, BuildFromNumRefusesAFormatThatIsNotOneIntegerConversion) {
  const char* formats[] = {nullptr, "",     "42",  "%",     "%s",           "%f",     "%d %d",
                           "%*d",   "%.*d", "%n",  "%lld%", "%Lf",          "%jd",    "%d%",
                           "%c",    "%p",   "%qd", "%lll",  "%2000000000d", "%.1000d"};
  for (const char* format : formats) {
    KOVUnicodeString s("old");
    EXPECT_EQ(s.BuildFromNum(5, format), -1) << (format ? format : "(null)");
    // Runs on the string the int overload has just handled, so the final check covers the state
    // after both refusals.
    EXPECT_EQ(s.BuildFromNum(5UL, format), -1) << (format ? format : "(null)");
    EXPECT_STREQ(s.CastToCharPtr(), "") << (format ? format : "(null)");
  }
}

}  // namespace
