// Installation trees for the tests of the installation data and the checks.
//
// An InstallFixture is a temporary folder with the main installation in
// <root>/win (KOVInstallPath points there while the fixture lives, once
// PointAt is called), its parent <root>, and the SDK beside it in <root>/ZEB2.
// Nothing exists until a test writes it.
#ifndef KOV_TESTS_DATAFIXTURES_H
#define KOV_TESTS_DATAFIXTURES_H

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KOVFileSystem.h"
#include "KOVINSToc.h"
#include "KOVInsData.h"
#include "TempTree.h"

namespace kovtest {

// The text of a PRESENT file: GA level `ga` with the products Core and Draft
// and the configuration Suite; one SP table of contents per level of
// `levels`, each bringing both products (or only Core when `onlyCore`) to its
// level; a hot fix at level `hotFix` (none with 0) with one package for Core.
inline std::string PresentText(const std::vector<int>& levels = {}, int hotFix = 0,
                               bool onlyCore = false, const std::string& ga = "R2026") {
  std::ostringstream out;
  out << "KOVINS-PRESENT 1\n"
      << "toc GA " << ga << "\n"
      << "item product Core\n"
      << "item product Draft\n"
      << "item config Suite\n";
  for (int level : levels) {
    out << "toc SP " << level << " SP" << level << "\n"
        << "item package Core.SP" << level << " Core\n";
    if (!onlyCore) out << "item package Draft.SP" << level << " Draft\n";
  }
  if (hotFix != 0) {
    out << "toc HF " << hotFix << " HF" << hotFix << "\n"
        << "item package HF" << hotFix << ".Core Core\n";
  }
  return out.str();
}

// The names whose .toc files a complete control folder holds for `present`:
// every item of the GA and SP tables of contents, and the hot fix's name.
inline std::vector<std::string> TocNames(const std::string& present) {
  std::vector<std::string> names;
  std::istringstream in(present);
  std::string line;
  bool inHotFix = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string record, kind, name;
    fields >> record >> kind >> name;
    if (record == "toc") {
      inHotFix = kind == "HF";
      std::string hotFixName;
      if (inHotFix && fields >> hotFixName) names.push_back(hotFixName);
    } else if (record == "item" && !inHotFix) {
      names.push_back(name);
    }
  }
  return names;
}

// What the table library says while loading `path` (empty when nothing).
inline std::string LoadInfoMessage(const std::string& path) {
  KOVINSToc::sResetInfoMsg();
  KOVINSInstToc table(path.c_str());
  char* info = nullptr;
  KOVINSToc::sGetInfoMsg(info);
  std::string text = info != nullptr ? info : "";
  KOVINSToc::sClearInfoMsg();
  return text;
}

class InstallFixture {
 public:
  const TempTree& tree() const { return tree_; }
  std::string Root() const { return tree_.root(); }
  std::string Main() const { return tree_.Path("win"); }
  std::string SDK() const { return tree_.Path("ZEB2"); }
  std::string MainPresent() const { return tree_.Path("win/control/PRESENT"); }
  std::string SDKPresent() const { return tree_.Path("ZEB2/control/PRESENT"); }

  // Points KOVInstallPath at `value` (the main folder by default) while the
  // fixture lives.
  void PointAt(const std::string& value) {
    env_.reset();
    env_.reset(new ScopedEnv("KOVInstallPath", value.c_str()));
  }
  void PointAtMain() { PointAt(Main()); }

  void WriteMain(const std::string& present) const { tree_.Write("win/control/PRESENT", present); }
  void WriteSDK(const std::string& present) const { tree_.Write("ZEB2/control/PRESENT", present); }
  void MakeSDKFolder() const { tree_.MakeFolder("ZEB2"); }
  void WriteNLS(const std::string& text) const { tree_.Write("win/NLS.txt", text); }
  // A pending service pack: control/SPK.list of the main folder or the SDK.
  void MarkPendingMain() const { tree_.Write("win/control/SPK.list", "Core.SP9\n"); }
  void MarkPendingSDK() const { tree_.Write("ZEB2/control/SPK.list", "Core.SP9\n"); }
  // A complete installation in `folder` ("win" or "ZEB2"): its PRESENT and
  // every .toc file it names.
  void Install(const std::string& folder, const std::string& present) const {
    tree_.Write(folder + "/control/PRESENT", present);
    WriteTocs(folder, present);
  }
  // The .toc files of `present` in the control folder of `folder` ("win" or
  // "ZEB2"), less that of `skip`.
  void WriteTocs(const std::string& folder, const std::string& present,
                 const std::string& skip = "") const {
    for (const std::string& name : TocNames(present)) {
      if (name != skip) tree_.Write(folder + "/control/" + name + ".toc", "");
    }
  }

  // A catalog "KOVInsData" with `entries` (its lines) in <root>/cat, on the
  // catalog path while the fixture lives.
  void UseCatalog(const std::string& entries) {
    tree_.Write("cat/KOVInsData.msg", entries);
    catalogEnv_.reset();
    catalogEnv_.reset(new ScopedEnv("KOVMsgCatalogPath", tree_.Path("cat").c_str()));
  }

 private:
  TempTree tree_;
  std::unique_ptr<ScopedEnv> env_;
  std::unique_ptr<ScopedEnv> catalogEnv_;
};

// Opens the fields of KOVInsData to the tests.
class DataProbe : public KOVInsData {
 public:
  using KOVInsData::DataMsgBuf;
  using KOVInsData::DataMsgStream;
  using KOVInsData::GALevel;
  using KOVInsData::GALevelZEB2;
  using KOVInsData::HFXLevel;
  using KOVInsData::HFXName;
  using KOVInsData::Languages;
  using KOVInsData::LastSPLevel;
  using KOVInsData::LastSPLevelZEB2;
  using KOVInsData::PresentPath;
  using KOVInsData::PresentPathZEB2;
  using KOVInsData::ReplaceTable;
  using KOVInsData::SPLevel;
  using KOVInsData::SPLevelZEB2;
  using KOVInsData::Toc;
  using KOVInsData::TocZEB2;
  using KOVInsData::UnloadDir;
  using KOVInsData::UnloadDirOS;
  using KOVInsData::UnloadDirZEB2;
};

// Stands in for the file system while it lives and records the paths whose
// existence (mode 0) or readability (mode 4) is asked.
class RecordingFileSystem : public KOVFileSystemWrapper {
 public:
  RecordingFileSystem()
      : KOVFileSystemWrapper(KOVFileSystem::Current()),
        previous_(KOVFileSystem::SetCurrent(this)) {}
  ~RecordingFileSystem() override { KOVFileSystem::SetCurrent(previous_); }
  int Access(const char* path, int mode) override {
    (mode == 0 ? exists : readable).push_back(path);
    return KOVFileSystemWrapper::Access(path, mode);
  }
  std::vector<std::string> exists;
  std::vector<std::string> readable;

 private:
  KOVFileSystem* previous_;
};

// A C string as a std::string; "(null)" for a null pointer, so that
// assertions can tell the two apart.
inline std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }

}  // namespace kovtest

#endif  // KOV_TESTS_DATAFIXTURES_H
