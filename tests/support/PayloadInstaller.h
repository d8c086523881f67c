// PayloadInstaller: an installation tree on disk "as installed" from
// payloads, for the tests of the file records and their check. It does by
// hand what an install step does: each delivered file written in place (the
// file it replaces moved to its .beforeSPK backup while the service pack is
// pending), the control list, .toc file, PRESENT, service-pack list and level
// files written as the tree's format has them, then the records of the
// delivered files through the library's writer.
//
// Below the TempTree's root ('/'-separated): the main installation Tree/win
// (base folder Tree) or, for the SDK, Tree/ZEB2 (its own base folder).
#ifndef KOV_TESTS_PAYLOADINSTALLER_H
#define KOV_TESTS_PAYLOADINSTALLER_H

#include <string>
#include <vector>

#include "KOVInsPayload.h"
#include "TempTree.h"

namespace kovtest {

// A delivered file: its path relative to the base folder, its content and
// read-only flag.
struct Delivered {
  std::string path;
  std::string content;
  bool readOnly = false;
};

struct DeliveredPackage {
  std::string name;
  std::string product;
  std::vector<Delivered> files;
};

class PayloadInstaller {
 public:
  // `sdk` selects the SDK's installation Tree/ZEB2; else the main one.
  PayloadInstaller(const TempTree& tree, bool sdk = false);

  // The GA installation: PRESENT with the GA table of `products`, their .toc
  // files, level 0.
  void Ga(const std::vector<std::string>& products);
  // Installs service pack `level` named `name` (pending: with its list and
  // backups; else as committed), or hot fix `level` `name`, from the
  // packages; returns the payload applied, whose manifest text a vendor
  // would ship.
  KOVInsPayload ServicePack(int level, const std::string& name,
                            const std::vector<DeliveredPackage>& packages, bool pending);
  KOVInsPayload HotFix(int level, const std::string& name,
                       const std::vector<DeliveredPackage>& packages);

  // The installation folder ('/'-relative to the root, and in the platform's form).
  std::string install() const { return install_; }
  std::string installPath() const { return tree_.Path(install_); }
  // The path of `relative` (below the base folder) relative to the root.
  std::string Below(const std::string& relative) const { return base_ + "/" + relative; }

 private:
  KOVInsPayload Apply(KOVInsPayload::Kind kind, int level, const std::string& name,
                      const std::vector<DeliveredPackage>& packages, bool pending);
  void WritePresent() const;

  const TempTree& tree_;
  bool sdk_;
  std::string base_, install_;
  std::vector<std::string> present_;  // the PRESENT records below the magic line
  int level_ = 0;
};

// Sets or clears the read-only flag of `path` (the write permission on POSIX,
// the attribute on Windows).
void SetReadOnly(const std::string& path, bool readOnly);

}  // namespace kovtest

#endif  // KOV_TESTS_PAYLOADINSTALLER_H
