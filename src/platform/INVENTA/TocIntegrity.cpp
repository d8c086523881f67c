// The integrity check of an installation folder against its table.
//
// First the files: the folder, its control folder, and the .toc file of every
// item of the GA and SP tables of contents and of the hot fix. Any of them
// missing answers 0. Then the levels: a product's level is the highest of its
// own table of contents' level (GA counting 0) and of the SP tables of
// contents that hold a package for it; a product below the current
// service-pack level answers 2. Otherwise 1, with nothing written.
#include <ostream>
#include <vector>

#include "KOVFileSystem.h"
#include "KOVSystem.h"
#include "TocTable.h"
#include "TreeLayout.h"

namespace {

using Table = KOVINSToc::Table;
using TocKind = Table::TocKind;

bool IsFolder(const char* path) {
  KOVFileInfo info;
  return KOVFileSystem::Current()->Stat(path, &info) == 0 && info.exists && info.is_directory;
}

// Writes one line per missing .toc file; true when none is missing. A path
// that does not fit its buffer counts as missing: it cannot be looked at.
bool TocFilesPresent(const Table& table, const char* folder, const char* control,
                     std::ostream& out) {
  bool present = true;
  kovlayout::TreePath path;
  auto check = [&](const char* name) {
    if (!kovlayout::ComposePath(kovlayout::PathKind::kTocFile, &path, folder, name)) {
      out << "Missing file " << name << kovlayout::kTocSuffix << ": its path in " << control
          << " is too long\n";
      present = false;
    } else if (KOVFileAccess(path.c_str(), 0) != 0) {
      out << "Missing file " << path.c_str() << "\n";
      present = false;
    }
  };
  for (const Table::Item& item : table.items) {
    if (table.Live(item) && table.tocs[item.toc].kind != TocKind::HF) check(table.Text(item.name));
  }
  if (const Table::Toc* hotFix = table.HotFix()) check(table.Text(hotFix->name));
  return present;
}

// Writes one line per product below the current service-pack level; true
// when there is none.
bool ProductsAtLevel(const Table& table, std::ostream& out) {
  const auto current = static_cast<std::uint32_t>(table.SPKLevel(true));
  std::vector<std::uint32_t> level(table.items.size(), 0);
  for (std::size_t i = 0; i < table.items.size(); ++i) {
    const Table::Item& item = table.items[i];
    if (item.kind == KOVINSPkgProduct) level[i] = table.tocs[item.toc].level;
  }
  for (const Table::Item& item : table.items) {
    const Table::Toc& toc = table.tocs[item.toc];
    if (item.product == Table::kNoText || toc.kind != TocKind::SP || !table.Live(item)) continue;
    const std::uint32_t ref = table.index.Find(table.Text(item.product));
    // A product name that is no product of the table is passed over.
    if (ref == NameIndex::kNotFound || (ref & Table::kTocRef)) continue;
    if (table.items[ref].kind != KOVINSPkgProduct) continue;
    if (toc.level > level[ref]) level[ref] = toc.level;
  }
  bool atLevel = true;
  for (std::size_t i = 0; i < table.items.size(); ++i) {
    const Table::Item& item = table.items[i];
    if (item.kind != KOVINSPkgProduct || !table.Live(item) || level[i] >= current) continue;
    out << "Product " << table.Text(item.name) << " is at service-pack level " << level[i]
        << ", not at the current level " << current << "\n";
    atLevel = false;
  }
  return atLevel;
}

}  // namespace

int KOVINSToc::CheckIntegrity(std::ostream& out, const char* folder, int, int) const {
  if (!folder || !IsFolder(folder)) {
    out << "Missing installation folder " << (folder ? folder : "(none given)") << "\n";
    return 0;
  }
  kovlayout::TreePath control;
  if (!kovlayout::ComposePath(kovlayout::PathKind::kControlFolder, &control, folder)) {
    out << "Missing control folder: its path in " << folder << " is too long\n";
    return 0;
  }
  if (!IsFolder(control.c_str())) {
    out << "Missing control folder " << control.c_str() << "\n";
    return 0;
  }
  if (!TocFilesPresent(*table_, folder, control.c_str(), out)) return 0;
  return ProductsAtLevel(*table_, out) ? 1 : 2;
}
