/*
 * Writes into a TempTree the files that an installed or pending service pack or hot fix leaves
 * there, and returns the payload that describes them. Ga comes first, since it starts the PRESENT
 * records that later calls add to. ServicePack and HotFix both go through Apply, which builds the
 * payload, writes the delivered files with their backups and control lists, and then the level
 * files and PRESENT. The records and the last service pack level are kept between calls, so the
 * order of calls is the order of installation.
 */
#include "PayloadInstaller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "KOVSha256.h"
#include "RecordStore.h"

namespace kovtest {

namespace fs = std::filesystem;

namespace {

// Gives the digest as KOVSha256Hex writes it; a failing hash fails the running test but does not
// stop it.
std::string Sha256(const std::string& content) {
  KOVSha256 hash;
  hash.Update(content.data(), content.size());
  unsigned char digest[KOV_SHA256_SIZE];
  EXPECT_EQ(hash.Final(digest), 0);
  return KOVSha256Hex(digest);
}

std::string Backslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

}  // namespace

// Read-only takes the write permission from everyone, but undoing it gives it back to the owner
// alone: 0664 becomes 0444 and then 0644.
void SetReadOnly(const std::string& path, bool readOnly) {
  fs::permissions(fs::u8path(path),
                  readOnly
                      ? fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write
                      : fs::perms::owner_write,
                  readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

// The main installation lies one folder below its base, so its payload paths begin with "win/";
// for the SDK both folders are the same.
PayloadInstaller::PayloadInstaller(const TempTree& tree, bool sdk)
    : tree_(tree),
      sdk_(sdk),
      base_(sdk ? "Tree/ZEB2" : "Tree"),
      install_(sdk ? "Tree/ZEB2" : "Tree/win") {}

void PayloadInstaller::Ga(const std::vector<std::string>& products) {
  // Assigns and does not append, so records of earlier calls are dropped.
  present_ = {"toc GA R2026"};
  for (const std::string& product : products) {
    present_.push_back("item product " + product);
    tree_.Write(install_ + "/control/" + product + ".toc", "# " + product + "\n");
  }
  tree_.Write(install_ + "/LevelSPK.txt", "0\n");
  WritePresent();
}

KOVInsPayload PayloadInstaller::ServicePack(int level, const std::string& name,
                                            const std::vector<DeliveredPackage>& packages,
                                            bool pending) {
  return Apply(KOVInsPayload::kServicePack, level, name, packages, pending);
}

KOVInsPayload PayloadInstaller::HotFix(int level, const std::string& name,
                                       const std::vector<DeliveredPackage>& packages) {
  return Apply(KOVInsPayload::kHotFix, level, name, packages, true);
}

KOVInsPayload PayloadInstaller::Apply(KOVInsPayload::Kind kind, int level, const std::string& name,
                                      const std::vector<DeliveredPackage>& packages, bool pending) {
  KOVInsPayload payload;
  payload.target = sdk_ ? KOVInsPayload::kSdk : KOVInsPayload::kMain;
  payload.install_folder = sdk_ ? "" : "win";
  payload.kind = kind;
  payload.level = level;
  payload.name = name;
  for (const DeliveredPackage& delivered : packages) {
    KOVInsPayloadPackage package;
    package.name = delivered.name;
    package.product = delivered.product;
    for (const Delivered& file : delivered.files) {
      package.files.push_back(
          {file.path, file.content.size(), Sha256(file.content), file.readOnly});
    }
    // The payload's files are in path order, while the control lists below keep the order of
    // delivery.
    std::sort(
        package.files.begin(), package.files.end(),
        [](const KOVInsPayloadFile& a, const KOVInsPayloadFile& b) { return a.path < b.path; });
    payload.packages.push_back(package);
  }
  // What a vendor ships: the manifest reads back as the same payload.
  KOVInsPayload shipped;
  KOVInsPayloadError error;
  EXPECT_TRUE(KOVInsReadPayload(KOVInsWritePayload(payload, {0, "GA"}), &shipped, &error))
      << error.reason;

  const std::string control = install_ + "/control/";
  // The same folder as `control`, but relative to the base, as entries in a control list are.
  const std::string selfFolder = sdk_ ? "control/" : "win/control/";
  auto list = [&](const std::string& list, const std::vector<const Delivered*>& files) {
    // The count includes the list's own entry: two files at level 3 give "3 3".
    std::string text = std::to_string(level) + " " + std::to_string(files.size() + 1) + "\r\n";
    text += ".\\" + Backslashes(selfFolder + list) + "\r\n";
    for (const Delivered* file : files) {
      text += ".\\" + Backslashes(file->path) + " " + std::to_string(file->content.size()) + "\r\n";
    }
    tree_.Write(control + list, text);
    tree_.Write(control + list + ".toc", "# " + list + "\n");
  };
  // Holds pointers into `packages`, which outlives this call.
  std::vector<const Delivered*> all;
  std::string spList;
  present_.push_back((kind == KOVInsPayload::kHotFix ? "toc HF " : "toc SP ") +
                     std::to_string(level) + " " + name);
  for (const DeliveredPackage& package : packages) {
    std::vector<const Delivered*> files;
    for (const Delivered& file : package.files) {
      const std::string target = Below(file.path);
      const bool exists = tree_.Exists(target);
      // Write permission has to be back before Write can replace a read-only file in place.
      if (exists) SetReadOnly(tree_.Path(target), false);
      // A pending payload keeps the old content as the backup. A file that was not there before
      // gets none, which marks it as added.
      if (exists && pending) {
        fs::rename(fs::u8path(tree_.Path(target)), fs::u8path(tree_.Path(target + ".beforeSPK")));
      }
      tree_.Write(target, file.content);
      // Only after the content is written, which the attribute would prevent.
      if (file.readOnly) SetReadOnly(tree_.Path(target), true);
      files.push_back(&file);
      all.push_back(&file);
    }
    present_.push_back("item package " + package.name + " " + package.product);
    // A service pack has one list for each package; a hot fix has a single one under its own name,
    // written after the loop with the files of all packages.
    if (kind == KOVInsPayload::kServicePack) list(package.name, files);
    spList += package.name + "\r\n";
  }
  if (kind == KOVInsPayload::kHotFix) {
    list(name, all);
    tree_.Write(install_ + "/LevelHFX.txt", std::to_string(level) + "\n");
  } else {
    if (pending) {
      tree_.Write(control + "SPK.list", spList);
      // `level_` still holds the level before this pack, so it must be updated only afterwards.
      // With level 2 installed and 3 pending, the backup says 2 and LevelSPK.txt says 3.
      tree_.Write(install_ + "/LevelSPK.txt.beforeSPK", std::to_string(level_) + "\n");
    }
    tree_.Write(install_ + "/LevelSPK.txt", std::to_string(level) + "\n");
    level_ = level;
  }
  WritePresent();
  // Comes last, when the files that the payload names are in place.
  EXPECT_EQ(kovverify::WriteFileRecords(installPath().c_str(), payload), 0);
  return payload;
}

// Writes the whole file anew from the records, so each call leaves it complete.
void PayloadInstaller::WritePresent() const {
  // The tables in the order they were installed.
  std::string text = "KOVINS-PRESENT 1\n";
  for (const std::string& record : present_) text += record + "\n";
  tree_.Write(install_ + "/control/PRESENT", text);
}

}  // namespace kovtest
