// The information-message stream: closed, collecting, handed out.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "DataFixtures.h"

namespace kovtest {
namespace {

// Takes the text out of `data` and owns it, as a caller does.
std::unique_ptr<char[]> Take(KOVInsData& data) {
  // Starts from a non-null address, so a GetDataMsg that left the pointer alone could not pass for
  // one that set it to null.
  char* text = reinterpret_cast<char*>(&data);
  data.GetDataMsg(text);
  return std::unique_ptr<char[]>(text);
}

TEST(DataMsg, ClosedHandsOutNull) {
  DataProbe data;
  EXPECT_EQ(Take(data), nullptr);
  EXPECT_EQ(data.DataMsgStream, nullptr);
  data.ClearDataMsg();  // nothing to close
  data.InitDataMsg();
  data.ClearDataMsg();
  // Closing drops the buffer as well as the stream, so the state equals that of a fresh object.
  EXPECT_EQ(data.DataMsgBuf, nullptr);
  EXPECT_EQ(data.DataMsgStream, nullptr);
  EXPECT_EQ(Take(data), nullptr);
}

TEST(DataMsg, CollectsTextWrittenToTheStream) {
  DataProbe data;
  data.InitDataMsg();
  ASSERT_NE(data.DataMsgStream, nullptr);
  ASSERT_NE(data.DataMsgBuf, nullptr);
  *data.DataMsgStream << "first" << std::endl << "second " << 42 << std::flush;
  std::unique_ptr<char[]> text = Take(data);
  EXPECT_STREQ(text.get(), "first\nsecond 42");
}

TEST(DataMsg, EmptyCollectionGivesEmptyText) {
  DataProbe data;
  data.InitDataMsg();
  std::unique_ptr<char[]> text = Take(data);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text[0], '\0');
}

TEST(DataMsg, LongTextIsCollectedWhole) {
  DataProbe data;
  data.InitDataMsg();
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    // Every seventh piece carries 900 extra characters, so short and long writes alternate, with
    // single characters from put between them.
    const std::string piece = std::to_string(i) + (i % 7 == 0 ? std::string(900, 'w') : "-");
    *data.DataMsgStream << piece;
    data.DataMsgStream->put('.');
    expected += piece + ".";
  }
  ASSERT_GT(expected.size(), 4u * 1024);
  std::unique_ptr<char[]> text = Take(data);
  EXPECT_EQ(std::strlen(text.get()), expected.size());
  EXPECT_EQ(std::string(text.get()), expected);
}

TEST(DataMsg, HandedOutTextStaysAsItWas) {
  // Declared outside the block because the text has to outlive the object that handed it out.
  char* first = nullptr;
  {
    DataProbe data;
    data.InitDataMsg();
    *data.DataMsgStream << "kept" << std::endl;
    data.GetDataMsg(first);
    ASSERT_NE(first, nullptr);
    *data.DataMsgStream << "later" << std::string(5000, 'z') << std::endl;
    // Text written after the handover is dropped, yet the stream stays good, so code that writes
    // to it needs no check.
    EXPECT_TRUE(data.DataMsgStream->good()) << "writers never notice the freeze";
    char* again = nullptr;
    data.GetDataMsg(again);
    // Both calls give the same array, so it may be deleted only once; taking it twice through Take
    // would free it twice.
    EXPECT_EQ(again, first);
    EXPECT_STREQ(first, "kept\n");
    data.ClearDataMsg();
    EXPECT_STREQ(first, "kept\n");

    // A new collection starts empty; the handed-out text is untouched.
    data.InitDataMsg();
    *data.DataMsgStream << "new";
    std::unique_ptr<char[]> second = Take(data);
    EXPECT_STREQ(second.get(), "new");
    data.InitDataMsg();
    *data.DataMsgStream << "left open";
  }  // destroyed with a collection open and one handed out
  EXPECT_STREQ(first, "kept\n");
  // The caller's duty: neither ClearDataMsg, a new InitDataMsg nor the destructor frees a text
  // already handed out.
  delete[] first;
}

TEST(DataMsg, SecondInitDiscardsTheFirstCollection) {
  DataProbe data;
  data.InitDataMsg();
  *data.DataMsgStream << "lost";
  data.InitDataMsg();
  *data.DataMsgStream << "found";
  // The temporary owner lives until the end of the full expression, so the text is still there
  // during the comparison.
  EXPECT_STREQ(Take(data).get(), "found");
}

}  // namespace
}  // namespace kovtest
