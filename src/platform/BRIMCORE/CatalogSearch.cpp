#include "CatalogSearch.h"

#include <cerrno>

#include "KOVSystem.h"
#include "LibraryFolder.h"
#include "UiLanguage.h"

#ifndef KOV_CATALOG_DEFAULT_DIR
#error "KOV_CATALOG_DEFAULT_DIR must name the folder of the installed catalogs"
#endif
#ifndef KOV_CATALOG_RELATIVE_DIR
#error "KOV_CATALOG_RELATIVE_DIR must name that folder relative to the installed framework"
#endif

namespace kovcatalog {
namespace {

bool IsAsciiAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string EnvValue(const char* name) {
  const char* value = KOVGetEnv(name);
  return value != nullptr ? std::string(value) : std::string();
}

bool EndsWithSeparator(const std::string& folder) {
  if (folder.empty()) return false;
  const char last = folder.back();
  return last == KOVPathSeparator || last == '/';
}

// The path of <folder>[/<lang>]/<name>.msg, or "" when it does not fit.
std::string ComposeCandidate(const std::string& folder, const std::string& language,
                             const std::string& name) {
  char buffer[4096];
  const char separator[] = {KOVPathSeparator, '\0'};
  const char* sep = EndsWithSeparator(folder) ? "" : separator;
  const int fits =
      language.empty()
          ? KOVComposePath(buffer, sizeof buffer, "%s%s%s.msg", folder.c_str(), sep, name.c_str())
          : KOVComposePath(buffer, sizeof buffer, "%s%s%s%c%s.msg", folder.c_str(), sep,
                           language.c_str(), KOVPathSeparator, name.c_str());
  return fits == 1 ? std::string(buffer) : std::string();
}

// The installed catalog folder of the copy that holds this framework: the
// '/'-separated steps of KOV_CATALOG_RELATIVE_DIR taken from the framework's
// own folder, a ".." step going up one folder. "" when that folder is unknown.
std::string FolderBesideLibrary() {
  std::string folder = LibraryFolder();
  if (folder.empty()) return folder;
  const std::string relative = KOV_CATALOG_RELATIVE_DIR;
  std::size_t begin = 0;
  while (begin < relative.size()) {
    std::size_t end = relative.find('/', begin);
    if (end == std::string::npos) end = relative.size();
    const std::string step = relative.substr(begin, end - begin);
    if (step == "..") {
      // A folder cut back to "" is the root: the next step adds the separator.
      const std::size_t last = folder.find_last_of(std::string(1, KOVPathSeparator) + "/");
      if (last != std::string::npos) folder.erase(last);
    } else if (!step.empty() && step != ".") {
      folder += KOVPathSeparator;
      folder += step;
    }
    begin = end + 1;
  }
  return folder;
}

// The folders searched when KOVMsgCatalogPath is unset: the copy's own
// catalogs first, wherever it was installed, moved or unpacked, then the
// folder it was built to be installed in.
std::vector<std::string> InstalledFolders() {
  std::vector<std::string> folders;
  const std::string beside = FolderBesideLibrary();
  if (!beside.empty() && beside != KOV_CATALOG_DEFAULT_DIR) folders.push_back(beside);
  folders.push_back(KOV_CATALOG_DEFAULT_DIR);
  return folders;
}

}  // namespace

std::string LanguageOf(const std::string& locale) {
  const std::string language = locale.substr(0, locale.find_first_of("_.@"));
  if (language.empty() || language == "C" || language == "POSIX") return std::string();
  for (char c : language) {
    if (!IsAsciiAlnum(c) && c != '-') return std::string();
  }
  return language;
}

std::string CatalogLanguage() {
  for (const char* name : {"KOVLanguage", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::string value = EnvValue(name);
    if (!value.empty()) return LanguageOf(value);
  }
  return LanguageOf(UiLanguage());
}

std::vector<std::string> CatalogFolders() {
  static const std::vector<std::string> installed = InstalledFolders();
  return KOVFoldersFromEnv("KOVMsgCatalogPath", installed);
}

bool IsCatalogName(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  for (char c : name) {
    if (!IsAsciiAlnum(c) && c != '_' && c != '.' && c != '-') return false;
  }
  return true;
}

FoundCatalog FindCatalog(const std::string& name) {
  // The language subfolder first, then the folder itself (English).
  std::vector<std::string> languages;
  const std::string language = CatalogLanguage();
  if (!language.empty()) languages.push_back(language);
  languages.push_back(std::string());

  KOVFileSystem* fs = KOVFileSystem::Current();
  FoundCatalog found;
  for (const std::string& folder : CatalogFolders()) {
    for (const std::string& subfolder : languages) {
      const std::string path = ComposeCandidate(folder, subfolder, name);
      if (path.empty()) continue;
      KOVFileInfo info;
      const int error = fs->Stat(path.c_str(), &info);
      if (error == ENOENT || error == ENOTDIR || (error == 0 && !info.exists)) continue;
      found.path = path;
      if (error != 0 || info.is_directory) {
        found.answer = -1;
        return found;
      }
      found.answer = 1;
      found.info = info;
      return found;
    }
  }
  return found;
}

}  // namespace kovcatalog
