// Fuzz target: the reader and writer of the records of installed files,
// which the file check finds in the control folder and trusts for the paths
// it reads.
//
// Whatever the bytes, a read must not crash, leak or read out of bounds. The
// reader takes only the canonical form, so a text it takes must come back
// from the writer byte for byte, with every path under the payload's rules,
// in ascending order; a refusal always names a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FileRecord.h"
#include "KOVInsPayload.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kovverify::FileRecord record;
  kovverify::RecordFault fault;
  if (!kovverify::ReadFileRecord(text, &record, &fault)) {
    Check(!fault.reason.empty() && fault.line >= 0);
    return 0;
  }
  const std::string written = kovverify::WriteFileRecordText(record);
  if (written != text) {
    // Only a text of an earlier format is written anew, in the current one:
    // its first line (the format) differs, and what is written, where it
    // reads (a hot fix of format 1 names no base, which format 2 asks), reads
    // back to the same text.
    Check(FirstLine(written) != FirstLine(text));
    kovverify::FileRecord again;
    kovverify::RecordFault again_fault;
    Check(!kovverify::ReadFileRecord(written, &again, &again_fault) ||
          kovverify::WriteFileRecordText(again) == written);
  }
  Check(KOVInsPayloadNameError(record.list) == nullptr);
  KOVInsPayload rules;
  rules.target = record.target;
  rules.install_folder = record.installFolder;
  for (std::size_t i = 0; i < record.files.size(); ++i) {
    Check(KOVInsPayloadPathError(record.files[i].path, rules) == nullptr);
    Check(record.files[i].sha256.size() == 64);
    Check(i == 0 || record.files[i - 1].path < record.files[i].path);
  }
  return 0;
}
