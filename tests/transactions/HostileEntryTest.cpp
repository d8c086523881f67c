// Entries that name what no transaction may touch, on both platforms: the
// control folder's files however they are spelled, and folders. Each is left
// alone with a warning that says why; the rest of the list goes on.
#include <string>

#include "KOVSystem.h"
#include "TxnFixture.h"

namespace kovtest {
namespace {

TEST(HostileEntryTest, ControlFilesAndFoldersAreLeftAlone) {
  const bool foldsCase = KOVPathSeparator == '\\';
  struct Case {
    const char* entry;
    std::string kept;    // a file the entry would have consumed
    const char* reason;  // null where the platform sees no such file
  } cases[] = {
      {".\\win\\control\\PRESENT", Main("control/PRESENT.beforeSPK"),
       "it names a file of the control folder"},
      {".\\win\\control\\SPK.list", Main("control/SPK.list.beforeSPK"),
       "it names a file of the control folder"},
      {".\\win\\CONTROL\\PRESENT", Main("control/PRESENT.beforeSPK"),
       foldsCase ? "it names a file of the control folder" : nullptr},
      {".\\win\\code", Main("code.beforeSPK"), "it is a folder"},
      // Everything below the control folder is control, the records of
      // installed files among it.
      {".\\win\\control\\.kovhash\\DesignCore.SP3",
       Main("control/.kovhash/DesignCore.SP3.beforeSPK"), "it names a file of the control folder"},
      {".\\win\\control\\sub\\deeper\\file", Main("control/sub/deeper/file.beforeSPK"),
       "it names a file of the control folder"},
      // The other installation's control folder is no less the tool's own.
      {".\\ZEB2\\control\\PRESENT", Sdk("control/PRESENT.beforeSPK"),
       "it names a file of the control folder"},
      {".\\ZEB2\\control\\SPK.list", Sdk("control/SPK.list.beforeSPK"),
       "it names a file of the control folder"},
  };
  for (const Case& c : cases) {
    for (int operation : {0, 1, 2}) {  // Commit(10), Rollback(10), RemoveHFX
      Outcome run = RunOnFreshTree(
          [&c](const InstallTreeBuilder& b) {
            for (const char* list : {"control/Drafting.SP3", "control/HF3_7"}) {
              b.Write(Main(list), std::string(c.entry) + " 1\n.\\win\\code\\bin\\other.dll 2\n");
            }
            b.Write(c.kept, "kept");
          },
          [operation](KOVInsData& d) {
            char* name = nullptr;
            d.GetHFXLevel(name);
            return operation == 0 ? d.Commit(10) : operation == 1 ? d.Rollback(10) : d.RemoveHFX();
          });
      const std::string label = std::string(c.entry) + " " + std::to_string(operation);
      EXPECT_EQ(0, run.code) << label << run.text;
      EXPECT_EQ(0u, run.changes.count(c.kept)) << label;
      if (c.reason) {
        EXPECT_NE(std::string::npos, run.text.find(c.reason)) << label << run.text;
      }
    }
  }
}

}  // namespace
}  // namespace kovtest
