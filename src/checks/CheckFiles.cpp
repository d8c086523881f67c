// The check of the installed files of one installation against the records
// of what its packages delivered (verify/FileCheck.h): the lists come from
// the table of contents, in its order, and each finding becomes one line of
// the information-message stream.
#include <initializer_list>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "KOVINSToc.h"
#include "KOVInsData.h"
#include "data/KOVInsDataOwners.h"
#include "messages/DefaultTexts.h"
#include "verify/FileCheck.h"

// CheckFiles selects one installation, ListsOf turns its table into the list names to check, and
// the checker calls back once for each finding. That callback writes the finding through WriteLine
// and Say and then hands it to the receiver, if one is set. Lines about lists without a record are
// held back until the record count is known. The stream and the receiver are independent, so
// either may be absent without affecting the other or the result: -1 for no usable installation, 0
// for no records, 1 for no findings, 2 for findings.
KOVInsFileFindings::~KOVInsFileFindings() = default;

namespace {

// The control lists of `table` in table order: each package of a service
// pack (or of the GA table) by its own name, the hot fix's packages by the
// hot fix's name, once.
std::vector<std::string> ListsOf(const KOVINSToc& table) {
  // The hot fix's packages are found by difference: a name in the full list but not in the
  // released one. With all = A, B, H1, H2, released = A, B and the hot fix named HF, the result is
  // A, B, HF.
  KOVINSStockNameInst all, released;
  table.GetPackageInst(KOVINSPkgPackage, KOVINSTypeAll, &all, 1);
  table.GetPackageInst(KOVINSPkgPackage, KOVINSTypeReleased, &released, 1);
  std::set<std::string> notHotfix;
  for (unsigned i = 0; i < released.GetNbName(); ++i) notHotfix.insert(released.GetName(i));
  const char* hotfix = table.GetHFXName();
  std::vector<std::string> lists;
  bool hotfixListed = false;
  for (unsigned i = 0; i < all.GetNbName(); ++i) {
    const std::string name = all.GetName(i);
    // Without a hot-fix name there is nothing to group under, so a package outside the released
    // set keeps its own name.
    if (notHotfix.count(name) != 0 || hotfix == nullptr) {
      lists.push_back(name);
    } else if (!hotfixListed) {
      // The hot fix takes the place of its first package; the flag drops the later ones, so its
      // list is not checked twice.
      lists.push_back(hotfix);
      hotfixListed = true;
    }
  }
  return lists;
}

void Say(std::ostream* stream, const char* key, std::initializer_list<std::string> values) {
  if (stream == nullptr) return;
  std::vector<KOVUnicodeString> params;
  for (const std::string& value : values) params.emplace_back(value.c_str());
  const KOVUnicodeString text =
      KOVInsMessage(key, params.empty() ? nullptr : params.data(), static_cast<int>(params.size()));
  *stream << text.ConvertToChar() << std::endl;
}

void WriteLine(std::ostream* stream, const kovverify::Finding& f) {
  using Kind = KOVInsFileFinding::Kind;
  switch (f.kind) {
    case Kind::kModified:
      Say(stream, "CheckFiles.Modified",
          {f.path, std::to_string(f.foundSize), f.foundSha256, f.list,
           std::to_string(f.expectedSize), f.expectedSha256});
      break;
    case Kind::kMissing:
      Say(stream, "CheckFiles.Missing", {f.path, f.list});
      break;
    case Kind::kNotRegular:
      Say(stream, "CheckFiles.NotRegular", {f.path, f.reason, f.list});
      break;
    case Kind::kReadOnlyChanged:
      if (f.expectedReadOnly == 1) {
        Say(stream, "CheckFiles.NowWritable", {f.path, f.list});
      } else {
        Say(stream, "CheckFiles.NowReadOnly", {f.path, f.list});
      }
      break;
    case Kind::kModeChanged:
      Say(stream, "CheckFiles.ModeChanged", {f.path, f.reason, f.list});
      break;
    case Kind::kUnsigned:
      Say(stream, "CheckFiles.Unsigned", {f.list});
      break;
    case Kind::kUnreadable:
      Say(stream, "CheckFiles.Unreadable", {f.path, f.reason, f.list});
      break;
    case Kind::kBadRecord:
      Say(stream, "CheckFiles.BadRecord", {f.list, f.reason});
      break;
    case Kind::kNoRecord:
      Say(stream, "CheckFiles.NoRecord", {f.list});
      break;
  }
}

}  // namespace

int KOVInsData::CheckFiles(int selector) {
  const kovtxn::Installation selected = Owners::Select(*this, selector);
  if (selected.table == nullptr || !selected.HasFolders()) return -1;
  std::ostream* stream = DataMsgStream;
  KOVInsFileFindings* receiver = Owned->fileFindings;
  std::vector<kovverify::Finding> unrecorded;
  auto found = [&](const kovverify::Finding& f) {
    // A list without a record is said once, with the verdict, when no list
    // has one.
    if (f.kind == KOVInsFileFinding::kNoRecord) unrecorded.push_back(f);
    if (f.kind != KOVInsFileFinding::kNoRecord) WriteLine(stream, f);
    if (receiver == nullptr) return;
    const KOVInsFileFinding out = {f.kind,
                                   f.list.c_str(),
                                   f.path.c_str(),
                                   f.reason.c_str(),
                                   f.expectedSize,
                                   f.foundSize,
                                   f.expectedSha256.c_str(),
                                   f.foundSha256.c_str(),
                                   f.expectedReadOnly,
                                   f.foundReadOnly};
    receiver->OnFinding(out);
  };
  const kovverify::CheckCount count = kovverify::CheckInstalledFiles(
      selected.folders.install, selected.folders.base, !selected.main, ListsOf(*selected.table),
      found, Progress, Owned->jobs);
  if (count.records == 0) {
    Say(stream, "CheckFiles.NoRecords", {});
    return 0;
  }
  for (const kovverify::Finding& f : unrecorded) WriteLine(stream, f);
  return count.findings != 0 ? 2 : 1;
}

// Only the pointer is stored, so the object must outlive every check that uses it; null turns the
// hand-over off.
void KOVInsData::SetFileFindings(KOVInsFileFindings* findings) { Owned->fileFindings = findings; }
