// KOVINSToc::Table: the records of one loaded PRESENT file.
//
// The table keeps the file's text, in which every text it uses (names,
// products, the GA level) is NUL-terminated in place; the records refer to it
// by offset. The text never moves or shrinks while the table lives, so a text
// handed out stays valid after Remove took its record out: Remove only marks
// records (lazy deletion), the index keeps pointing at them.
//
// Items follow their table of contents in file order, so the items of a table
// of contents are one run of `items`.
#ifndef INVENTA_TOCTABLE_H
#define INVENTA_TOCTABLE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KOVINSToc.h"
#include "NameIndex.h"

struct KOVINSToc::Table {
  enum class TocKind : std::uint8_t { GA, SP, HF };

  struct Toc {
    TocKind kind;
    bool removed;
    std::uint32_t level;      // SP and HF; 0 for GA
    std::uint32_t name;       // offset of the name; for GA, of the level text
    std::uint32_t firstItem;  // index of its first item
    std::uint32_t itemCount;  // items read for it
    std::uint32_t liveItems;  // items not yet removed
  };

  struct Item {
    std::uint32_t name;
    std::uint32_t product;  // offset, or kNoText
    std::uint32_t toc;      // index of its table of contents
    std::uint8_t kind;      // KOVINSPkg
    bool removed;
  };

  static constexpr std::uint32_t kNoText = 0xFFFFFFFFu;
  // Index references: an item's index, or a table of contents' index with
  // this bit set.
  static constexpr std::uint32_t kTocRef = 0x80000000u;

  std::string fileName;     // as handed to the load, for messages
  bool unreadable = false;  // the file could not be read
  std::string text;         // the file's text, its kept fields NUL-terminated
  std::vector<Toc> tocs;
  std::vector<Item> items;
  NameIndex index;

  char* Text(std::uint32_t offset) const { return const_cast<char*>(text.data()) + offset; }
  bool Live(const Item& item) const { return !item.removed && !tocs[item.toc].removed; }
  // The loaded GA table of contents, or null (a failed or unreadable load).
  const Toc* GA() const {
    return !tocs.empty() && tocs[0].kind == TocKind::GA ? &tocs[0] : nullptr;
  }
  // The hot fix's table of contents while it is in the table, or null.
  const Toc* HotFix() const;
  // The current service-pack level (highest SP level) or the last one (the
  // highest below it); 0 when there is none.
  int SPKLevel(bool current) const;
  // Whether `type` (KOVINSType) covers items of a table of contents of `kind`.
  static bool Covers(int type, TocKind kind);
  // Empties the table: it then answers like one without records.
  void Clear();
};

#endif  // INVENTA_TOCTABLE_H
