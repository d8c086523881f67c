// What the catalog tests share: every locale variable under the test's
// control, the text a catalog gives for a key, and a file system that counts
// reads or fails them.
#ifndef KOV_TESTS_BRIMCORE_CATALOGTESTSUPPORT_H
#define KOV_TESTS_BRIMCORE_CATALOGTESTSUPPORT_H

#include <string>

#include "KOVFileSystem.h"
#include "KOVMsgCatalog.h"
#include "TempTree.h"

namespace kovtest {

// Sets the four variables that choose the catalog language (null unsets).
struct ScopedLocale {
  ScopedLocale(const char* kov, const char* all = nullptr, const char* messages = nullptr,
               const char* lang = nullptr)
      : kov_("KOVLanguage", kov),
        all_("LC_ALL", all),
        messages_("LC_MESSAGES", messages),
        lang_("LANG", lang) {}
  ScopedEnv kov_, all_, messages_, lang_;
};

// What catalog `name` gives for `key`: the text as it stands, "<empty>" for
// no message, or "<load N>" when the load answered N other than 1.
inline std::string CatalogText(const char* name, const char* key) {
  KOVMsgCatalog catalog;
  const int loaded = catalog.LoadMsgCatalog(name, nullptr);
  if (loaded != 1) return "<load " + std::to_string(loaded) + ">";
  const KOVMsg message = catalog.GetCatalogMsg(key);
  if (message.IsEmpty()) return "<empty>";
  return message.BuildMessage(nullptr, 0).CastToCharPtr();
}

// Counts the files opened for reading; fails those opens, and the Stat calls,
// with the errno values set.
class ProbeFileSystem : public KOVFileSystemWrapper {
 public:
  ProbeFileSystem() : KOVFileSystemWrapper(KOVFileSystem::Default()) {
    previous_ = KOVFileSystem::SetCurrent(this);
  }
  ~ProbeFileSystem() override { KOVFileSystem::SetCurrent(previous_); }

  int OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) override {
    ++reads;
    if (read_error != 0) return read_error;
    return KOVFileSystemWrapper::OpenRead(path, file);
  }
  int Stat(const char* path, KOVFileInfo* info) override {
    if (stat_error != 0) return stat_error;
    return KOVFileSystemWrapper::Stat(path, info);
  }

  int reads = 0;
  int read_error = 0;
  int stat_error = 0;

 private:
  KOVFileSystem* previous_;
};

}  // namespace kovtest

#endif  // KOV_TESTS_BRIMCORE_CATALOGTESTSUPPORT_H
