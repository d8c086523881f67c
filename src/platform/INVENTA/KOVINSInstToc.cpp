#include <string>

#include "KOVFileSystem.h"
#include "KOVINSToc.h"

KOVINSInstToc::KOVINSInstToc(const char* presentPath) {
  std::string content;
  if (!presentPath || KOVReadWholeFile(presentPath, &content) != 0) {
    MarkUnreadable();  // answered by GetNbToc() == -1, without a message
    return;
  }
  LoadFromText(presentPath, content);
}

KOVINSInstToc::~KOVINSInstToc() = default;
