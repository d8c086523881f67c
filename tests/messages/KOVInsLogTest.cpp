/*
 * Takes an installation log through opening, writing, closing and copying, and compares the
 * resulting file byte for byte. DebutLogFile opens the file and writes a titled block,
 * WriteLogFile and WriteTime add to it, and FinLogFile writes a closing block and closes the file.
 * Without a successful opening the other calls write nothing, and an error shows only in the state
 * of the stream. The fixture gives each test its own folder, and WithTimesMarked replaces the
 * changing time stamps so that the content can be compared with what Block builds.
 */
#include "KOVInsLog.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "TempTree.h"

namespace {

const std::string kBanner = std::string(68, '=') + "\n";

// The file's content with each time-stamp line, checked against the asctime
// layout, replaced by "<time>". The log is a text file: on Windows its lines
// end in CR LF, which is read back as LF.
std::string WithTimesMarked(const std::string& content) {
  // The day is padded with a blank, as in "Wed Jun  5 09:03:07 2024", hence the blank allowed
  // before its last digit.
  static const std::regex time_line(
      R"(^[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d{2}:\d{2}:\d{2} \d{4}$)");
  std::string result;
  std::size_t begin = 0;
  while (begin < content.size()) {
    std::size_t end = content.find('\n', begin);
    const bool has_end = end != std::string::npos;
    // A last line without a line end is taken up to the end of the content. None is added to the
    // result either, so a missing line end still shows in the comparison.
    if (!has_end) end = content.size();
    std::string line = content.substr(begin, end - begin);
    if (has_end && !line.empty() && line.back() == '\r') line.pop_back();
    // The whole line must match. A time stamp with other text beside it stays as it is and fails
    // the comparison.
    result += std::regex_match(line, time_line) ? "<time>" : line;
    if (has_end) result += "\n";
    begin = end + 1;
  }
  return result;
}

// A title that ends in its own line end gives an empty line before the time, as "End\n" does in
// the first test.
std::string Block(const std::string& title) { return kBanner + title + "\n<time>\n\n" + kBanner; }

class KOVInsLogTest : public ::testing::Test {
 protected:
  std::string LogPath() const { return tree_.Path("install.log"); }
  std::string Content() const { return WithTimesMarked(tree_.Read("install.log")); }
  kovtest::TempTree tree_;
};

TEST_F(KOVInsLogTest, BlocksTextsAndTimesByteForByte) {
  {
    KOVInsLog log(LogPath().c_str());
    log.DebutLogFile("Installation of Service Pack 3");
    EXPECT_TRUE(log.Getofstream()->is_open());
    log.WriteLogFile("first");
    log.WriteLogFile(" second\n");  // side by side, nothing added
    log.WriteTime();
    // The literal is split after \xA7 because the following "a" is a hexadecimal digit and would
    // be taken into the escape.
    log.WriteLogFile(
        "Fran\xC3\xA7"
        "ais\n");
    log.FinLogFile("End\n");  // a title ending in a line end leaves an empty line
    // Checked while the object still exists, so it is FinLogFile and not the destructor that
    // closes the file.
    EXPECT_FALSE(log.Getofstream()->is_open());
  }
  EXPECT_EQ(Content(), Block("Installation of Service Pack 3") + "first second\n<time>\n\n" +
                           "Fran\xC3\xA7"
                           "ais\n" +
                           Block("End\n"));
}

TEST_F(KOVInsLogTest, EachPieceIsInTheFileAtOnce) {
  KOVInsLog log(LogPath().c_str());
  log.DebutLogFile("Start");
  // Read while the log is still open: what was written must reach the file at once, so that it
  // remains if the installation breaks off.
  EXPECT_EQ(Content(), Block("Start"));
  log.WriteLogFile("partial line");
  EXPECT_EQ(Content(), Block("Start") + "partial line");
}

TEST_F(KOVInsLogTest, AppendsToAnExistingFileAndReopensAfterFin) {
  tree_.Write("install.log", "earlier run\n");
  KOVInsLog log(LogPath().c_str());
  log.DebutLogFile("One");
  log.FinLogFile("One done");
  log.DebutLogFile("Two");
  log.FinLogFile("Two done");
  // The file is opened for appending, both over an earlier run's text and when the same object
  // opens it again.
  EXPECT_EQ(Content(),
            "earlier run\n" + Block("One") + Block("One done") + Block("Two") + Block("Two done"));
}

// Constructing and destroying a log creates no file, and neither do the writing calls without
// DebutLogFile.
TEST_F(KOVInsLogTest, ALogNeverOpenedWritesNothing) {
  { KOVInsLog log(LogPath().c_str()); }
  EXPECT_FALSE(tree_.Exists("install.log"));
  KOVInsLog log(LogPath().c_str());
  log.WriteLogFile("text");
  log.WriteTime();
  log.FinLogFile("End");
  EXPECT_FALSE(tree_.Exists("install.log"));
}

TEST_F(KOVInsLogTest, AFileThatCannotBeCreatedStaysSilent) {
  tree_.MakeFolder("folder.log");
  // A missing parent folder, a folder in the file's place and an empty name.
  const std::string paths[] = {tree_.Path("missing/install.log"), tree_.Path("folder.log"), ""};
  for (const std::string& path : paths) {
    KOVInsLog log(path.c_str());
    log.DebutLogFile("Start");
    EXPECT_TRUE(log.Getofstream()->fail()) << path;
    log.WriteLogFile("text");
    log.WriteTime();
    log.FinLogFile("End");
  }
  EXPECT_FALSE(tree_.Exists("missing"));
  EXPECT_EQ(tree_.Snapshot().size(), 0u);

  KOVInsLog null_name(nullptr);
  null_name.DebutLogFile("Start");
  EXPECT_TRUE(null_name.Getofstream()->fail());
}

TEST_F(KOVInsLogTest, ASecondDebutFailsAndTheLogStaysSilent) {
  {
    KOVInsLog log(LogPath().c_str());
    log.DebutLogFile("Start");
    // Opening a stream that is already open sets its fail state, and later output is dropped. The
    // first block is already in the file, so it is all that remains; the closing block is lost
    // too.
    log.DebutLogFile("Again");
    EXPECT_TRUE(log.Getofstream()->fail());
    log.WriteLogFile("lost");
    log.FinLogFile("End");
  }
  EXPECT_EQ(Content(), Block("Start"));
}

TEST_F(KOVInsLogTest, CopiesHaveTheirOwnNameAndAClosedStream) {
  const std::string other = tree_.Path("other.log");
  // On the heap, so that it can be deleted before the copies are used.
  KOVInsLog* original = new KOVInsLog(LogPath().c_str());
  original->DebutLogFile("Original");
  KOVInsLog copy(*original);
  EXPECT_FALSE(copy.Getofstream()->is_open());
  EXPECT_TRUE(original->Getofstream()->is_open());

  KOVInsLog assigned(other.c_str());
  assigned.DebutLogFile("Other");
  // Takes over the name install.log and closes other.log without a closing block, which is why
  // that file ends with the block "Other" alone.
  assigned = *original;
  EXPECT_FALSE(assigned.Getofstream()->is_open());
  EXPECT_FALSE(assigned.Getofstream()->fail());
  // Assigning an object to itself must keep its name; the block "Assigned" in install.log proves
  // it.
  KOVInsLog& same = assigned;
  assigned = same;
  delete original;  // the copies keep names of their own

  copy.DebutLogFile("Copy");
  copy.FinLogFile("Copy done");
  assigned.DebutLogFile("Assigned");
  assigned.FinLogFile("Assigned done");
  EXPECT_EQ(Content(), Block("Original") + Block("Copy") + Block("Copy done") + Block("Assigned") +
                           Block("Assigned done"));
  EXPECT_EQ(WithTimesMarked(tree_.Read("other.log")), Block("Other"));
}

}  // namespace
