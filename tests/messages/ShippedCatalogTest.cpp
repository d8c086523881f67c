#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "KOVFileSystem.h"
#include "KOVInsMsg.h"
#include "KOVMsgCatalog.h"
#include "KOVSystem.h"
#include "TempTree.h"

namespace {

using kovtest::ScopedEnv;

// Every key the library uses, with the format of its default text; null where
// the library passes an empty default, and then the placeholders the text must
// place.
struct Key {
  const char* key;
  const char* format;
  const char* placeholders;
};

const Key kKeys[] = {
    {"Data.ErrKOVInstallPath", nullptr, ""},
    {"Data.ErrKOVInstallPathNoPresent", nullptr, ""},
    {"Data.ErrOpenPresent", "Cannot open file %s\n", nullptr},
    {"Data.ErrPresent", nullptr, "1"},
    {"GetLanguages.French", "French", nullptr},
    {"GetLanguages.German", "German", nullptr},
    {"GetLanguages.Italian", "Italian", nullptr},
    {"GetLanguages.Japanese", "Japanese", nullptr},
    {"GetLanguages.Chinese", "Simplified Chinese", nullptr},
    {"GetLanguages.Korean", "Korean", nullptr},
    {"GetFonts", "Language-indexed fonts", nullptr},
    {"Commit.ErrOpenSPK", "Error Commit - Cannot open file %s : %s \n", nullptr},
    {"Commit.ErrNoControl", "Error Commit - File %s is not found \n", nullptr},
    {"Commit.ErrOpenControl", "Error Commit - Cannot open file %s : %s\n", nullptr},
    {"Commit.ErrRecord", "Error Commit - Cannot use file %s : %s\n", nullptr},
    {"Commit.ErrControlLink",
     "Error Commit - The control folder %s lies out of the installation through a link\n", nullptr},
    {"Commit.ErrInterrupted",
     "Error Commit - An interrupted %s of this installation is not finished: run it again first "
     "(%s)\n",
     nullptr},
    {"Commit.ErrInterruptedInstall", nullptr, "123456"},
    {"Commit.ErrStopped",
     "Error Commit - Stopped on request; run the same command again to finish\n", nullptr},
    {"Commit.WarnSkippedEntry", "Warning Commit - Entry %s of %s was left alone: %s\n", nullptr},
    {"Commit.WarnStepFailed", "Warning Commit - File %s could not be changed: %s\n", nullptr},
    {"Commit.ErrIncomplete",
     "Error Commit - %s file steps failed: remove their cause and run the same operation again\n",
     nullptr},
    {"Rollback.ErrOpenSPK", "Error Rollback - Cannot open file %s : %s \n", nullptr},
    {"Rollback.ErrNoControl", "Error Rollback - File %s is not found \n", nullptr},
    {"Rollback.ErrOpenControl", "Error Rollback - Cannot open file %s : %s\n", nullptr},
    {"Rollback.ErrUpdatePresent", "Error Rollback - Cannot update file %s : %s\n", nullptr},
    {"Rollback.ErrRecord", "Error Rollback - Cannot use file %s : %s\n", nullptr},
    {"Rollback.ErrControlLink",
     "Error Rollback - The control folder %s lies out of the installation through a link\n",
     nullptr},
    {"Rollback.ErrInterrupted",
     "Error Rollback - An interrupted %s of this installation is not finished: run it again first "
     "(%s)\n",
     nullptr},
    {"Rollback.ErrInterruptedInstall", nullptr, "123456"},
    {"Rollback.ErrStopped",
     "Error Rollback - Stopped on request; run the same command again to finish\n", nullptr},
    {"Rollback.WarnSkippedEntry", "Warning Rollback - Entry %s of %s was left alone: %s\n",
     nullptr},
    {"Rollback.WarnStepFailed", "Warning Rollback - File %s could not be changed: %s\n", nullptr},
    {"Rollback.ErrIncomplete",
     "Error Rollback - %s file steps failed: remove their cause and run the same operation again\n",
     nullptr},
    {"Rollback.ErrBackOutIncomplete",
     "Error Rollback - %s file steps failed while the interrupted install was backed out: remove "
     "their "
     "cause and run the same operation again to finish backing it out\n",
     nullptr},
    {"Rollback.ErrBackOutStopped",
     "Error Rollback - Stopped on request while the interrupted install was backed out; run the "
     "same "
     "command again to finish backing it out\n",
     nullptr},
    {"RemoveHFX.ErrNoControl", "Error Removing hot fix - File %s is not found \n", nullptr},
    {"RemoveHFX.ErrOpenControl", "Error Removing hot fix - Cannot open file %s : %s\n", nullptr},
    {"RemoveHFX.ErrUpdatePresent", "Error Removing HFX - Cannot update file %s : %s\n", nullptr},
    {"RemoveHFX.ErrNoHFX", "Error Removing hot fix - No hot fix is installed\n", nullptr},
    {"RemoveHFX.ErrRecord", "Error Removing hot fix - Cannot use file %s : %s\n", nullptr},
    {"RemoveHFX.ErrControlLink",
     "Error Removing hot fix - The control folder %s lies out of the installation through a link\n",
     nullptr},
    {"RemoveHFX.ErrInterrupted",
     "Error Removing hot fix - An interrupted %s of this installation is not finished: run it "
     "again first (%s)\n",
     nullptr},
    {"RemoveHFX.ErrInterruptedInstall", nullptr, "123456"},
    {"RemoveHFX.ErrStopped",
     "Error Removing hot fix - Stopped on request; run the same command again to finish\n",
     nullptr},
    {"RemoveHFX.WarnSkippedEntry", "Warning Removing hot fix - Entry %s of %s was left alone: %s\n",
     nullptr},
    {"RemoveHFX.WarnStepFailed", "Warning Removing hot fix - File %s could not be changed: %s\n",
     nullptr},
    {"RemoveHFX.ErrIncomplete",
     "Error Removing hot fix - %s file steps failed: remove their cause and run the same operation "
     "again\n",
     nullptr},
    {"RemoveHFX.ErrBackOutIncomplete",
     "Error Removing hot fix - %s file steps failed while the interrupted install was backed out: "
     "remove their "
     "cause and run the same operation again to finish backing it out\n",
     nullptr},
    {"RemoveHFX.ErrBackOutStopped",
     "Error Removing hot fix - Stopped on request while the interrupted install was backed out; "
     "run the same "
     "command again to finish backing it out\n",
     nullptr},
    {"CheckIntegrity.ErrReinstallSPK",
     "Some Components you have just installed are not at the correct level\n"
     "  You must re-install Service Pack %d \n",
     nullptr},
    // The file check's defaults are compared with the catalog by its own tests.
    {"CheckFiles.Modified", nullptr, "123456"},
    {"CheckFiles.Missing", nullptr, "12"},
    {"CheckFiles.NotRegular", nullptr, "123"},
    {"CheckFiles.NowWritable", nullptr, "12"},
    {"CheckFiles.NowReadOnly", nullptr, "12"},
    {"CheckFiles.ModeChanged", nullptr, "123"},
    {"CheckFiles.Unsigned", nullptr, "1"},
    {"CheckFiles.Unreadable", nullptr, "123"},
    {"CheckFiles.BadRecord", nullptr, "12"},
    {"CheckFiles.NoRecord", nullptr, "1"},
    {"CheckFiles.NoRecords", nullptr, ""},
    {"CheckMemory_OK", "Check Memory : OK \n ", nullptr},
    {"CheckMemoryKO", "Check memory : KO\nAvailable Memory = %ld bytes Required Memory = %ld\n",
     nullptr},
    {"CheckNetworkAdapter_OK", "\nCheck Network adapter : OK\n", nullptr},
    {"CheckNetworkAdapter_KO", "\nCheck Network adapter : KO\n", nullptr},
    {"CheckNetworkAdapter_1", "Network not found\n", nullptr},
    {"CheckNetworkAdapter_2", "Network not accessible\n", nullptr},
    {"CheckNetworkAdapter_3", "Network not identified\n", nullptr},
    {"CheckNetworkAdapter_problem", "Network error = %d\n", nullptr},
    {"CheckDLLs_KO", "\nCheck DLLs : KO \n", nullptr},
    {"CheckDLLs_OK", "\nCheck DLLs : OK \n", nullptr},
    {"CheckDLLs_probleme", "Required DLL %s Version = %s Required Version = %s\n", nullptr},
    {"NeedRollbackZEBSPKn", nullptr, "1"},
    {"Need2RollbackZEBSPKn", nullptr, "1"},
    {"CommitInterditZEBSPKn", nullptr, "12"},
    {"NeedInstallZEBSPKn", nullptr, "12"},
    {"NeedInstallCommitZEBSPKn", nullptr, "12"},
    {"NeedCommitRollbackZEBSPKn", nullptr, "12"},
    {"NeedCommitZEBSPKn", nullptr, "12"},
    // The installs: their default texts are composed where they are reported.
    {"InstallSP.WarnUnsigned", nullptr, "1"},
    {"InstallSP.WarnTrustedKeys", nullptr, "1"},
    {"InstallSP.ErrUnsigned", nullptr, "12"},
    {"InstallSP.ErrUnknownKey", nullptr, "123"},
    {"InstallSP.ErrBadSignature", nullptr, "12"},
    {"InstallSP.ErrSignature", nullptr, "12"},
    {"InstallSP.ErrTaken", nullptr, "12"},
    {"InstallSP.ErrControlFolder", nullptr, "1"},
    {"InstallSP.ErrOneFile", nullptr, "12"},
    {"InstallSP.ErrNameCase", nullptr, "12"},
    {"InstallSP.ErrSpace", nullptr, "123"},
    {"InstallSP.ErrSlots", nullptr, "123"},
    {"InstallSP.ErrTable", nullptr, "1"},
    {"InstallSP.ErrPending", nullptr, "1"},
    {"InstallSP.ErrLevel", nullptr, "12"},
    {"InstallSP.ErrInstalled", nullptr, "1"},
    {"InstallSP.ErrHotFixInstalled", nullptr, "12"},
    {"InstallSP.ErrProduct", nullptr, "123"},
    {"InstallSP.AlreadyInstalled", nullptr, "12"},
    {"InstallSP.ErrNoInstallation", nullptr, ""},
    {"InstallSP.ErrPayload", nullptr, "12"},
    {"InstallSP.ErrTarget", nullptr, "123"},
    {"InstallSP.ErrOtherPayload", nullptr, "12345"},
    {"InstallSP.ErrFiles", nullptr, "12"},
    {"InstallSP.ErrRecord", nullptr, "12"},
    {"InstallSP.ErrControlLink", nullptr, "1"},
    {"InstallSP.ErrIncomplete", nullptr, "1"},
    {"InstallSP.WarnStepFailed", nullptr, "12"},
    {"InstallSP.ErrInterrupted", nullptr, "12"},
    {"InstallSP.ErrInterruptedInstall", nullptr, "123456"},
    {"InstallSP.ErrStopped", nullptr, ""},
    {"InstallSP.ErrNotStaged", nullptr, ""},
    {"InstallHFX.WarnUnsigned", nullptr, "1"},
    {"InstallHFX.WarnTrustedKeys", nullptr, "1"},
    {"InstallHFX.ErrUnsigned", nullptr, "12"},
    {"InstallHFX.ErrUnknownKey", nullptr, "123"},
    {"InstallHFX.ErrBadSignature", nullptr, "12"},
    {"InstallHFX.ErrSignature", nullptr, "12"},
    {"InstallHFX.ErrTaken", nullptr, "12"},
    {"InstallHFX.ErrControlFolder", nullptr, "1"},
    {"InstallHFX.ErrOneFile", nullptr, "12"},
    {"InstallHFX.ErrNameCase", nullptr, "12"},
    {"InstallHFX.ErrSpace", nullptr, "123"},
    {"InstallHFX.ErrSlots", nullptr, "123"},
    {"InstallHFX.ErrTable", nullptr, "1"},
    {"InstallHFX.ErrPending", nullptr, "1"},
    {"InstallHFX.ErrLevel", nullptr, "12"},
    {"InstallHFX.ErrInstalled", nullptr, "1"},
    {"InstallHFX.ErrServicePackPending", nullptr, "12"},
    {"InstallHFX.ErrProduct", nullptr, "123"},
    {"InstallHFX.AlreadyInstalled", nullptr, "12"},
    {"InstallHFX.ErrBase", nullptr, "12345"},
    {"InstallHFX.ErrNoBase", nullptr, "12"},
    {"InstallHFX.ErrNoInstallation", nullptr, ""},
    {"InstallHFX.ErrPayload", nullptr, "12"},
    {"InstallHFX.ErrTarget", nullptr, "123"},
    {"InstallHFX.ErrOtherPayload", nullptr, "12345"},
    {"InstallHFX.ErrFiles", nullptr, "12"},
    {"InstallHFX.ErrRecord", nullptr, "12"},
    {"InstallHFX.ErrControlLink", nullptr, "1"},
    {"InstallHFX.ErrIncomplete", nullptr, "1"},
    {"InstallHFX.WarnStepFailed", nullptr, "12"},
    {"InstallHFX.ErrInterrupted", nullptr, "12"},
    {"InstallHFX.ErrInterruptedInstall", nullptr, "123456"},
    {"InstallHFX.ErrStopped", nullptr, ""},
    {"InstallHFX.ErrNotStaged", nullptr, ""},
};

KOVUnicodeString kParams[] = {"P1", "P2", "P3"};

// The default text as the library composes it, with the values P1, P2, P3.
std::string Compose(const std::string& format) {
  static const std::regex conversion("%l?[sd]");
  std::string result;
  int k = 0;
  auto begin = std::sregex_iterator(format.begin(), format.end(), conversion);
  std::size_t last = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    result += format.substr(last, it->position() - last) + kParams[k++].CastToCharPtr();
    last = it->position() + it->length();
  }
  return result + format.substr(last);
}

// The placeholders that `text` places, as their digits in order ("12").
std::string Placeholders(const std::string& text) {
  std::set<char> found;
  static const std::regex placeholder(R"(\{([1-9])\})");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
       it != std::sregex_iterator(); ++it) {
    found.insert((*it)[1].str()[0]);
  }
  return std::string(found.begin(), found.end());
}

std::string ExpectedPlaceholders(const Key& k) {
  if (k.placeholders) return k.placeholders;
  std::string digits;
  const std::string composed = Compose(k.format);
  for (char d = '1'; d <= '3'; ++d) {
    if (composed.find(std::string("P") + d) != std::string::npos) digits += d;
  }
  return digits;
}

// The shipped catalog folder: the first entry of the catalog path.
std::string CatalogFolder() {
  const char* path = KOVGetEnv("KOVMsgCatalogPath");
  const std::string list = path ? path : "";
  return list.substr(0, list.find(';'));
}

std::string ReadCatalogFile(const std::string& relative) {
  std::string content;
  const std::string path = CatalogFolder() + kovtest::Sep() + relative;
  EXPECT_EQ(KOVReadWholeFile(path.c_str(), &content), 0) << path;
  return content;
}

TEST(ShippedCatalog, BothFilesAreWellFormedAndHoldExactlyTheLibrarysKeys) {
  std::set<std::string> expected;
  for (const Key& k : kKeys) expected.insert(k.key);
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
    for (const Key& k : kKeys) {
      const KOVMsg message = catalog.GetCatalogMsg(k.key);
      ASSERT_EQ(message.IsEmpty(), 0) << language << " " << k.key;
      const std::string text = message.BuildMessage(nullptr, 0).CastToCharPtr();
      EXPECT_EQ(Placeholders(text), ExpectedPlaceholders(k)) << language << " " << k.key;
    }
  }
}

TEST(ShippedCatalog, TheEnglishTextIsTheDefaultTextWithTheParametersPutIn) {
  ScopedEnv env("KOVLanguage", "en");
  for (const Key& k : kKeys) {
    if (!k.format) continue;
    const int count = 3;
    EXPECT_EQ(std::string(KOVInsMsg("KOVInsData", k.key, "", kParams, count).CastToCharPtr()),
              Compose(k.format))
        << k.key;
  }
}

TEST(ShippedCatalog, FrenchUnderAFrenchLanguage) {
  KOVUnicodeString params[] = {"C:\\KOV\\control\\SPK.list", "Permission denied"};
  struct Case {
    const char* kov;
    const char* lang;
  } cases[] = {{"fr", nullptr}, {nullptr, "fr_FR.UTF-8"}};
  for (const Case& c : cases) {
    ScopedEnv kov("KOVLanguage", c.kov);
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", nullptr);
    ScopedEnv lang("LANG", c.lang);
    EXPECT_STREQ(
        KOVInsMsg("KOVInsData", "GetLanguages.French", "French", nullptr, 0).CastToCharPtr(),
        "Fran\xC3\xA7"
        "ais");
    EXPECT_STREQ(KOVInsMsg("KOVInsData", "Commit.ErrOpenSPK", "", params, 2).CastToCharPtr(),
                 "Erreur de validation - Impossible d'ouvrir le fichier C:\\KOV\\control\\SPK.list"
                 " : Permission denied \n");
  }
}

}  // namespace
