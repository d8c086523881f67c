// The record of a control list's delivered files: its canonical text, and the
// reader's refusal of anything else with the line and the reason.
#include <gtest/gtest.h>

#include <string>

#include "FileRecord.h"

namespace {

using kovverify::FileRecord;
using kovverify::RecordFault;

// Sixty-four lowercase hex digits, the form of a SHA-256 that the reader takes; the same length in
// capital letters is among the refused texts below.
const std::string kHash(64, 'a');
const std::string kHead =
    "KOVINS-FILES 2\ntarget main win\nlist DesignCore.SP4\nsignature verified\n";

TEST(FileRecord, ReadsAndWritesTheCanonicalText) {
  // The accepted extremes: a record without files, a size of 0, and 18446744073709551615, the
  // largest value 64 bits hold. The checks below pick texts by index, so their order matters.
  const std::string texts[] = {
      kHead,
      kHead + "file win/bin/a.dll 36 " + kHash + " 755\nfile win/bin/b.res 0 " + kHash + " 444\n",
      "KOVINS-FILES 2\ntarget sdk\nlist HF2_7\nsignature none\nfile bin/x.lib "
      "18446744073709551615 " +
          kHash + " 600\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    FileRecord record;
    RecordFault fault;
    ASSERT_TRUE(kovverify::ReadFileRecord(text, &record, &fault)) << fault.reason;
    // Reading and writing back must give the same bytes, so a field lost or reformatted on either
    // side shows up here.
    EXPECT_EQ(kovverify::WriteFileRecordText(record), text);
  }
  // One record serves several reads in a row, which also shows that each read replaces what the
  // last one left: the file count goes from 2 through 1 back to 2, and unsignedPayload from false
  // to true and back.
  FileRecord record;
  RecordFault fault;
  ASSERT_TRUE(kovverify::ReadFileRecord(texts[1], &record, &fault));
  EXPECT_EQ(record.list, "DesignCore.SP4");
  EXPECT_FALSE(record.unsignedPayload);
  ASSERT_EQ(record.files.size(), 2u);
  EXPECT_EQ(record.files[0].size, 36u);
  // The mode's digits are octal: "755" in the text is 0755, not decimal 755.
  EXPECT_EQ(record.files[0].mode, 0755);
  EXPECT_FALSE(record.files[0].read_only);
  // Mode 444 has no write bit, while the 755 of the file before lets its owner write.
  EXPECT_TRUE(record.files[1].read_only);
  ASSERT_TRUE(kovverify::ReadFileRecord(texts[2], &record, &fault));
  EXPECT_TRUE(record.unsignedPayload);

  // A record of format 1, written before modes were kept: its flags as the
  // modes 0644 and 0444, written again in format 2.
  const std::string one =
      "KOVINS-FILES 1\ntarget main win\nlist DesignCore.SP4\nfile win/a.dll 1 " + kHash +
      " rw\nfile win/b.dll 1 " + kHash + " ro\n";
  ASSERT_TRUE(kovverify::ReadFileRecord(one, &record, &fault)) << fault.reason;
  ASSERT_EQ(record.files.size(), 2u);
  EXPECT_EQ(record.files[0].mode, 0644);
  EXPECT_EQ(record.files[1].mode, 0444);
  EXPECT_FALSE(record.unsignedPayload);
  // Format 1 has no signature line; such a record counts as signed and is written back with
  // "signature verified", which is part of kHead.
  EXPECT_EQ(kovverify::WriteFileRecordText(record),
            kHead + "file win/a.dll 1 " + kHash + " 644\nfile win/b.dll 1 " + kHash + " 444\n");
}

TEST(FileRecord, RefusesEveryOtherTextWithTheLineAndReason) {
  const std::string file = "file win/a.dll 1 " + kHash + " 644\n";
  const std::string one = "KOVINS-FILES 1\ntarget main win\nlist A\n";
  struct Case {
    std::string text;
    // 0 when the text as a whole is at fault, being empty or ending before a required line;
    // otherwise the line counted from 1.
    int line;
    // An empty part matches whatever the reason says, so those cases pin the line alone.
    const char* reason;  // a part of the reason
  } cases[] = {
      {"", 0, "empty"},
      {"KOVINS-FILES 3\n", 1, "KOVINS-FILES 1 or 2"},
      {"KOVINS-FILES 2", 1, "line end"},
      {"KOVINS-FILES 2\r\ntarget sdk\n", 1, "KOVINS-FILES 1 or 2"},
      {"KOVINS-FILES 2\ntarget sdk\n", 0, "no list"},
      {"KOVINS-FILES 2\ntarget sdk\nlist A\n", 0, "no signature"},
      {"KOVINS-FILES 2\ntarget sdk\nlist A\nsignature maybe\n", 4, "signature verified"},
      {"KOVINS-FILES 2\ntarget sdk\nlist A\n" + file, 4, "signature verified"},
      {"KOVINS-FILES 2\ntarget main\nlist A\n", 2, "target"},
      {"KOVINS-FILES 2\ntarget main ..\nlist A\n", 2, ""},
      {"KOVINS-FILES 2\ntarget sdk\nlist .kovlock\n", 3, ""},
      {"KOVINS-FILES 2\ntarget sdk\nlist  A\n", 3, "list"},
      {kHead + "file win/a.dll 1 " + kHash + "\n", 5, "file <path>"},
      {kHead + "file win/a.dll 01 " + kHash + " 644\n", 5, "bad size"},
      {kHead + "file win/a.dll 18446744073709551616 " + kHash + " 644\n", 5, "bad size"},
      {kHead + "file win/a.dll 1 " + std::string(64, 'A') + " 644\n", 5, "SHA-256"},
      {kHead + "file win/a.dll 1 " + kHash + " rw\n", 5, "bad mode"},
      {kHead + "file win/a.dll 1 " + kHash + " 4755\n", 5, "bad mode"},
      {kHead + "file win/a.dll 1 " + kHash + " 648\n", 5, "bad mode"},
      {one + "file win/a.dll 1 " + kHash + " RO\n", 4, "ro or rw"},
      {one + "file win/a.dll 1 " + kHash + " 644\n", 4, "ro or rw"},
      {kHead + "file win/../../etc/passwd 1 " + kHash + " 644\n", 5, "etc/passwd"},
      {kHead + "file /etc/passwd 1 " + kHash + " 644\n", 5, ""},
      {kHead + "file other/a.dll 1 " + kHash + " 644\n", 5, ""},
      {kHead + "file win/control/PRESENT 1 " + kHash + " 644\n", 5, ""},
      {kHead + file + file, 6, "order"},
      {kHead + "file win/b.dll 1 " + kHash + " 644\n" + file, 6, "order"},
      {kHead + file + "\n", 6, "expected"},
      {kHead + "file win/a.dll 1 " + kHash + " 644 \n", 5, "file <path>"},
      {kHead + std::string("file win/a\0.dll 1 ", 18) + kHash + " 644\n", 5, "NUL"},
      {kHead + "# comment\n", 5, "expected"},
      {kHead + std::string(5000, 'x') + "\n", 5, "4096"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FileRecord record;
    RecordFault fault;
    EXPECT_FALSE(kovverify::ReadFileRecord(c.text, &record, &fault));
    EXPECT_EQ(fault.line, c.line) << fault.reason;
    EXPECT_NE(fault.reason.find(c.reason), std::string::npos) << fault.reason;
    // Needed for the cases with an empty part, since searching for "" succeeds even in an empty
    // reason.
    EXPECT_FALSE(fault.reason.empty());
  }
}

TEST(FileRecord, AnInstallKeepsOneRecordPerPackageOrOneForAHotFix) {
  KOVInsPayload payload;
  payload.install_folder = "win";
  payload.name = "SP4";
  // The first package lists win/z ahead of win/b on purpose, so that the ascending order checked
  // below has to come from RecordsOf.
  payload.packages = {{"A.SP4", "A", {}, {{"win/z", 1, kHash, false}, {"win/b", 2, kHash, true}}},
                      {"B.SP4", "B", {}, {{"win/c", 3, kHash, false}}}};
  std::vector<FileRecord> records = kovverify::RecordsOf(payload);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].list, "A.SP4");
  ASSERT_EQ(records[0].files.size(), 2u);
  EXPECT_EQ(records[0].files[0].path, "win/b");  // in ascending order
  EXPECT_EQ(records[1].list, "B.SP4");

  // The same packages now give one record under the payload's own name instead of the packages'
  // list names.
  payload.kind = KOVInsPayload::kHotFix;
  payload.name = "HF4_1";
  records = kovverify::RecordsOf(payload);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].list, "HF4_1");
  ASSERT_EQ(records[0].files.size(), 3u);
  // The order holds across packages: win/b, win/c, win/z. Joining the packages' files without
  // sorting them together would leave win/c last.
  EXPECT_EQ(records[0].files[2].path, "win/z");
}

}  // namespace
