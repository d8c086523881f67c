#include <cstdint>
#include <string>
#include <utility>

#include "KOVFileSystem.h"
#include "KOVINSToc.h"

KOVINSInstToc::KOVINSInstToc(const char* presentPath) {
  std::string content;
  // Room for the whole file up front: a large table then reads without
  // copying its text again and again as the string grows.
  KOVFileInfo info;
  if (presentPath && KOVFileSystem::Current()->Stat(presentPath, &info) == 0 && info.exists &&
      !info.is_directory && info.size < (std::uint64_t{1} << 31)) {
    content.reserve(static_cast<std::size_t>(info.size) + 1);
  }
  if (!presentPath || KOVReadWholeFile(presentPath, &content) != 0) {
    MarkUnreadable();  // answered by GetNbToc() == -1, without a message
    return;
  }
  LoadFromText(presentPath, std::move(content));
}

KOVINSInstToc::~KOVINSInstToc() = default;
