// The fixture of the install tests: OLD and NEW installations generated in a
// temporary tree, the payload made from them, and runs of the install and
// the transactions on OLD.
#ifndef KOV_TESTS_TRANSACTIONS_INSTALLFIXTURE_H
#define KOV_TESTS_TRANSACTIONS_INSTALLFIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "KOVFileSystem.h"
#include "KOVInsData.h"
#include "KOVInsPayload.h"
#include "TempTree.h"

namespace kovtest {

inline const char kPresent[] =
    "KOVINS-PRESENT 1\ntoc GA R1\nitem product Core\nitem product Draw\nitem config Suite\n";

// A PRESENT text with the line ends the transactions write it with: a
// rollback rewrites the file, and must give back the same bytes.
inline std::string Present(const std::string& text) {
  if (Sep() == "/") return text;
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

// The seed: KOV_INSTALL_SEED when set (to replay a failure), else a fixed one.
inline unsigned Seed() {
  const char* text = std::getenv("KOV_INSTALL_SEED");
  return text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 20261225u;
}

// Files below "<root>/win" by path relative to the installation folder.
using Files = std::map<std::string, std::string>;

inline Files Generate(std::mt19937& random, int count) {
  Files files;
  const char* folders[] = {"bin", "bin/x64", "res", "res/fr", "lib"};
  for (int i = 0; i < count; ++i) {
    const std::string folder = folders[random() % 5];
    files[folder + "/f" + std::to_string(i) + ".dat"] =
        std::string(random() % 3000, static_cast<char>('a' + random() % 26));
  }
  return files;
}

// The paths whose lines differ between two snapshots, for short messages.
inline std::string Diff(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::string out;
  auto paths = [](const std::vector<std::string>& lines) {
    std::map<std::string, std::string> m;
    for (const std::string& line : lines) m[line.substr(0, line.find('='))] = line;
    return m;
  };
  const auto pa = paths(a), pb = paths(b);
  for (const auto& e : pa) {
    auto it = pb.find(e.first);
    if (it == pb.end())
      out += " -" + e.first;
    else if (it->second != e.second)
      out += " ~" + e.first;
  }
  for (const auto& e : pb) {
    if (!pa.count(e.first)) out += " +" + e.first;
  }
  return out;
}

class InstallTest : public ::testing::Test {
 protected:
  InstallTest()
      : noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str()),
        noKeys("KOVTrustedKeys", tree.Path("no-keys").c_str()) {}

  void WriteInstallation(const std::string& root, const Files& files) {
    tree.Write(root + "/win/control/PRESENT", Present(kPresent));
    for (const char* item : {"Core", "Draw", "Suite"}) {
      tree.Write(root + "/win/control/" + std::string(item) + ".toc", "");
    }
    tree.Write(root + "/win/LevelSPK.txt", "1\n");
    for (const auto& file : files) tree.Write(root + "/win/" + file.first, file.second);
  }

  // OLD in "P", NEW in "N", the payload made from them in "PAY" (a hot fix's
  // with `hotfix`), OLD of `count` files, NEW with the files `added` too.
  void Make(unsigned seed, bool hotfix = false, int count = 60, const Files& added = {}) {
    std::mt19937 random(seed);
    oldFiles = Generate(random, count);
    newFiles = oldFiles;
    int n = 0;
    for (auto& file : newFiles) {
      if (++n % 3 == 0) file.second += " changed";
    }
    for (int i = 0; i < 15; ++i) {
      newFiles["add/sub" + std::to_string(i % 4) + "/n" + std::to_string(i) + ".dll"] =
          std::string(random() % 5000, 'N');
    }
    newFiles["bin/empty.dat"] = "";
    for (const auto& file : added) newFiles[file.first] = file.second;
    WriteInstallation("P", oldFiles);
    WriteInstallation("N", newFiles);
    // Read-only files: some in OLD, and in NEW some flags changed (which
    // delivers the file).
    n = 0;
    for (const auto& file : oldFiles) {
      ++n;
      if (n % 7 == 0) KOVSetReadOnly(tree.Path("P/win/" + file.first).c_str(), true);
      if ((n % 7 == 0) != (n % 5 == 0)) {
        KOVSetReadOnly(tree.Path("N/win/" + file.first).c_str(), true);
      }
      if (n % 5 == 0) flagChanged.insert(file.first);
    }
    KOVInsPayloadSpec request;
    request.old_folder = tree.Path("P/win");
    request.new_folder = tree.Path("N/win");
    request.out_folder = tree.Path("PAY");
    request.kind = hotfix ? KOVInsPayload::kHotFix : KOVInsPayload::kServicePack;
    request.level = hotfix ? 5 : 2;
    request.name = hotfix ? "HF1_5" : "SP2";
    request.products = {"Core", "Draw"};
    request.maps = {{"res", hotfix ? "Draw.HF1_5" : "Draw.SP2"}};
    KOVInsPayloadDeltaSpec delta;
    delta.mode = deltas;
    KOVInsPayloadReport report;
    KOVInsPayloadDeltaReport made;
    ASSERT_EQ(0, KOVInsMakePayload(request, delta, &report, &made)) << report.error;
    // A payload asked to carry deltas carries some: the changed files that
    // are large enough.
    ASSERT_EQ(deltas == KOVInsPayloadDeltaSpec::kWhole, made.deltas.empty());
  }

  // Removes OLD, NEW and the payload, read-only files too, for another Make.
  void Clear() {
    namespace fs = std::filesystem;
    for (const char* folder : {"P", "N", "PAY"}) {
      std::error_code ignored;
      for (const auto& entry : fs::recursive_directory_iterator(tree.Path(folder), ignored)) {
        if (entry.is_regular_file(ignored) && !entry.is_symlink(ignored)) {
          KOVSetReadOnly(entry.path().string().c_str(), false);
        }
      }
      fs::remove_all(tree.Path(folder));
    }
  }

  int Install(int allowUnsigned = 1, bool hotfix = false) {
    ScopedEnv path("KOVInstallPath", tree.Path("P/win").c_str());
    KOVInsData fresh;
    EXPECT_EQ(0, fresh.Init(nullptr));
    fresh.InitDataMsg();
    fresh.SetAllowUnsigned(allowUnsigned);
    fresh.SetJobs(jobs);
    const int code = hotfix ? fresh.InstallHFX(tree.Path("PAY").c_str())
                            : fresh.InstallSP(tree.Path("PAY").c_str(), 10);
    char* text = nullptr;
    fresh.GetDataMsg(text);
    messages = text ? text : "";
    delete[] text;
    return code;
  }

  int Run(const char* what) {
    ScopedEnv path("KOVInstallPath", tree.Path("P/win").c_str());
    KOVInsData fresh;
    EXPECT_EQ(0, fresh.Init(nullptr));
    if (std::string(what) == "checkfiles") return fresh.CheckFiles(10);
    if (std::string(what) == "removehfx") {
      char* name = nullptr;
      fresh.GetHFXLevel(name);
      return fresh.RemoveHFX();
    }
    return std::string(what) == "commit" ? fresh.Commit(10) : fresh.Rollback(10);
  }

  // The read-only files below `folder`, relative to it, its control folder
  // left out.
  std::set<std::string> ReadOnly(const std::string& folder, const std::string& below = "") const {
    std::set<std::string> found;
    std::vector<KOVFolderEntry> entries;
    KOVReadFolder(tree.Path(folder + (below.empty() ? "" : "/" + below)).c_str(), &entries);
    for (const KOVFolderEntry& entry : entries) {
      const std::string path = below.empty() ? entry.name : below + "/" + entry.name;
      if (path == "control") continue;
      if (entry.kind == KOVFolderEntry::kFolder) {
        for (const std::string& inner : ReadOnly(folder, path)) found.insert(inner);
      } else if (entry.read_only) {
        found.insert(path);
      }
    }
    return found;
  }

  // The files of P below win, the control folder and level files left out.
  Files Installed() const {
    Files files;
    const std::string prefix = "P/win/";
    for (const std::string& line : tree.Snapshot()) {
      if (line.compare(0, prefix.size(), prefix) != 0) continue;
      const std::size_t eq = line.find('=');
      const std::string path = line.substr(prefix.size(), eq - prefix.size());
      if (path.compare(0, 8, "control/") == 0 || path.compare(0, 5, "Level") == 0) continue;
      files[path] = line.substr(eq + 1);
    }
    return files;
  }

  // With `jobs`, over a tree of `count` files, at every `every`-th call.
  void FaultLoop(bool hotfix, int jobs = 1, int count = 60, int every = 1);

  TempTree tree;
  ScopedEnv noCatalogs, noKeys;
  Files oldFiles, newFiles;
  std::set<std::string> flagChanged;  // files whose read-only flag NEW changes
  std::string messages;
  int jobs = 1;  // the installs' SetJobs
  // How Make delivers the changed files: whole, or as deltas of OLD's.
  KOVInsPayloadDeltaSpec::Mode deltas = KOVInsPayloadDeltaSpec::kWhole;
};

}  // namespace kovtest

#endif  // KOV_TESTS_TRANSACTIONS_INSTALLFIXTURE_H
