#include "LoadedTable.h"

#include <cstdint>
#include <utility>

#include "KOVFileSystem.h"

// The base is made without a path (an unreadable table, no message) and then
// loaded from the text, so the file is read once.
LoadedTable::LoadedTable(const char* presentPath) : KOVINSInstToc(nullptr) {
  if (!presentPath) return;
  std::string content;
  KOVFileInfo info;
  if (KOVFileSystem::Current()->Stat(presentPath, &info) == 0 && info.exists &&
      !info.is_directory && info.size < (std::uint64_t{1} << 31)) {
    content.reserve(static_cast<std::size_t>(info.size) + 1);
  }
  if (KOVReadWholeFile(presentPath, &content) != 0) return;
  fileText_ = content;
  LoadFromText(presentPath, std::move(content));
}

LoadedTable::LoadedTable(const char* presentPath, std::string text)
    : KOVINSInstToc(nullptr), fileText_(std::move(text)) {
  LoadFromText(presentPath, fileText_);
}

bool TableMatches(const KOVINSToc* table, const std::string& text) {
  const LoadedTable* loaded = dynamic_cast<const LoadedTable*>(table);
  return loaded != nullptr && loaded->fileText() == text;
}
