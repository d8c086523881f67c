// The tree's layout: every path it composes, the refusal of a path that does
// not fit, and the selector's meaning.
#include <gtest/gtest.h>

#include <string>

#include "KOVSystem.h"
#include "Selector.h"
#include "TreeLayout.h"

namespace {

using kovlayout::PathKind;

// `text` with '/' as the platform's separator.
std::string Native(std::string text) {
  // Where the platform's separator is '/' itself, the text comes back unchanged.
  for (char& c : text) {
    if (c == '/') c = KOVPathSeparator;
  }
  return text;
}

TEST(TreeLayout, ComposesEveryPathOfTheTree) {
  // A null name marks the kinds whose path is fixed below the folder. The temporary file of the
  // file records is one of them: it has a single name, whichever record is being written.
  struct Case {
    PathKind kind;
    const char* name;
    const char* expected;
  } cases[] = {
      {PathKind::kServicePackList, nullptr, "I/control/SPK.list"},
      {PathKind::kControlList, "Pkg.SP3", "I/control/Pkg.SP3"},
      {PathKind::kTocFile, "Pkg.SP3", "I/control/Pkg.SP3.toc"},
      {PathKind::kControlFolder, nullptr, "I/control"},
      {PathKind::kPresent, nullptr, "I/control/PRESENT"},
      {PathKind::kPresentTemp, nullptr, "I/control/.PRESENT~"},
      {PathKind::kLockFile, nullptr, "I/control/.kovlock"},
      {PathKind::kRecord, nullptr, "I/control/.kovtxn"},
      {PathKind::kRecordTemp, nullptr, "I/control/.kovtxn~"},
      {PathKind::kFileRecords, nullptr, "I/control/.kovhash"},
      {PathKind::kFileRecord, "Pkg.SP3", "I/control/.kovhash/Pkg.SP3"},
      {PathKind::kFileRecordTemp, nullptr, "I/control/.kovhash/.record~"},
      {PathKind::kListedFile, "win/a.dll", "I/win/a.dll"},
      {PathKind::kBackup, "win/a.dll", "I/win/a.dll.beforeSPK"},
      {PathKind::kDisplaced, "win/a.dll", "I/win/a.dll.Temp"},
      {PathKind::kLevelFile, nullptr, "I/LevelSPK.txt"},
      {PathKind::kLevelBackup, nullptr, "I/LevelSPK.txt.beforeSPK"},
      {PathKind::kHotfixLevel, nullptr, "I/LevelHFX.txt"},
      {PathKind::kSdkLog, nullptr, "I/InstallZEB2_SPK.log"},
      {PathKind::kSdkLogBackup, nullptr, "I/InstallZEB2_SPK.log.beforeSPK"},
      {PathKind::kLanguageFile, nullptr, "I/NLS.txt"},
      {PathKind::kSdkFolder, nullptr, "I/ZEB2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::string expected = Native(c.expected);
    // A listed file's name comes with the platform's separators, as control
    // lists are read.
    const std::string nameText = c.name ? Native(c.name) : std::string();
    // Null is passed on as null and not as an empty string, so the kinds without a name are tried
    // as callers use them.
    const char* name = c.name ? nameText.c_str() : nullptr;
    kovlayout::TreePath path;
    ASSERT_TRUE(kovlayout::ComposePath(c.kind, &path, "I", name));
    EXPECT_EQ(path.c_str(), expected);
    // The length leaves out the closing NUL, so a buffer needs one more. "I/control" has 9
    // characters: a size of 10 holds it and a size of 9 is refused below.
    EXPECT_EQ(kovlayout::PathLength(c.kind, "I", name), expected.size());
    // A buffer of exactly the path and its NUL holds it; one less refuses it,
    // leaving the buffer empty rather than cut.
    char exact[64];
    // The sizes passed below come from the expected path and not from the array. This stops the
    // test before a longer path could be written past the 64 characters.
    ASSERT_LT(expected.size(), sizeof exact);
    EXPECT_TRUE(kovlayout::ComposePath(c.kind, exact, expected.size() + 1, "I", name));
    EXPECT_EQ(std::string(exact), expected);
    // Filled beforehand, so that the empty string found afterwards proves that the refusal cleared
    // the buffer.
    char shorter[64] = "untouched";
    EXPECT_FALSE(kovlayout::ComposePath(c.kind, shorter, expected.size(), "I", name));
    EXPECT_STREQ(shorter, "");
  }
}

// A path is composed up to the platform's limit, past the 260 characters of
// a public buffer; one character more is refused whole, by the format and by
// joining alike.
TEST(TreeLayout, ComposesUpToThePlatformsLimitAndRefusesBeyond) {
  const std::string tail = Native("/control");
  struct Case {
    std::size_t length;  // of the composed path
    bool fits;
  } cases[] = {{KOV_MAX_PATH, true}, {KOVPathLimit - 1, true}, {KOVPathLimit, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string folder(c.length - tail.size(), 'f');
    kovlayout::TreePath path;
    path.text = "untouched";
    EXPECT_EQ(kovlayout::ComposePath(PathKind::kControlFolder, &path, folder.c_str()), c.fits);
    EXPECT_EQ(path.text, c.fits ? folder + tail : "");
    kovlayout::TreePath joined;
    EXPECT_EQ(kovlayout::JoinPath(folder.c_str(), KOVPathSeparator, "control", &joined), c.fits);
    EXPECT_EQ(joined.text, path.text);
  }
}

TEST(Selector, TenIsTheMainInstallationAndOnlyTwentyHandlesTheSdkLog) {
  // The selector is compared for equality. The neighbour 11, the negative -10, zero and the next
  // multiple 30 select neither meaning, and no row selects both.
  struct Case {
    int selector;
    bool main;
    bool sdkLog;
  } cases[] = {{10, true, false},  {20, false, true},   {0, false, false},
               {11, false, false}, {-10, false, false}, {30, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    EXPECT_EQ(kovlayout::SelectsMain(c.selector), c.main);
    EXPECT_EQ(kovlayout::HandlesSdkLog(c.selector), c.sdkLog);
  }
}

}  // namespace
