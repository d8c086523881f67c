// The check of installed files against their records (RecordStore.h): which
// files a later change modified, removed, replaced by something else or made
// read-only or writable.
#ifndef KOV_VERIFY_FILECHECK_H
#define KOV_VERIFY_FILECHECK_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class KOVInsProgress;

namespace kovverify {

// One finding, as KOVInsFileFinding (KOVInsData.h) hands it out.
struct Finding {
  int kind = 0;  // KOVInsFileFinding::Kind
  std::string list, path, reason;
  std::uint64_t expectedSize = 0, foundSize = 0;
  std::string expectedSha256, foundSha256;
  int expectedReadOnly = -1, foundReadOnly = -1;
};

// What the check saw.
struct CheckCount {
  int records = 0;      // lists with a record (sound or not)
  long long files = 0;  // recorded files checked
  int findings = 0;     // findings other than kNoRecord
};

// Checks the files recorded for the control lists `lists` (in table order:
// for a path in several records, the last one counts) of the installation
// folder `install`, whose files lie below `base`; `sdk` tells which target
// the records must name. Calls `found` once per finding: first the lists
// without a usable record, then the files in ascending path order. Reports
// progress to `progress` (may be null) as "checkfiles", files done of the
// total. Never follows a link and never opens what its folder's listing does
// not show as a regular file. With `jobs` above 1, that many threads hash
// the files (the calling thread among them); `found` and `progress` are
// still called on the calling thread only, in the same order.
CheckCount CheckInstalledFiles(const char* install, const char* base, bool sdk,
                               const std::vector<std::string>& lists,
                               const std::function<void(const Finding&)>& found,
                               KOVInsProgress* progress, int jobs = 1);

}  // namespace kovverify

#endif  // KOV_VERIFY_FILECHECK_H
