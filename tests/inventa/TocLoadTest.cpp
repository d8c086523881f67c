// Loading a table from its file, and the information message's life.
#include <gtest/gtest.h>

#include <string>

#include "FaultFileSystem.h"
#include "ScopedFileSystem.h"
#include "TempTree.h"
#include "TocTestSupport.h"

namespace {

using kovtest::SampleToc;
using kovtest::TakeInfoMsg;
using kovtest::TempTree;
using kovtest::Written;

TEST(TocLoad, FileLoadsAndWritesBack) {
  TempTree tree;
  tree.Write("control/PRESENT", SampleToc());
  // The message is static and shared by all tables, so text left by an earlier test would
  // otherwise show up in the check below.
  KOVINSToc::sResetInfoMsg();
  KOVINSInstToc toc(tree.Path("control/PRESENT").c_str());
  EXPECT_EQ(TakeInfoMsg(), "");
  // The sample holds four tables: GA, SP 2, SP 3 and HF 7.
  EXPECT_EQ(toc.GetNbToc(), 4);
  EXPECT_EQ(Written(toc), SampleToc());
}

TEST(TocLoad, UnreadableFileAnswersMinusOneWithoutMessage) {
  TempTree tree;
  tree.MakeFolder("folder/control/PRESENT");  // a folder in the file's place
  const std::string paths[] = {tree.Path("none/control/PRESENT"),
                               tree.Path("folder/control/PRESENT")};
  // An unreadable file answers -1, while a file that was read but refused for a fault answers 0,
  // as the test of a fault below shows. Callers can tell the two apart without a message.
  for (const std::string& path : paths) {
    KOVINSToc::sResetInfoMsg();
    KOVINSInstToc toc(path.c_str());
    EXPECT_EQ(TakeInfoMsg(), "") << path;
    EXPECT_EQ(toc.GetNbToc(), -1) << path;
    EXPECT_EQ(toc.GetGALevel(), nullptr) << path;
    EXPECT_EQ(toc.GetSPKLevel(1), 0) << path;
  }
  KOVINSInstToc none(nullptr);
  EXPECT_EQ(none.GetNbToc(), -1);
}

TEST(TocLoad, FileWithoutReadPermissionAnswersMinusOneWithoutMessage) {
  TempTree tree;
  tree.Write("control/PRESENT", SampleToc());
  const std::string path = tree.Path("control/PRESENT");
  kovtest::FaultFileSystem fs;
  fs.DenyRead(path);
  // Declared after fs, so it is destroyed first and the file system it points to outlives it.
  kovtest::ScopedFileSystem scoped(&fs);
  KOVINSToc::sResetInfoMsg();
  KOVINSInstToc toc(path.c_str());
  EXPECT_EQ(TakeInfoMsg(), "");
  EXPECT_EQ(toc.GetNbToc(), -1);
  EXPECT_EQ(fs.Count("openread"), 1) << "read through the current file system";
}

TEST(TocLoad, FaultInAFileNamesItsPathAndLine) {
  TempTree tree;
  tree.Write("control/PRESENT", "KOVINS-PRESENT 1\r\ntoc GA R1\r\nitem product ../../x\r\n");
  const std::string path = tree.Path("control/PRESENT");
  KOVINSToc::sResetInfoMsg();
  KOVINSInstToc toc(path.c_str());
  EXPECT_EQ(TakeInfoMsg(), path + ":3: bad name \"../../x\"\n");
  EXPECT_EQ(toc.GetNbToc(), 0);
  EXPECT_EQ(toc.GetGALevel(), nullptr);
}

TEST(TocInfoMsg, GetLeavesThePointerWithoutMessage) {
  KOVINSToc::sResetInfoMsg();
  // A pointer that is not null at the start shows that the call writes nothing to it, not even
  // null. TakeInfoMsg relies on this: its null stays null when there is no message.
  char preset[] = "preset";
  char* text = preset;
  KOVINSToc::sGetInfoMsg(text);
  EXPECT_EQ(text, preset);
}

TEST(TocInfoMsg, TextHandedOutSurvivesALaterMessageUntilCleared) {
  KOVINSToc::sResetInfoMsg();
  kovtest::TextToc first("bad\n", "first");
  char* early = nullptr;
  KOVINSToc::sGetInfoMsg(early);
  ASSERT_NE(early, nullptr);
  // Copied now, because the check after the second load needs the text as it was before that load.
  const std::string firstLine = early;
  kovtest::TextToc second("worse\n", "second");
  char* later = nullptr;
  KOVINSToc::sGetInfoMsg(later);
  EXPECT_STREQ(early, firstLine.c_str());
  // Messages add up: the second fault's line follows the first until sClearInfoMsg.
  EXPECT_EQ(std::string(later), firstLine +
                                    "second:1: not a PRESENT file: the first line must be "
                                    "\"KOVINS-PRESENT 1\"\n");
  KOVINSToc::sClearInfoMsg();
  char* none = nullptr;
  KOVINSToc::sGetInfoMsg(none);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
