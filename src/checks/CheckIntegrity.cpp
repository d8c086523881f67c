// The integrity check of the main installation and of the SDK: the table
// library checks the tree against its table; when it finds components below
// the current service-pack level, the re-install message follows its findings.
#include <cstdio>
#include <ostream>

#include "KOVINSToc.h"
#include "KOVInsData.h"
#include "messages/DefaultTexts.h"

namespace {

// Asks `table` to check `folder`, writing into `stream` or, without one, into
// a stream that drops everything (the library always needs a stream). On the
// answer 2 the re-install message for `level` follows, with an end of line.
int RunCheck(const KOVINSInstToc& table, const char* folder, int mode, std::ostream* stream,
             int level) {
  std::ostream discard(nullptr);
  std::ostream& out = stream != nullptr ? *stream : discard;
  const int answer = table.CheckIntegrity(out, folder, mode, 0);
  if (answer != 2) return answer;

  KOVUnicodeString param;
  param.BuildFromNum(level, "%d");
  const KOVUnicodeString text = KOVInsMessage("CheckIntegrity.ErrReinstallSPK", &param, 1);
  if (stream != nullptr) *stream << text.ConvertToChar() << std::endl;
  return 2;
}

}  // namespace

int KOVInsData::CheckIntegrity(int mode) {
  // Without a folder nothing could be checked: as without the table.
  if (Toc == nullptr || UnloadDirOS == nullptr) return -1;
  return RunCheck(*Toc, UnloadDirOS, mode, DataMsgStream, Toc->GetSPKLevel(1));
}

int KOVInsData::CheckIntegrityZEB2(int mode) {
  if (TocZEB2 == nullptr || UnloadDirZEB2 == nullptr) return -1;
  // The SDK is to stand at the main installation's level: the message names it.
  const int level = Toc != nullptr ? Toc->GetSPKLevel(1) : 0;
  return RunCheck(*TocZEB2, UnloadDirZEB2, mode, DataMsgStream, level);
}
