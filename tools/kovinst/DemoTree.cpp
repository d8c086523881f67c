/*
 * Builds a demo installation in memory as maps from relative path to content and then writes it
 * through the current KOVFileSystem. MainInstallation and Sdk each fill one map, the delivered
 * files first, because ControlList looks up their sizes in that same map. WriteDemoTree passes the
 * entries of both to a single Writer, which converts separators, creates missing parent folders
 * and stops at the first error. An error travels back as a nonzero code, its text in the caller's
 * string, and what was written by then stays on disk.
 */
#include "DemoTree.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "KOVFileSystem.h"
#include "KOVSystem.h"
#include "Texts.h"
#include "TreeLayout.h"

namespace kovinst {

namespace layout = kovlayout;

namespace {

// The files of the tree, by path relative to DIR with '/'.
using Files = std::map<std::string, std::string>;

// The history in order: GA, service pack 2, hot fix 7, service pack 3. Each item line belongs to
// the toc line above it. The service-pack packages must keep the names of the lists in
// MainInstallation, which makes a control list and a .toc file for each.
const char kPresent[] =
    "KOVINS-PRESENT 1\n"
    "toc GA R2026\n"
    "item product DesignCore\n"
    "item product Drafting\n"
    "item config DesignSuite\n"
    "toc SP 2 SP2\n"
    "item package DesignCore.SP2 DesignCore\n"
    "item package Drafting.SP2 Drafting\n"
    "toc HF 7 HF2_7\n"
    "item package HF2_7.DesignCore DesignCore\n"
    "toc SP 3 SP3\n"
    "item package DesignCore.SP3 DesignCore\n"
    "item package Drafting.SP3 Drafting\n";

// Ends at service pack 2 while the main installation has 3, which leaves the SDK one behind.
const char kSdkPresent[] =
    "KOVINS-PRESENT 1\n"
    "toc GA R2026\n"
    "item product DesignCoreSDK\n"
    "item config DesignSDK\n"
    "toc SP 2 SP2\n"
    "item package DesignCoreSDK.SP2 DesignCoreSDK\n";

// Starts with the MZ mark of a Windows executable. The level in the text makes a file and its
// backup differ, so a rollback can be seen in the content.
std::string Binary(const std::string& name, const std::string& level) {
  return "MZ demo content of " + name + ", " + level + "\n";
}

// A control list: its level and number of entries, its self entry, then
// each file entry (".\" and a backslash path relative to `base`) with its
// size in bytes. The numbers are words that the library skips.
std::string ControlList(const Files& files, const std::string& base, const std::string& control,
                        const std::string& name, int level,
                        const std::vector<std::string>& entries) {
  // Takes its argument by value, so the caller's path keeps its '/' and still serves as the key
  // for the size lookup.
  auto backslashes = [](std::string path) {
    for (char& c : path) c = c == '/' ? '\\' : c;
    return path;
  };
  // The count includes the self entry: DesignCore.SP3, at level 3 with three files, starts with "3
  // 4".
  std::string text = std::to_string(level) + " " + std::to_string(entries.size() + 1) + "\n";
  text += ".\\" + backslashes(control + "/" + name) + "\n";
  for (const std::string& entry : entries) {
    // The lookup key is `base` plus the entry, as in "Product" and "win/bin/DesignCore.dll". at()
    // throws if that file is not in the map yet, so the files must be added before the list that
    // names them.
    text += ".\\" + backslashes(entry) + " " + std::to_string(files.at(base + "/" + entry).size()) +
            "\n";
  }
  return text;
}

std::string Toc(const std::string& name, const std::vector<std::string>& entries) {
  std::string text = "# table of contents of " + name + "\n";
  for (const std::string& entry : entries) text += entry + "\n";
  return text;
}

// A backup holds the content of the level before, as the library would have left it, so commit and
// rollback both have something to work on.
Files MainInstallation() {
  const std::string win = "Product/win/";
  Files f;
  f[win + layout::kLanguageFile] = "French\nGerman\nJapanese\nLanguage-indexed fonts\n";
  f[win + layout::kLevelFile] = "3\n";
  // Level 3 with a backup that says 2 is what makes service pack 3 pending.
  f[win + layout::kLevelFile + layout::kBackupSuffix] = "2\n";
  f[win + layout::kHotfixLevel] = "7\n";
  f[win + "bin/DesignCoreUI.dll"] = Binary("DesignCoreUI.dll", "GA");
  f[win + "bin/DesignCore.dll"] = Binary("DesignCore.dll", "service pack 3");
  f[win + "bin/DesignCore.dll" + layout::kBackupSuffix] =
      Binary("DesignCore.dll", "service pack 2");
  // Has no backup on purpose: service pack 3 added the file, so there is no earlier content.
  f[win + "bin/DesignCoreExport.dll"] = Binary("DesignCoreExport.dll", "added by service pack 3");
  f[win + "bin/Drafting.dll"] = Binary("Drafting.dll", "service pack 3");
  f[win + "bin/Drafting.dll" + layout::kBackupSuffix] = Binary("Drafting.dll", "service pack 2");
  f[win + "bin/Kernel.dll"] = Binary("Kernel.dll", "hot fix 7");
  f[win + "bin/Kernel.dll" + layout::kBackupSuffix] = Binary("Kernel.dll", "service pack 2");
  f[win + "resources/DesignCore.res"] = "demo resources, service pack 3\n";
  f[win + "resources/DesignCore.res" + layout::kBackupSuffix] = "demo resources, service pack 2\n";
  f[win + "templates/A4.dwt"] = "demo drawing template A4, service pack 3\n";
  f[win + "templates/A4.dwt" + layout::kBackupSuffix] = "demo drawing template A4, GA\n";

  const std::string control = win + layout::kControlFolder + "/";
  f[control + layout::kPresent] = kPresent;
  f[control + layout::kServicePackList] = "DesignCore.SP3\nDrafting.SP3\n";
  struct List {
    const char* name;
    int level;
    std::vector<std::string> entries;
  } lists[] = {
      {"DesignCore.SP2", 2, {"win/bin/DesignCore.dll", "win/resources/DesignCore.res"}},
      {"Drafting.SP2", 2, {"win/bin/Drafting.dll"}},
      {"HF2_7", 7, {"win/bin/Kernel.dll"}},
      {"DesignCore.SP3",
       3,
       {"win/bin/DesignCore.dll", "win/bin/DesignCoreExport.dll", "win/resources/DesignCore.res"}},
      {"Drafting.SP3", 3, {"win/bin/Drafting.dll", "win/templates/A4.dwt"}},
  };
  // Runs after all product files are in `f`, because each list states their sizes. The self entry
  // has no size, so a list never needs its own length.
  for (const List& list : lists) {
    f[control + list.name] =
        ControlList(f, "Product", "win/control", list.name, list.level, list.entries);
    f[control + list.name + layout::kTocSuffix] = Toc(list.name, list.entries);
  }
  // The products and the configuration get a .toc file with just the heading and no control list.
  for (const char* item : {"DesignCore", "Drafting", "DesignSuite"}) {
    f[control + item + layout::kTocSuffix] = Toc(item, {});
  }
  return f;
}

// Built like the main installation, but its level backup says 0, as there was no service pack
// before this one.
Files Sdk() {
  const std::string zeb = std::string("Product/") + layout::kSdkFolder + "/";
  Files f;
  f[zeb + layout::kLevelFile] = "2\n";
  f[zeb + layout::kLevelFile + layout::kBackupSuffix] = "0\n";
  f[zeb + layout::kSdkLog] = "SDK service pack 2 installed\n";
  f[zeb + layout::kSdkLog + layout::kBackupSuffix] = "SDK GA installed\n";
  f[zeb + "include/DesignCore.h"] = "// DesignCore SDK header, service pack 2\n";
  f[zeb + "include/DesignCore.h" + layout::kBackupSuffix] = "// DesignCore SDK header, GA\n";
  f[zeb + "lib/DesignCore.lib"] = Binary("DesignCore.lib", "service pack 2");
  f[zeb + "lib/DesignCore.lib" + layout::kBackupSuffix] = Binary("DesignCore.lib", "GA");
  f[zeb + "samples/Export.cpp"] = "// sample added by SDK service pack 2\n";

  const std::string control = zeb + layout::kControlFolder + "/";
  const std::vector<std::string> entries = {"include/DesignCore.h", "lib/DesignCore.lib",
                                            "samples/Export.cpp"};
  f[control + layout::kPresent] = kSdkPresent;
  f[control + layout::kServicePackList] = "DesignCoreSDK.SP2\n";
  // The SDK's entries are relative to its own folder, the main ones to the parent of "win". The
  // base written here must match kSdkFolder, which made the keys above, or at() in ControlList
  // throws.
  f[control + "DesignCoreSDK.SP2"] =
      ControlList(f, "Product/ZEB2", "control", "DesignCoreSDK.SP2", 2, entries);
  f[control + "DesignCoreSDK.SP2" + layout::kTocSuffix] = Toc("DesignCoreSDK.SP2", entries);
  for (const char* item : {"DesignCoreSDK", "DesignSDK"})
    f[control + item + layout::kTocSuffix] = Toc(item, {});
  return f;
}

// Writes files below one root. It keeps the caller's `error` pointer, which must outlive it, and
// remembers the folders it made across all files.
class Writer {
 public:
  Writer(const std::string& root, std::string* error) : root_(root), error_(error) {}

  // `relative` uses '/'; it becomes the platform's separator.
  int Write(const std::string& relative, const std::string& content) {
    // Works on a copy, so an error text can still show the path with '/' as the caller gave it.
    std::string native = relative;
    for (char& c : native) c = c == '/' ? KOVPathSeparator : c;
    kovlayout::TreePath composed;
    if (!kovlayout::JoinPath(root_.c_str(), KOVPathSeparator, native.c_str(), &composed)) {
      return Fail(ENAMETOOLONG, "the path of " + relative + " below " + root_ +
                                    " is longer than the platform allows");
    }
    const char* path = composed.c_str();
    if (const int code = Folders(path)) return code;
    KOVFileSystem* fs = KOVFileSystem::Current();
    std::unique_ptr<KOVWriteFile> file;
    int code = fs->OpenWrite(path, &file);
    // Each step runs only if the one before gave 0, so `code` keeps the first error. Close counts
    // too, since a write can fail as late as that.
    if (code == 0) code = file->Append(content.data(), content.size());
    if (code == 0) code = file->Close();
    return code != 0 ? Fail(code, Say("Demo.CannotWrite", "cannot write {1}", {path})) : 0;
  }

 private:
  // Creates the folders above `path` that are missing.
  int Folders(const std::string& path) {
    KOVFileSystem* fs = KOVFileSystem::Current();
    // The search starts at 1 so that a leading separator does not yield an empty folder name. For
    // /a/b/c it visits /a and then /a/b; the last part is the file and is left alone.
    for (std::size_t pos = path.find(KOVPathSeparator, 1); pos != std::string::npos;
         pos = path.find(KOVPathSeparator, pos + 1)) {
      const std::string folder = path.substr(0, pos);
      // The set is asked first, which saves a file-system call for each further file in a folder
      // made here.
      if (made_.count(folder) != 0 || fs->Access(folder.c_str(), 0) == 0) continue;
      if (const int code = fs->CreateFolder(folder.c_str())) {
        return Fail(code, Say("Demo.CannotCreate", "cannot create the folder {1}", {folder}));
      }
      made_.insert(folder);
    }
    return 0;
  }

  // Returns the code it was given, so a caller can report and leave in one statement.
  int Fail(int code, const std::string& what) {
    *error_ = Say("Demo.Why", "{1}: {2}", {what, KOVErrorText(code)});
    return code;
  }

  std::string root_;
  std::string* error_;
  std::set<std::string> made_;
};

}  // namespace

// On failure `files` holds the number written so far and the two paths are left unset.
int WriteDemoTree(const std::string& dir, DemoTree* tree, std::string* error) {
  Writer writer(dir, error);
  tree->files = 0;
  for (const Files& files : {MainInstallation(), Sdk()}) {
    for (const auto& file : files) {
      if (const int code = writer.Write(file.first, file.second)) return code;
      ++tree->files;
    }
  }
  const std::string product = dir + KOVPathSeparator + "Product" + KOVPathSeparator;
  tree->install_path = product + "win";
  tree->sdk_path = product + layout::kSdkFolder;
  return 0;
}

}  // namespace kovinst
