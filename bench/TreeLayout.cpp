/*
 * Turns a TreeShape into names, paths and file texts by arithmetic alone, keeping no state but the
 * shape. A file number is mapped to its list's range, then to a folder within that list, then to a
 * path, each step building on the one before. The control list texts are made from these same
 * paths, so the lists on disk and the files beside them cannot disagree.
 */
#include "TreeLayout.h"

#include <cstdio>

namespace kovbench {
namespace {

const int kProducts = 10;
const char kHotFixName[] = "HF1_7";

// The format must hold exactly one conversion for a long; int arguments widen on the way in.
// Results over 63 characters would be cut.
std::string Format(const char* format, long value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Backslashed(std::string relative) {
  for (char& c : relative) {
    if (c == '/') c = '\\';
  }
  return relative;
}

std::string Product(int k) { return "Prod" + std::to_string(k); }

// The GA table of contents and SP 1, which every tree keeps.
void AppendReleased(std::string* text) {
  *text += "KOVINS-PRESENT 1\ntoc GA R2026\n";
  for (int k = 0; k < kProducts; ++k) *text += "item product " + Product(k) + "\n";
  *text += "toc SP 1 SP1\n";
  for (int k = 0; k < kProducts; ++k) {
    *text += "item package " + Product(k) + ".SP1 " + Product(k) + "\n";
  }
}

// A table of `items` records: a GA table of products and three SP tables with
// a package for each product.
std::string LargePresent(long items) {
  // Each product takes four records, one in GA and one in each SP table. The division rounds down:
  // 10 items give 2 products and 8 records.
  const long products = items / 4;
  std::string text = "KOVINS-PRESENT 1\ntoc GA R2026\n";
  text.reserve(static_cast<std::size_t>(items) * 40);
  for (long i = 0; i < products; ++i) text += "item product Product" + std::to_string(i) + "\n";
  for (int sp = 1; sp <= 3; ++sp) {
    text += "toc SP " + std::to_string(sp) + " SP" + std::to_string(sp) + "\n";
    for (long i = 0; i < products; ++i) {
      const std::string product = "Product" + std::to_string(i);
      text += "item package " + product + ".SP" + std::to_string(sp) + " " + product + "\n";
    }
  }
  return text;
}

}  // namespace

TreeLayout::TreeLayout(const TreeShape& shape) : shape_(shape) {}

// Zero for kPresent makes loops over the lists do nothing. FirstFile and EndFile divide by this
// count, so they must not be called then.
int TreeLayout::lists() const {
  switch (shape_.kind) {
    case TreeKind::kServicePack:
      return shape_.packages;
    case TreeKind::kHotFix:
      return 1;
    case TreeKind::kPresent:
      break;
  }
  return 0;
}

std::string TreeLayout::ListName(int p) const {
  if (shape_.kind == TreeKind::kHotFix) return kHotFixName;
  return Format("Pkg%05ld.SP2", p);
}

// Multiplying before dividing spreads the remainder: 10 files in 3 lists start at 0, 3 and 6 and
// end at 10. Each list ends where the next begins, so no file is lost or listed twice.
long TreeLayout::FirstFile(int p) const { return shape_.files * p / lists(); }

long TreeLayout::EndFile(int p) const { return shape_.files * (p + 1) / lists(); }

std::string TreeLayout::PackageFolderRelative(int p) const { return Format("win/code/p%05ld", p); }

std::string TreeLayout::FolderRelative(int p, long i) const {
  // Folders count from the list's first file, not from file 0. If list 1 starts at 1500, file 2600
  // is in d001, as (2600 - 1500) / 1000 is 1.
  return PackageFolderRelative(p) + Format("/d%03ld", (i - FirstFile(p)) / kFilesPerFolder);
}

std::string TreeLayout::FileRelative(int p, long i) const {
  return FolderRelative(p, i) + Format("/f%07ld.dat", i);
}

void TreeLayout::ForEachEntry(int p, const std::function<void(const Entry&)>& visit) const {
  visit(Entry{EntryKind::kSelf, "win/control/" + ListName(p)});
  for (long i = FirstFile(p); i < EndFile(p); ++i) {
    visit(Entry{HasBackup(i) ? EntryKind::kReplaced : EntryKind::kAdded, FileRelative(p, i)});
  }
}

std::string TreeLayout::ControlListText(int p) const {
  std::string text;
  // The extra one is for the self entry; 48 bytes an entry is only an estimate to save
  // reallocations.
  text.reserve(static_cast<std::size_t>(EndFile(p) - FirstFile(p) + 1) * 48);
  // Gives each entry a repeatable sum from 1 to 1000003: the self entry, number 1, gets 7920, and
  // entry 127 gets 5711.
  long number = 1;
  ForEachEntry(p, [&](const Entry& entry) {
    // Each entry is followed by two numbers, a size and a sum, as an
    // installer writes them; the library skips them.
    text += ".\\" + Backslashed(entry.relative) + " " + std::to_string(shape_.contentSize) + " " +
            std::to_string(number++ * 7919 % 1000003 + 1) + "\n";
  });
  return text;
}

std::string TreeLayout::PresentText(bool undone) const {
  // A table of this kind has nothing to undo, so `undone` makes no difference.
  if (shape_.kind == TreeKind::kPresent) return LargePresent(shape_.items);
  std::string text;
  AppendReleased(&text);
  if (undone) return text;
  if (shape_.kind == TreeKind::kHotFix) {
    text += std::string("toc HF 7 ") + kHotFixName + "\n";
    text += std::string("item package ") + kHotFixName + "." + Product(0) + " " + Product(0) + "\n";
    return text;
  }
  text += "toc SP 2 SP2\n";
  for (int p = 0; p < lists(); ++p) {
    // Packages share the products in turn: package 12 belongs to Prod2.
    text += "item package " + ListName(p) + " " + Product(p % kProducts) + "\n";
  }
  return text;
}

void TreeLayout::ForEachTocName(const std::function<void(const std::string&)>& visit) const {
  if (shape_.kind == TreeKind::kPresent) return;
  for (int k = 0; k < kProducts; ++k) {
    visit(Product(k));
    visit(Product(k) + ".SP1");
  }
  // For a hot fix this visits its list name, HF1_7, without the product suffix that its item has
  // in PRESENT.
  for (int p = 0; p < lists(); ++p) visit(ListName(p));
}

}  // namespace kovbench
