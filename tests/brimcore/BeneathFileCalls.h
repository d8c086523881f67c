// The file calls of a folder held beneath a base (KOVCreateNewIn,
// KOVOpenReadIn, KOVSetReadOnlyIn, KOVSetModeIn) over a table of names: each answer as
// the case says, a file created written and closed, and where the flag was
// set, the file flagged, then cleared again. Shared by the tests of both
// platforms and by those of the POSIX file kinds.
#ifndef KOV_TESTS_BRIMCORE_BENEATHFILECALLS_H
#define KOV_TESTS_BRIMCORE_BENEATHFILECALLS_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "KOVFileSystem.h"

namespace kovtest {

struct FileCallCase {
  const char* name;
  int create;  // KOVCreateNewIn's answer ("new" is written to what it makes)
  int read;    // KOVOpenReadIn's, after it
  int flag;    // KOVSetReadOnlyIn's
};

// `flagged(name, read_only)`: whether the file `name` is now read-only, or
// now writable again, as the platform tells it.
inline void ExpectFileCalls(KOVBeneathFolder* folder, const std::vector<FileCallCase>& cases,
                            const std::function<bool(const char* name, bool read_only)>& flagged) {
  for (const FileCallCase& c : cases) {
    std::unique_ptr<KOVWriteFile> out;
    EXPECT_EQ(c.create, KOVCreateNewIn(folder, c.name, &out)) << c.name;
    if (out) {
      EXPECT_EQ(0, out->Append("new", 3)) << c.name;
      EXPECT_EQ(0, out->Close()) << c.name;
    }
    std::unique_ptr<KOVReadFile> in;
    EXPECT_EQ(c.read, KOVOpenReadIn(folder, c.name, &in)) << c.name;
    if (in) {
      char buffer[8];
      int error = 0;
      EXPECT_GT(in->Read(buffer, sizeof buffer, &error), 0) << c.name;
    }
    EXPECT_EQ(c.flag, KOVSetReadOnlyIn(folder, c.name, true)) << c.name;
    if (c.flag == 0) {
      EXPECT_TRUE(flagged(c.name, true)) << c.name;
      EXPECT_EQ(0, KOVSetReadOnlyIn(folder, c.name, false)) << c.name;
      EXPECT_TRUE(flagged(c.name, false)) << c.name;
    }
    // A mode without the owner's write bit is the flag where it is all the
    // platform keeps; the same names are refused.
    EXPECT_EQ(c.flag, KOVSetModeIn(folder, c.name, 0444)) << c.name;
    if (c.flag == 0) {
      EXPECT_TRUE(flagged(c.name, true)) << c.name;
      EXPECT_EQ(0, KOVSetModeIn(folder, c.name, 0644)) << c.name;
      EXPECT_TRUE(flagged(c.name, false)) << c.name;
    }
  }
}

}  // namespace kovtest

#endif  // KOV_TESTS_BRIMCORE_BENEATHFILECALLS_H
