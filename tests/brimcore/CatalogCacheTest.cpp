/*
 * Checks when a message catalog is read from disk again and when an earlier reading serves, by
 * looking up one key while the files in a temporary folder change. The fixture points the catalog
 * path at that folder and sets the locale to C.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "CatalogTestSupport.h"
#include "FaultFileSystem.h"
#include "KOVMsgCatalog.h"
#include "ScopedFileSystem.h"
#include "TempTree.h"

namespace {

using kovtest::CatalogText;

class CatalogCache : public ::testing::Test {
 protected:
  // tree_ is declared first because path_ takes its root.
  CatalogCache() : path_("KOVMsgCatalogPath", tree_.root().c_str()), locale_("C") {}
  kovtest::TempTree tree_;
  kovtest::ScopedEnv path_;
  kovtest::ScopedLocale locale_;
};

TEST_F(CatalogCache, AnUnchangedFileIsReadOnce) {
  tree_.Write("Cat.msg", "Key = \"text\";\n");
  kovtest::FaultFileSystem fs;
  kovtest::ScopedFileSystem in_place(&fs);
  for (int i = 0; i < 10000; ++i) {
    ASSERT_EQ(CatalogText("Cat", "Key"), "text") << i;
  }
  EXPECT_EQ(fs.Count("openread"), 1);
}

TEST_F(CatalogCache, AChangedFileIsReadAgain) {
  tree_.Write("Cat.msg", "Key = \"one\";\n");
  ASSERT_EQ(CatalogText("Cat", "Key"), "one");
  tree_.Write("Cat.msg", "Key = \"longer\";\n");
  EXPECT_EQ(CatalogText("Cat", "Key"), "longer");

  // Same size, another modification time.
  const auto file = std::filesystem::u8path(tree_.Path("Cat.msg"));
  // "longer" and "second" have six letters each, so the size stays. The time is set two seconds on
  // because two quick writes may get the same one.
  const auto written = std::filesystem::last_write_time(file);
  tree_.Write("Cat.msg", "Key = \"second\";\n");
  std::filesystem::last_write_time(file, written + std::chrono::seconds(2));
  EXPECT_EQ(CatalogText("Cat", "Key"), "second");

  // A catalog that disappears is not served from the cache.
  std::filesystem::remove(file);
  EXPECT_EQ(CatalogText("Cat", "Key"), "<load 0>");
}

TEST_F(CatalogCache, EachFileHasItsOwnEntry) {
  tree_.Write("One.msg", "Key = \"one\";\n");
  tree_.Write("fr/One.msg", "Key = \"un\";\n");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(CatalogText("One", "Key"), "one");
    // Ends with each pass, so the next pass starts under C again.
    kovtest::ScopedLocale fr("fr");
    EXPECT_EQ(CatalogText("One", "Key"), "un");
  }
}

}  // namespace
