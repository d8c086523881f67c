/*
 * Checks how a message fills its numbered placeholders from an array of strings. A test builds a
 * KOVMsg from a text, hands BuildMessage the array and a count, and compares the text that comes
 * back. The count, not the array's real length, decides which placeholders are filled.
 */
#include "KOVMsg.h"

#include <gtest/gtest.h>

namespace {

TEST(KOVMsg, EmptyMessageMeansNoText) {
  EXPECT_NE(KOVMsg().IsEmpty(), 0);
  EXPECT_NE(KOVMsg(KOVUnicodeString("")).IsEmpty(), 0);
  EXPECT_EQ(KOVMsg(KOVUnicodeString("x")).IsEmpty(), 0);
}

TEST(KOVMsg, BuildMessagePutsInTheParametersGiven) {
  const KOVUnicodeString params[] = {"/opt/kov/control/SPK.list", "No such file or directory",
                                     "third"};
  struct Case {
    const char* text;
    // May be null even with a positive count; the placeholders then stay as written, just as they
    // do for a zero or negative count.
    const KOVUnicodeString* params;
    int count;
    const char* expected;
  } cases[] = {
      {"Cannot open file {1} : {2} \n", params, 2,
       "Cannot open file /opt/kov/control/SPK.list : No such file or directory \n"},
      {"{2}{1}{2}", params, 2,
       "No such file or directory/opt/kov/control/SPK.listNo such file or directory"},
      // Beyond the count a placeholder stays, and the array is not read there.
      {"{1} {3}", params, 2, "/opt/kov/control/SPK.list {3}"},
      {"{9}", params, 3, "{9}"},
      {"{1}", params, 0, "{1}"},
      {"{1}", params, -4, "{1}"},
      {"{1}", nullptr, 3, "{1}"},
      // Only {1} to {9} are placeholders.
      {"{0} {10} {a} {1 } { 1} {", params, 3, "{0} {10} {a} {1 } { 1} {"},
      {"no placeholder", params, 3, "no placeholder"},
      {"", params, 3, ""},
  };
  for (const Case& c : cases) {
    KOVMsg message{KOVUnicodeString(c.text)};
    EXPECT_STREQ(message.BuildMessage(c.params, c.count).CastToCharPtr(), c.expected)
        << c.text << " count " << c.count;
  }
}

// Text put in for one placeholder is final: {1} becomes the literal "{2}", and the template's own
// {2} becomes "two". Replacing {1} throughout and then {2} would give "[two] [two]".
TEST(KOVMsg, AParameterIsNotScannedAgain) {
  const KOVUnicodeString params[] = {"{2}", "two"};
  KOVMsg message{KOVUnicodeString("[{1}] [{2}]")};
  EXPECT_STREQ(message.BuildMessage(params, 2).CastToCharPtr(), "[{2}] [two]");
}

TEST(KOVMsg, TheArrayIsNotReadPastTheCount) {
  // One element only: {2} must stay rather than read params[1] (ASan shows it).
  const KOVUnicodeString one[] = {"only"};
  KOVMsg message{KOVUnicodeString("{1}{2}")};
  EXPECT_STREQ(message.BuildMessage(one, 1).CastToCharPtr(), "only{2}");
}

}  // namespace
