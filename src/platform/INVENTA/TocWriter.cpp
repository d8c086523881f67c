// The PRESENT writer: the canonical form, records in table order, one blank
// between fields, every record ended by "\n" (a text-mode stream turns it
// into the platform's line end). Removed records are not written.
//
// A table without a GA table of contents (a failed or unreadable load) has
// nothing that a reader would take back: it writes nothing and sets the
// stream's failbit, so that a caller rewriting a PRESENT file can tell.
#include <ostream>
#include <string>

#include "KOVINSToc.h"
#include "TocTable.h"

namespace {

using Table = KOVINSToc::Table;

const char* ItemWord(std::uint8_t kind) {
  switch (kind) {
    case KOVINSPkgComponent:
      return "component";
    case KOVINSPkgProduct:
      return "product";
    case KOVINSPkgConfig:
      return "config";
    default:
      return "package";
  }
}

// Collects the text and hands it to the stream in large blocks.
class BlockWriter {
 public:
  explicit BlockWriter(std::ostream& out) : out_(out) { block_.reserve(kBlock + 1024); }
  ~BlockWriter() { Flush(); }
  BlockWriter& operator<<(const char* text) {
    block_ += text;
    return *this;
  }
  BlockWriter& operator<<(std::uint32_t number) {
    block_ += std::to_string(number);
    return *this;
  }
  // Ends a record.
  void End() {
    block_ += '\n';
    if (block_.size() >= kBlock) Flush();
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  void Flush() {
    out_.write(block_.data(), static_cast<std::streamsize>(block_.size()));
    block_.clear();
  }
  std::ostream& out_;
  std::string block_;
};

}  // namespace

std::ostream& operator<<(std::ostream& out, KOVINSToc& toc) {
  const Table& table = *toc.table_;
  if (!table.GA()) {
    out.setstate(std::ios_base::failbit);
    return out;
  }
  BlockWriter writer(out);
  writer << "KOVINS-PRESENT 1";
  writer.End();
  for (const Table::Toc& record : table.tocs) {
    if (record.removed) continue;
    switch (record.kind) {
      case Table::TocKind::GA:
        writer << "toc GA " << table.Text(record.name);
        break;
      case Table::TocKind::SP:
        writer << "toc SP " << record.level << " " << table.Text(record.name);
        break;
      case Table::TocKind::HF:
        writer << "toc HF " << record.level << " " << table.Text(record.name);
        break;
    }
    writer.End();
    const std::uint32_t end = record.firstItem + record.itemCount;
    for (std::uint32_t i = record.firstItem; i < end; ++i) {
      const Table::Item& item = table.items[i];
      if (item.removed) continue;
      writer << "item " << ItemWord(item.kind) << " " << table.Text(item.name);
      if (item.product != Table::kNoText) writer << " " << table.Text(item.product);
      writer.End();
    }
  }
  return out;
}
