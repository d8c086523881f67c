// A payload file that changes under a running install, after the check
// read it: a file in a folder the install makes is read twice (hashed in
// the check, copied once every file matched), and what the second reading
// finds must match too, or the file is a failed step, never passed over.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "InstallFixture.h"
#include "KOVFileSystem.h"
#include "ScopedFileSystem.h"

namespace kovtest {
namespace {

// The platform's file system, which rewrites one file with `text` just
// before it is opened the second time, as someone writing the payload during
// the install would.
class RewriteOnSecondRead : public KOVFileSystemWrapper {
 public:
  RewriteOnSecondRead(std::string path, std::string text)
      : KOVFileSystemWrapper(KOVFileSystem::Default()),
        path_(std::move(path)),
        text_(std::move(text)) {}
  int OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) override {
    if (path_ == path && ++opened_ == 2) {
      std::unique_ptr<KOVWriteFile> out;
      if (target()->OpenWrite(path, &out) == 0) {
        out->Append(text_.data(), text_.size());
        out->Close();
      }
    }
    return KOVFileSystemWrapper::OpenRead(path, file);
  }
  int opened() const { return opened_; }

 private:
  std::string path_, text_;
  int opened_ = 0;
};

// The payload's first delivered file below add/ (a folder the install
// makes) that is not empty.
std::string AddedFile(const TempTree& t) {
  std::istringstream lines(t.Read("PAY/payload.manifest"));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string record, file, size;
    fields >> record >> file >> size;
    if (record == "file" && file.rfind("win/add/", 0) == 0 && size != "0") return file;
  }
  return "";
}

// The file changes (its size kept) after the check hashed it: the install
// answers that steps failed (-13), names the file, and is not pending (its
// record kept, or the tree as it was); with the payload as it was, the same
// install finishes as one uninterrupted install.
TEST_F(InstallTest, APayloadFileChangedAfterTheCheckIsAFailedStep) {
  for (const int workers : {1, 4}) {
    Clear();
    Make(Seed());
    jobs = workers;
    const std::string label = std::to_string(workers) + " jobs";
    const std::string added = AddedFile(tree);
    ASSERT_NE("", added);
    const std::string source = "PAY/files/" + added;
    const std::string content = tree.Read(source);
    std::string changed = content;
    changed[0] = changed[0] == 'x' ? 'y' : 'x';
    const std::vector<std::string> start = tree.Snapshot();
    {
      RewriteOnSecondRead swap(tree.Path(source), changed);
      ScopedFileSystem scoped(&swap);
      EXPECT_EQ(-13, Install()) << label << ": " << messages;
      EXPECT_EQ(2, swap.opened()) << label;
    }
    EXPECT_NE(std::string::npos, messages.find(tree.Path("P/" + added))) << label << messages;
    EXPECT_FALSE(tree.Exists("P/win/control/SPK.list")) << label;
    EXPECT_FALSE(tree.Exists("P/" + added)) << label;
    tree.Write(source, content);
    // Nothing was in place yet: the copies may go with the record.
    if (!tree.Exists("P/win/control/.kovtxn")) {
      EXPECT_EQ("", Diff(start, tree.Snapshot())) << label;
    }
    ASSERT_EQ(1, Install()) << label << ": " << messages;
    const std::vector<std::string> finished = tree.Snapshot();
    Clear();
    Make(Seed());
    ASSERT_EQ(1, Install()) << label << ": " << messages;
    EXPECT_EQ("", Diff(tree.Snapshot(), finished)) << label;
    EXPECT_NE("", Diff(start, finished)) << label;
  }
}

}  // namespace
}  // namespace kovtest
