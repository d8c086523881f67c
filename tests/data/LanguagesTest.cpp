// The language set and the font option as display texts.
#include <gtest/gtest.h>

#include <string>

#include "DataFixtures.h"
#include "KOVSystem.h"

namespace kovtest {
namespace {

// The names follow the order of their bits, with a comma and no blank between them. "Simplified
// Chinese" has a blank here, while its line in NLS.txt has an underscore.
const char kDefaults[] = "French,German,Italian,Japanese,Simplified Chinese,Korean";

struct Shown {
  int languages, fonts;
  std::string languageText, fontText;
};

// Sets the bits directly, without Init, so no NLS.txt is needed. Both texts start as "untouched",
// which tells a call that leaves its argument alone from one that empties it.
Shown Show(int set) {
  DataProbe data;
  data.Languages = set;
  KOVUnicodeString languages("untouched"), fonts("untouched");
  Shown shown{data.GetLanguages(languages), data.GetFonts(fonts), "", ""};
  shown.languageText = languages.ConvertToChar();
  shown.fontText = fonts.ConvertToChar();
  return shown;
}

// Bit 1 stands for the fonts and does not count as a language. A set of 0 leaves the language text
// alone, but a set of 1 empties it, and both return 0. 126 is 127 without the font bit, so all
// names appear and the font text stays as it was.
TEST(Languages, DefaultNamesWithoutTheKeys) {
  struct Case {
    int set;
    int languages;
    const char* languageText;
    int fonts;
    const char* fontText;
  } cases[] = {
      {0, 0, "untouched", 0, "untouched"},
      {1, 0, "", 1, "Language-indexed fonts"},
      {127, 1, kDefaults, 1, "Language-indexed fonts"},
      {126, 1, kDefaults, 0, "untouched"},
      {64 | 2, 1, "French,Korean", 0, "untouched"},
      {4, 1, "German", 0, "untouched"},
      {32 | 1, 1, "Simplified Chinese", 1, "Language-indexed fonts"},
  };
  // A catalog folder whose catalog lacks the keys, and one without a catalog.
  for (const char* catalog : {"Other.Key = \"other\";\n", static_cast<const char*>(nullptr)}) {
    InstallFixture fixture;
    if (catalog != nullptr) fixture.UseCatalog(catalog);
    // The path is set in both rounds, so the catalogs that ctest supplies cannot change the
    // expected defaults. Nothing here creates the folder "none".
    ScopedEnv path("KOVMsgCatalogPath", catalog != nullptr ? fixture.tree().Path("cat").c_str()
                                                           : fixture.tree().Path("none").c_str());
    for (const Case& c : cases) {
      const Shown shown = Show(c.set);
      EXPECT_EQ(shown.languages, c.languages) << c.set;
      EXPECT_EQ(shown.languageText, c.languageText) << c.set;
      EXPECT_EQ(shown.fonts, c.fonts) << c.set;
      EXPECT_EQ(shown.fontText, c.fontText) << c.set;
    }
  }
}

TEST(Languages, CatalogTextsReplaceTheDefaults) {
  InstallFixture fixture;
  fixture.UseCatalog(
      "GetLanguages.French = \"fr-text\";\nGetLanguages.Chinese = \"zh-text\";\n"
      "GetFonts = \"font-text\";\n");
  // The set is 39: the fonts, French, German and Chinese. German has no key in this catalog and
  // keeps its default, so each name is looked up on its own, and the key for bit 32 is just
  // "Chinese".
  const Shown shown = Show(1 | 2 | 4 | 32);
  EXPECT_EQ(shown.languageText, "fr-text,German,zh-text");
  EXPECT_EQ(shown.fontText, "font-text");
}

// The catalogs the product ships (ctest puts them on the catalog path).
TEST(Languages, ShippedCatalogsInEnglishAndFrench) {
  // A missing variable ends the test here, before any text is compared.
  ASSERT_NE(KOVGetEnv("KOVMsgCatalogPath"), nullptr) << "run through ctest";
  struct Case {
    const char* language;
    const char* languages;
    const char* fonts;
  } cases[] = {
      {"en", kDefaults, "Language-indexed fonts"},
      {"fr", "Français,Allemand,Italien,Japonais,Chinois simplifié,Coréen",
       "Polices indexées par langue"},
  };
  for (const Case& c : cases) {
    ScopedEnv language("KOVLanguage", c.language);
    const Shown shown = Show(127);
    EXPECT_EQ(shown.languageText, c.languages) << c.language;
    EXPECT_EQ(shown.fontText, c.fonts) << c.language;
  }
}

TEST(Languages, NamesFromNLSTxt) {
  InstallFixture fixture;
  fixture.WriteMain(PresentText());
  // The lines give 64 + 1 + 2 = 67. The names come out in bit order, French before Korean,
  // although the file has them the other way round, and the last line counts without a line end.
  fixture.WriteNLS("Korean\r\nLanguage-indexed fonts\r\nFrench");
  fixture.UseCatalog("Other.Key = \"other\";\n");
  fixture.PointAtMain();
  KOVInsData data;
  ASSERT_EQ(data.Init(nullptr), 0);
  KOVUnicodeString languages, fonts;
  EXPECT_EQ(data.GetLanguages(languages), 1);
  EXPECT_STREQ(languages.ConvertToChar(), "French,Korean");
  EXPECT_EQ(data.GetFonts(fonts), 1);
  EXPECT_STREQ(fonts.ConvertToChar(), "Language-indexed fonts");
}

}  // namespace
}  // namespace kovtest
