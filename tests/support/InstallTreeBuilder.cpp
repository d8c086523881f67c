/*
 * Writes a fixed set of small text files through a TempTree, enough to look like two installations
 * with updates in them, and compares snapshots taken before and after a test's operation. Each of
 * the three writing methods covers files the others don't touch and returns the builder, so they
 * chain in any order. Init comes after them: it points the environment at the main folder and
 * hands over to the library. Lines and Changes are free functions that need no builder.
 */
#include "InstallTreeBuilder.h"

#include <filesystem>

#include "KOVInsData.h"
#include "KOVSystem.h"

namespace fs = std::filesystem;

namespace kovtest {

const char InstallTreeBuilder::kMain[] = "Tree/win";
const char InstallTreeBuilder::kSdk[] = "Tree/ZEB2";
// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this source. A file whose real content is this text can't be
// told from a deleted one in a TreeChanges.
const char kGone[] = "<gone>";

namespace {

std::string MainPresent() {
  return Lines({"KOVINS-PRESENT 1", "toc GA R2026", "item product DesignCore",
                "item product Drafting", "toc SP 2 SP2", "item package DesignCore.SP2 DesignCore",
                "item package Drafting.SP2 Drafting", "toc SP 3 SP3",
                "item package DesignCore.SP3 DesignCore", "item package Drafting.SP3 Drafting",
                "toc HF 7 HF3_7", "item package HF3_7.DesignCore DesignCore"});
}

std::string SdkPresent() {
  return Lines({"KOVINS-PRESENT 1", "toc GA Z2026", "item product SdkCore", "toc SP 1 ZSP1",
                "item package SdkCore.ZSP1 SdkCore"});
}

std::string Main(const std::string& relative) {
  return std::string(InstallTreeBuilder::kMain) + "/" + relative;
}

std::string Sdk(const std::string& relative) {
  return std::string(InstallTreeBuilder::kSdk) + "/" + relative;
}

}  // namespace

InstallTreeBuilder::InstallTreeBuilder(const TempTree& tree) : tree_(tree) {}

InstallTreeBuilder::~InstallTreeBuilder() = default;

// The content goes in before the write permission is taken away, since a read-only file can't
// normally be opened for writing. For the same reason, a test that wants other content in a file
// written with readOnly has to make it writable first.
void InstallTreeBuilder::Write(const std::string& relative, const std::string& content,
                               bool readOnly) const {
  tree_.Write(relative, content);
  if (readOnly) {
    fs::permissions(fs::u8path(tree_.Path(relative)),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
}

// The entries "win/code/bin/draft.dll" and "win/code/data/draft.cfg" give the lines
// ".\win\code\bin\draft.dll 1024" and ".\win\code\data\draft.cfg 1025". The numbers start at 1024
// again in every call, and an empty list gives an empty text.
std::string InstallTreeBuilder::ControlList(const std::vector<std::string>& entries) {
  std::string text;
  int number = 1024;
  for (const std::string& entry : entries) {
    std::string path = ".\\" + entry;
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    text += path + " " + std::to_string(number++) + "\n";
  }
  return text;
}

InstallTreeBuilder& InstallTreeBuilder::MainServicePack() {
  Write(Main("control/PRESENT"), MainPresent());
  // The names repeat the items of the GA, SP 2 and SP 3 tables in MainPresent, so a name changed
  // there has to be changed here too.
  for (const char* item : {"DesignCore", "Drafting", "DesignCore.SP2", "Drafting.SP2",
                           "DesignCore.SP3", "Drafting.SP3"}) {
    Write(Main(std::string("control/") + item + ".toc"), std::string("toc ") + item + "\n");
  }
  // The line ends are spelled out, so this text is the same on each platform, unlike PRESENT,
  // whose line ends come from Lines.
  Write(Main("control/SPK.list"), "DesignCore.SP3\r\nDrafting.SP3\r\n");
  Write(Main("control/DesignCore.SP3"),
        ControlList({"win/code/bin/design.dll", "win/code/bin/design.res",
                     "win/code/bin/newtool.exe", "win/control/DesignCore.SP3"}));
  Write(Main("control/DesignCore.SP3.beforeSPK"), "list SP2");
  // Unlike the DesignCore.SP3 list, this one neither names itself nor has a backup, so the tree
  // holds both kinds of list.
  Write(Main("control/Drafting.SP3"),
        ControlList({"win/code/bin/draft.dll", "win/code/data/draft.cfg"}));
  Write(Main("code/bin/design.dll"), "design SP3");
  Write(Main("code/bin/design.dll.beforeSPK"), "design SP2");
  Write(Main("code/bin/design.res"), "res SP3", true);
  Write(Main("code/bin/design.res.beforeSPK"), "res SP2", true);
  Write(Main("code/bin/newtool.exe"), "newtool SP3");
  Write(Main("code/bin/draft.dll"), "draft SP3");
  Write(Main("code/bin/draft.dll.beforeSPK"), "draft SP2");
  Write(Main("code/data/draft.cfg"), "cfg SP3");
  Write(Main("code/data/draft.cfg.beforeSPK"), "cfg SP2");
  Write(Main("LevelSPK.txt"), "SP3");
  Write(Main("LevelSPK.txt.beforeSPK"), "SP2");
  return *this;
}

InstallTreeBuilder& InstallTreeBuilder::HotFix() {
  Write(Main("control/HF3_7"),
        ControlList({"win/code/bin/hotfix.dll", "win/code/bin/hfnew.dll", "win/control/HF3_7"}));
  Write(Main("control/HF3_7.beforeSPK"), "hf list before");
  Write(Main("control/HF3_7.toc"), "toc HF3_7\n");
  Write(Main("code/bin/hotfix.dll"), "hotfix HF");
  Write(Main("code/bin/hotfix.dll.beforeSPK"), "hotfix before");
  Write(Main("code/bin/hfnew.dll"), "hfnew HF");
  Write(Main("LevelHFX.txt"), "7");
  return *this;
}

InstallTreeBuilder& InstallTreeBuilder::SdkServicePack() {
  Write(Sdk("control/PRESENT"), SdkPresent());
  Write(Sdk("control/SdkCore.toc"), "toc SdkCore\n");
  Write(Sdk("control/SdkCore.ZSP1.toc"), "toc SdkCore.ZSP1\n");
  Write(Sdk("control/SPK.list"), "SdkCore.ZSP1\n");
  Write(Sdk("control/SdkCore.ZSP1"),
        ControlList({"code/sdk.lib", "code/sdknew.h", "control/SdkCore.ZSP1"}));
  Write(Sdk("control/SdkCore.ZSP1.beforeSPK"), "sdk list before");
  Write(Sdk("code/sdk.lib"), "lib ZSP1");
  Write(Sdk("code/sdk.lib.beforeSPK"), "lib ZGA");
  Write(Sdk("code/sdknew.h"), "new ZSP1");
  Write(Sdk("LevelSPK.txt"), "ZSP1");
  Write(Sdk("LevelSPK.txt.beforeSPK"), "ZGA");
  Write(Sdk("InstallZEB2_SPK.log"), "log ZSP1");
  Write(Sdk("InstallZEB2_SPK.log.beforeSPK"), "log ZGA");
  return *this;
}

InstallTreeBuilder& InstallTreeBuilder::Standard() {
  return MainServicePack().HotFix().SdkServicePack();
}

int InstallTreeBuilder::Init(KOVInsData& data, KOVUnicodeString* message) {
  // The old ScopedEnv must go before the new one is made. A single reset(new ...) would construct
  // the new one first and destroy the old one last, so whatever the old one does to the variable
  // on its way out would land on top of the new value.
  installPath_.reset();
  installPath_.reset(new ScopedEnv("KOVInstallPath", tree_.Path(kMain).c_str()));
  return data.Init(message);
}

std::string Lines(std::initializer_list<const char*> lines) {
  // The separator tells the platform: Windows ends text lines with CR LF.
  const char* lineEnd = KOVPathSeparator == '\\' ? "\r\n" : "\n";
  std::string text;
  for (const char* line : lines) text += std::string(line) + lineEnd;
  return text;
}

// With "a=1" and "b=2" before, "a=1" and "c=3" after, the result maps b to kGone and c to "3"; a
// is left out as unchanged. Equal snapshots give an empty map.
TreeChanges Changes(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  auto split = [](const std::vector<std::string>& snapshot) {
    std::map<std::string, std::string> files;
    for (const std::string& line : snapshot) {
      // The first '=' ends the path, so content may hold more of them: "x.cfg=k=v" gives the path
      // "x.cfg" and the content "k=v". A path with a '=' in it would be cut short.
      std::size_t eq = line.find('=');
      files[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return files;
  };
  std::map<std::string, std::string> old = split(before);
  std::map<std::string, std::string> now = split(after);
  TreeChanges changes;
  for (const auto& file : old) {
    if (!now.count(file.first)) changes[file.first] = kGone;
  }
  for (const auto& file : now) {
    auto it = old.find(file.first);
    if (it == old.end() || it->second != file.second) changes[file.first] = file.second;
  }
  return changes;
}

}  // namespace kovtest
