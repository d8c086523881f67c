// Fuzz target: the reader of a transaction's resume record, which a run
// finds in the control folder and acts on.
//
// Whatever the bytes, reading must not crash, and a record counts as sound
// exactly when it opens and its items lead to its END.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzTree.h"
#include "KOVFileSystem.h"
#include "KOVSystem.h"
#include "TxnRecord.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = std::string(1, KOVPathSeparator) + "record";
  KOVOverlayFileSystem files(nullptr);
  kovfuzz::AddFile(files, path, std::string(reinterpret_cast<const char*>(data), size),
                   KOVPathSeparator);
  KOVScopedFileSystem use(&files);

  kovtxn::RecordReader reader;
  bool sound = false;
  if (reader.Open(path.c_str()) == 0) {
    const kovtxn::RecordHead& head = reader.head();
    Check(head.kind != kovtxn::TxnKind::kRemoveHotfix || !head.hotfix.empty());
    for (;;) {
      kovtxn::RecordReader::Item item = reader.Next();
      if (item == kovtxn::RecordReader::kEntry) Check(reader.entry() && *reader.name());
      if (item == kovtxn::RecordReader::kList) Check(*reader.name() != '\0');
      if (item == kovtxn::RecordReader::kEnd) sound = true;
      if (item == kovtxn::RecordReader::kEnd || item == kovtxn::RecordReader::kDamaged) break;
    }
  }
  Check(sound == kovtxn::RecordReader::IsSound(path.c_str()));
  return 0;
}
