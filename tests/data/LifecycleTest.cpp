// Copies share what the original holds; each resource is released once, by
// its last holder. The sanitizer build shows any double release, use after
// release or leak.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "DataFixtures.h"
#include "KOVINSToc.h"

namespace kovtest {
namespace {

// A table that notes its destruction.
class RecordingToc : public KOVINSInstToc {
 public:
  RecordingToc(const std::string& path, const char* name, std::vector<std::string>* gone)
      : KOVINSInstToc(path.c_str()), name_(name), gone_(gone) {}
  ~RecordingToc() override { gone_->push_back(name_); }

 private:
  const char* name_;
  std::vector<std::string>* gone_;
};

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    one.WriteMain(PresentText({1, 2}, 9, false, "R1"));
    one.WriteSDK(PresentText({1}, 0, false, "Z1"));
    two.WriteMain(PresentText({4}, 0, false, "R2"));
  }
  // An initialised object of tree `fixture`, with its message stream open.
  std::unique_ptr<DataProbe> Make(InstallFixture& fixture) {
    fixture.PointAtMain();
    auto data = std::make_unique<DataProbe>();
    EXPECT_EQ(data->Init(nullptr), 0);
    data->InitDataMsg();
    *data->DataMsgStream << "from " << data->GetGALevel();
    return data;
  }
  // Everything the object hands out is still readable.
  static void ExpectUsable(KOVInsData& data, const std::string& ga) {
    EXPECT_EQ(Text(data.GetGALevel()), ga);
    EXPECT_GT(data.GetNbToc(), 0);
    EXPECT_NE(Text(data.GetUnloadDirOS()), "(null)");
    EXPECT_NE(Text(data.GetUnloadDir()), "(null)");
    char* text = nullptr;
    data.GetDataMsg(text);
    EXPECT_EQ(Text(text), "from " + ga);
  }
  InstallFixture one, two;
};

TEST_F(Lifecycle, CopyOutlivesTheOriginalAndTheOtherWayRound) {
  for (bool originalFirst : {true, false}) {
    std::unique_ptr<DataProbe> original = Make(one);
    auto copy = std::make_unique<DataProbe>(*original);
    EXPECT_EQ(copy->Toc, original->Toc);
    EXPECT_EQ(copy->DataMsgStream, original->DataMsgStream);
    EXPECT_EQ(copy->UnloadDirZEB2, original->UnloadDirZEB2);
    std::unique_ptr<DataProbe>& first = originalFirst ? original : copy;
    std::unique_ptr<DataProbe>& second = originalFirst ? copy : original;
    first.reset();
    ExpectUsable(*second, "R1");
    EXPECT_EQ(Text(second->GetGALevelZEB2()), "Z1");
    char* text = nullptr;
    second->GetDataMsg(text);
    second.reset();
    EXPECT_EQ(Text(text), "from R1");  // the handed-out text is the caller's
    delete[] text;
  }
}

TEST_F(Lifecycle, AssignmentOverAnInitialisedObject) {
  std::unique_ptr<DataProbe> source = Make(one);
  std::unique_ptr<DataProbe> target = Make(two);
  *target = *source;  // what the target held goes
  EXPECT_EQ(target->Toc, source->Toc);
  EXPECT_EQ(target->GALevel, source->GALevel);
  EXPECT_EQ(target->Languages, source->Languages);
  source.reset();
  ExpectUsable(*target, "R1");
  char* text = nullptr;
  target->GetDataMsg(text);
  delete[] text;

  DataProbe empty;
  *target = empty;  // an empty source leaves an empty target
  EXPECT_EQ(target->Toc, nullptr);
  EXPECT_EQ(target->GetUnloadDirOS(), nullptr);
  EXPECT_EQ(target->DataMsgStream, nullptr);
}

TEST_F(Lifecycle, SelfAssignmentIsHarmless) {
  std::unique_ptr<DataProbe> data = Make(one);
  DataProbe& same = *data;
  *data = same;
  ExpectUsable(*data, "R1");
  char* text = nullptr;
  data->GetDataMsg(text);
  delete[] text;
}

// Closing or reopening the collection in one object leaves the other's open.
TEST_F(Lifecycle, SharedStreamLivesWhileACopyUsesIt) {
  std::unique_ptr<DataProbe> a = Make(one);
  DataProbe b(*a);
  a->ClearDataMsg();
  *b.DataMsgStream << " and more";
  a->InitDataMsg();
  *a->DataMsgStream << "own";
  char* text = nullptr;
  b.GetDataMsg(text);
  EXPECT_EQ(Text(text), "from R1 and more");
  delete[] text;
  a->GetDataMsg(text);
  EXPECT_EQ(Text(text), "own");
  delete[] text;
}

TEST_F(Lifecycle, ReplaceTableLeavesCopiesTheirTable) {
  std::unique_ptr<DataProbe> a = Make(one);
  DataProbe b(*a);
  a->ReplaceTable(10, new KOVINSInstToc(two.MainPresent().c_str()));
  EXPECT_EQ(Text(a->GetGALevel()), "R2");
  EXPECT_EQ(a->GetSPLevel(10), 4);
  EXPECT_EQ(a->HFXName, nullptr);  // the new table has no hot fix
  EXPECT_EQ(a->HFXLevel, 0);
  EXPECT_EQ(Text(b.GetGALevel()), "R1");  // the copy still holds the old one
  char* name = nullptr;
  EXPECT_EQ(b.GetHFXLevel(name), 9);

  a->ReplaceTable(10, new KOVINSInstToc(one.MainPresent().c_str()));
  EXPECT_EQ(Text(a->HFXName), "HF9");
  EXPECT_EQ(a->HFXLevel, 9);

  a->ReplaceTable(20, nullptr);
  EXPECT_EQ(a->TocZEB2, nullptr);
  EXPECT_EQ(a->GetGALevelZEB2(), nullptr);
  EXPECT_EQ(Text(b.GetGALevelZEB2()), "Z1");
  a->ReplaceTable(10, nullptr);
  EXPECT_EQ(a->GetGALevel(), nullptr);
  EXPECT_EQ(a->HFXName, nullptr);
  EXPECT_EQ(a->GetNbToc(), 0);

  char* text = nullptr;
  a->GetDataMsg(text);
  delete[] text;
}

// The destructor lets go of the main table before the SDK's; a table shared
// with a copy goes with the copy.
TEST_F(Lifecycle, TablesGoWithTheirLastHolderMainFirst) {
  std::vector<std::string> gone;
  {
    auto data = std::make_unique<DataProbe>();
    data->ReplaceTable(10, new RecordingToc(one.MainPresent(), "main", &gone));
    data->ReplaceTable(20, new RecordingToc(one.SDKPresent(), "sdk", &gone));
    DataProbe copy(*data);
    data.reset();
    EXPECT_TRUE(gone.empty());
    EXPECT_EQ(Text(copy.GetGALevel()), "R1");
  }
  EXPECT_EQ(gone, (std::vector<std::string>{"main", "sdk"}));
}

}  // namespace
}  // namespace kovtest
