// The answers of a loaded table, and Remove.
#include "KOVINSToc.h"

#include <string>

#include "InfoMessage.h"
#include "TocTable.h"

namespace {

using Table = KOVINSToc::Table;
using TocKind = Table::TocKind;

const char* KindWord(TocKind kind) {
  switch (kind) {
    case TocKind::GA:
      return "GA";
    case TocKind::SP:
      return "SP";
    case TocKind::HF:
      return "HF";
  }
  return "";
}

// The reference of the record named `name` while it is in the table, or
// NameIndex::kNotFound (unknown, or already removed).
std::uint32_t FindLive(const Table& table, const char* name) {
  // A null name is answered here, so callers that get a reference back may use the name as a
  // string. kNotFound is returned before the flag test below, since it is no index into either
  // vector.
  if (!name) return NameIndex::kNotFound;
  const std::uint32_t ref = table.index.Find(name);
  if (ref == NameIndex::kNotFound) return ref;
  // One number refers to either vector: with the kTocRef bit set, the remaining bits index `tocs`;
  // without it, the whole value indexes `items`.
  if (ref & Table::kTocRef) {
    return table.tocs[ref & ~Table::kTocRef].removed ? NameIndex::kNotFound : ref;
  }
  return table.Live(table.items[ref]) ? ref : NameIndex::kNotFound;
}

// Marks the entry and leaves it in its vector, because the name index and each item's `toc` refer
// to entries by position. The `removed` flags of its items are not touched.
void TakeOutToc(Table::Toc& toc) {
  toc.removed = true;
  toc.liveItems = 0;
}

}  // namespace

KOVINSToc::KOVINSToc() : table_(std::make_unique<Table>()) {}
KOVINSToc::~KOVINSToc() = default;

int KOVINSToc::GetNbToc() const {
  // -1 keeps a table that could not be read apart from one with nothing left in it, which gives 0.
  if (table_->unreadable) return -1;
  int count = 0;
  for (const Table::Toc& toc : table_->tocs) count += toc.removed ? 0 : 1;
  return count;
}

char* KOVINSToc::GetGALevel() const {
  const Table::Toc* ga = table_->GA();
  return ga ? table_->Text(ga->name) : nullptr;
}

int KOVINSToc::GetSPKLevel(int current) const { return table_->SPKLevel(current != 0); }

char* KOVINSToc::GetSPKName(int level) const {
  // Level 0 stands for the GA table of contents, so the search below is for the other levels; the
  // first live SP of that level in table order wins.
  if (level == 0) return GetGALevel();
  for (const Table::Toc& toc : table_->tocs) {
    if (!toc.removed && toc.kind == Table::TocKind::SP && static_cast<int>(toc.level) == level) {
      return table_->Text(toc.name);
    }
  }
  return nullptr;
}

int KOVINSToc::GetHFXLevel() const {
  const Table::Toc* hotFix = table_->HotFix();
  return hotFix ? static_cast<int>(hotFix->level) : 0;
}

char* KOVINSToc::GetHFXName() const {
  const Table::Toc* hotFix = table_->HotFix();
  return hotFix ? table_->Text(hotFix->name) : nullptr;
}

int KOVINSToc::IsInstalled(const char* name, int type) const {
  const std::uint32_t ref = FindLive(*table_, name);
  // Only items count as installed: the name of a table of contents gives 0 even while it is live.
  if (ref == NameIndex::kNotFound || (ref & Table::kTocRef)) return 0;
  const Table::Item& item = table_->items[ref];
  return Table::Covers(type, table_->tocs[item.toc].kind) ? 1 : 0;
}

// Appends to `list` without emptying it and returns how many names this call added; the last
// argument is ignored.
int KOVINSToc::GetPackageInst(int kind, int type, KOVINSStockNameInst* list, int) const {
  if (!list) return 0;
  int added = 0;
  for (const Table::Item& item : table_->items) {
    if (item.kind != kind || !table_->Live(item)) continue;
    if (!Table::Covers(type, table_->tocs[item.toc].kind)) continue;
    list->AddName(table_->Text(item.name));
    ++added;
  }
  return added;
}

int KOVINSToc::Remove(const char* name, int type) {
  Table& table = *table_;
  const std::uint32_t ref = FindLive(table, name);
  if (ref == NameIndex::kNotFound) return 0;  // not in the table: nothing to do
  if (ref & Table::kTocRef) {
    Table::Toc& toc = table.tocs[ref & ~Table::kTocRef];
    if (!Table::Covers(type, toc.kind)) {
      KOVINSAppendInfoMsg(table.fileName + ": cannot remove the " + KindWord(toc.kind) +
                          " table of contents " + name + ": item type " + std::to_string(type) +
                          " does not cover it\n");
      return 0;
    }
    // Asked for by its own name, even the GA table of contents is taken out, unlike when its last
    // item goes.
    TakeOutToc(toc);
    return 1;
  }
  Table::Item& item = table.items[ref];
  Table::Toc& toc = table.tocs[item.toc];
  if (!Table::Covers(type, toc.kind)) {
    KOVINSAppendInfoMsg(table.fileName + ": cannot remove the item " + name + " of the " +
                        KindWord(toc.kind) + " table of contents: item type " +
                        std::to_string(type) + " does not cover it\n");
    return 0;
  }
  // Marked only after the type check, so a refused call leaves the count alone. With two live
  // items in an SP, the first removal takes liveItems to 1; the second takes it to 0 and the SP
  // goes too, so GetNbToc drops by one.
  item.removed = true;
  // A table of contents left without items goes too; the GA one stays.
  if (--toc.liveItems == 0 && toc.kind != TocKind::GA) TakeOutToc(toc);
  return 1;
}
