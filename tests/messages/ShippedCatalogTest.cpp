#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "KOVFileSystem.h"
#include "KOVInsMsg.h"
#include "KOVMsgCatalog.h"
#include "KOVSystem.h"
#include "TempTree.h"
#include "messages/DefaultTexts.h"

namespace {

using kovtest::ScopedEnv;

// The keys the library uses without a default text of its own (it passes
// an empty one), with the placeholders their text must place. The keys with a default text are
// those of the table itself (messages/DefaultTexts.h).
struct Key {
  const char* key;
  // Digits in ascending order, without repeats: "12" stands for {1} and {2}, and an empty string
  // for a text without parameters. Each row fills either this or the format. With both null,
  // ExpectedPlaceholders would hand a null pointer to Compose, which takes a std::string.
  const char* placeholders;
};

const Key kOtherKeys[] = {
    {"Data.ErrKOVInstallPath", ""},
    {"Data.ErrKOVInstallPathNoPresent", ""},
    {"Data.ErrPresent", "1"},
    {"NeedRollbackZEBSPKn", "1"},
    {"Need2RollbackZEBSPKn", "1"},
    {"CommitInterditZEBSPKn", "12"},
    {"NeedInstallZEBSPKn", "12"},
    {"NeedInstallCommitZEBSPKn", "12"},
    {"NeedCommitRollbackZEBSPKn", "12"},
    {"NeedCommitZEBSPKn", "12"},
};

// The placeholders that `text` places, as their digits in order ("12").
std::string Placeholders(const std::string& text) {
  // The set sorts the digits and drops repeats, so a text with {2}, {1} and {2} again gives "12".
  // A translation may therefore place its parameters in another order.
  std::set<char> found;
  // Matches a single digit from 1 to 9 in braces, so {0} or {10} would not be counted.
  static const std::regex placeholder(R"(\{([1-9])\})");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
       it != std::sregex_iterator(); ++it) {
    found.insert((*it)[1].str()[0]);
  }
  return std::string(found.begin(), found.end());
}

// Every key the library uses, with the placeholders its text must place.
std::map<std::string, std::string> LibraryKeys() {
  std::map<std::string, std::string> keys;
  for (const KOVInsDefault& d : kKOVInsDefaults) keys[d.key] = Placeholders(d.text);
  for (const Key& k : kOtherKeys) {
    EXPECT_TRUE(keys.emplace(k.key, k.placeholders).second) << k.key << " has a default text";
  }
  return keys;
}

// The shipped catalog folder: the first entry of the catalog path.
std::string CatalogFolder() {
  // An unset variable gives an empty folder name, and the trouble then shows as a failed read in
  // ReadCatalogFile.
  const char* path = KOVGetEnv("KOVMsgCatalogPath");
  const std::string list = path ? path : "";
  // Without a ';' the search answers npos, and substr then takes the whole list.
  return list.substr(0, list.find(';'));
}

std::string ReadCatalogFile(const std::string& relative) {
  std::string content;
  const std::string path = CatalogFolder() + kovtest::Sep() + relative;
  // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
  // function that returns a string. After a failure the caller goes on with the content as it is.
  EXPECT_EQ(KOVReadWholeFile(path.c_str(), &content), 0) << path;
  return content;
}

TEST(ShippedCatalog, BothFilesAreWellFormedAndHoldExactlyTheLibrarysKeys) {
  std::set<std::string> expected;
  for (const auto& k : LibraryKeys()) expected.insert(k.first);
  static const std::regex entry(R"(^\s*([A-Za-z0-9_.]+)\s*=)");
  const std::string files[] = {"KOVInsData.msg", "fr" + kovtest::Sep() + "KOVInsData.msg"};
  for (const std::string& file : files) {
    const std::string text = ReadCatalogFile(file);
    for (const auto& problem : KOVMsgCatalog::Validate(text)) {
      ADD_FAILURE() << file << ":" << problem.line << ": " << problem.reason;
    }
    std::set<std::string> keys;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_search(line, m, entry)) keys.insert(m[1]);
    }
    EXPECT_EQ(keys, expected) << file;
  }
}

TEST(ShippedCatalog, EveryKeyInBothLanguagesPlacesItsParameters) {
  for (const char* language : {"en", "fr"}) {
    ScopedEnv env("KOVLanguage", language);
    KOVMsgCatalog catalog;
    ASSERT_EQ(catalog.LoadMsgCatalog("KOVInsData", nullptr), 1) << language;
    for (const auto& k : LibraryKeys()) {
      const KOVMsg message = catalog.GetCatalogMsg(k.first.c_str());
      ASSERT_EQ(message.IsEmpty(), 0) << language << " " << k.first;
      const std::string text = message.BuildMessage(nullptr, 0).CastToCharPtr();
      EXPECT_EQ(Placeholders(text), k.second) << language << " " << k.first;
    }
  }
}

// The English catalog's text of each key is the library's default text, byte
// for byte, so that the output is the same with and without the catalog.
TEST(ShippedCatalog, TheEnglishTextIsTheDefaultTextWithTheParametersPutIn) {
  ScopedEnv env("KOVLanguage", "en");
  KOVMsgCatalog catalog;
  ASSERT_EQ(catalog.LoadMsgCatalog("KOVInsData", nullptr), 1);
  KOVUnicodeString params[] = {"P1", "P2", "P3", "P4", "P5", "P6"};
  const int count = sizeof params / sizeof params[0];
  for (const KOVInsDefault& d : kKOVInsDefaults) {
    EXPECT_EQ(std::string(catalog.GetCatalogMsg(d.key).BuildMessage(nullptr, 0).CastToCharPtr()),
              d.text)
        << d.key;
    EXPECT_EQ(std::string(KOVInsMsg("KOVInsData", d.key, "", params, count).CastToCharPtr()),
              KOVMsg(KOVUnicodeString(d.text)).BuildMessage(params, count).CastToCharPtr())
        << d.key;
  }
}

TEST(ShippedCatalog, FrenchUnderAFrenchLanguage) {
  KOVUnicodeString params[] = {"C:\\KOV\\control\\SPK.list", "Permission denied"};
  // French can be chosen by the product's own variable or, when that is null, by the system's
  // locale.
  struct Case {
    const char* kov;
    const char* lang;
  } cases[] = {{"fr", nullptr}, {nullptr, "fr_FR.UTF-8"}};
  for (const Case& c : cases) {
    ScopedEnv kov("KOVLanguage", c.kov);
    // In POSIX, LC_ALL and LC_MESSAGES go before LANG. They are set to null so that a value from
    // the machine running the tests does not override the row.
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", nullptr);
    ScopedEnv lang("LANG", c.lang);
    // The default is the English word, so getting "French" back would mean that the French catalog
    // was not used.
    EXPECT_STREQ(
        KOVInsMsg("KOVInsData", "GetLanguages.French", "French", nullptr, 0).CastToCharPtr(),
        "Fran\xC3\xA7"
        "ais");
    // The backslashes of the path must arrive unchanged: escapes are a matter of the catalog's
    // text, not of the parameters.
    EXPECT_STREQ(KOVInsMsg("KOVInsData", "Commit.ErrOpenSPK", "", params, 2).CastToCharPtr(),
                 "Erreur de validation - Impossible d'ouvrir le fichier C:\\KOV\\control\\SPK.list"
                 " : Permission denied \n");
  }
}

}  // namespace
