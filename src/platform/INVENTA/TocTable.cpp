/*
 * Answers level queries by scanning the records in table order and passing over those only marked
 * as removed, so the answers follow Remove without a cached state to keep up to date.
 */
#include "TocTable.h"

const KOVINSToc::Table::Toc* KOVINSToc::Table::HotFix() const {
  for (const Toc& toc : tocs) {
    if (toc.kind == TocKind::HF && !toc.removed) return &toc;
  }
  return nullptr;
}

int KOVINSToc::Table::SPKLevel(bool current) const {
  std::uint32_t highest = 0;
  std::uint32_t below = 0;
  for (const Toc& toc : tocs) {
    if (toc.kind != TocKind::SP || toc.removed) continue;
    // One pass suffices because a new maximum pushes the old one down: levels 3, 5, 4 give (3,0),
    // (5,3), (5,4).
    if (toc.level > highest) {
      below = highest;
      highest = toc.level;
    } else if (toc.level > below) {
      below = toc.level;
    }
  }
  return static_cast<int>(current ? highest : below);
}

bool KOVINSToc::Table::Covers(int type, TocKind kind) {
  switch (type) {
    case KOVINSTypeAll:
      return true;
    case KOVINSTypeDelivered:
      return kind == TocKind::SP || kind == TocKind::HF;
    case KOVINSTypeReleased:
      return kind == TocKind::GA || kind == TocKind::SP;
    default:
      return false;
  }
}

void KOVINSToc::Table::Clear() {
  // Swapping with temporaries gives the memory back, so texts handed out earlier dangle from here
  // on.
  std::string().swap(text);
  std::vector<Toc>().swap(tocs);
  std::vector<Item>().swap(items);
  index.Reset(nullptr, 0);
}
