// File modes across an install's round trip: a payload made from OLD to NEW,
// installed on OLD and rolled back gives NEW's modes and bytes, then OLD's,
// whatever the umask of the one who installs; check files tells a mode
// changed since.
#include <sys/stat.h>

#include <map>
#include <string>

#include "InstallFixture.h"

namespace kovtest {
namespace {

// The modes and contents of the files below "<root>/win", its control
// folder and level files left out.
std::map<std::string, std::string> ModesAndBytes(const TempTree& tree, const std::string& root) {
  std::map<std::string, std::string> found;
  const std::string prefix = root + "/win/";
  for (const std::string& line : tree.Snapshot()) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = line.substr(prefix.size(), line.find('=') - prefix.size());
    if (path.compare(0, 8, "control/") == 0 || path.compare(0, 5, "Level") == 0) continue;
    struct stat st;
    if (::lstat(tree.Path(prefix + path).c_str(), &st) != 0) continue;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o ", static_cast<unsigned>(st.st_mode & 07777));
    found[path] = mode + tree.Read(prefix + path);
  }
  return found;
}

class Umask {
 public:
  explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
  ~Umask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

TEST_F(InstallTest, ModesGoThereAndBackWhateverTheUmask) {
  struct File {
    const char* path;
    const char* oldContent;  // null: added by NEW
    mode_t oldMode;
    const char* newContent;
    mode_t newMode;
  } files[] = {
      {"bin/run.sh", "#!/bin/sh\necho 3\n", 0644, "#!/bin/sh\necho 4\n", 0755},  // made runnable
      {"etc/license.key", nullptr, 0, "secret", 0600},                           // a new secret
      {"bin/tool", "same", 0700, "same", 0755},              // a mode-only change
      {"lib/data.bin", "old data", 0640, "new data", 0640},  // bytes only
      {"lib/ro.res", "ro", 0444, "ro 2", 0444},              // read-only, kept
      {"lib/kept.txt", "kept", 0600, "kept", 0600},          // not delivered
  };
  for (const mode_t mask : {mode_t(022), mode_t(077)}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    Clear();
    Files none;
    WriteInstallation("P", none);
    WriteInstallation("N", none);
    for (const File& file : files) {
      if (file.oldContent) {
        tree.Write("P/win/" + std::string(file.path), file.oldContent);
        ASSERT_EQ(0, ::chmod(tree.Path("P/win/" + std::string(file.path)).c_str(), file.oldMode));
      }
      tree.Write("N/win/" + std::string(file.path), file.newContent);
      ASSERT_EQ(0, ::chmod(tree.Path("N/win/" + std::string(file.path)).c_str(), file.newMode));
    }
    KOVInsPayloadSpec request;
    request.old_folder = tree.Path("P/win");
    request.new_folder = tree.Path("N/win");
    request.out_folder = tree.Path("PAY");
    request.level = 2;
    request.name = "SP2";
    request.products = {"Core"};
    KOVInsPayloadReport report;
    ASSERT_EQ(0, KOVInsMakePayload(request, &report)) << report.error;
    EXPECT_EQ(report.changed.size(), 4u) << "the mode-only change is delivered";
    EXPECT_EQ(report.added.size(), 1u);
    const auto before = ModesAndBytes(tree, "P");
    const auto wanted = ModesAndBytes(tree, "N");

    Umask scoped(mask);
    ASSERT_EQ(1, Install()) << messages;
    auto installed = ModesAndBytes(tree, "P");
    for (auto it = installed.begin(); it != installed.end();) {
      // The backups keep the replaced files' own modes and bytes.
      const std::string path = it->first;
      const std::size_t cut = path.rfind(".beforeSPK");
      if (cut != std::string::npos && cut + 10 == path.size()) {
        EXPECT_EQ(it->second, before.at(path.substr(0, cut))) << path;
        it = installed.erase(it);
      } else {
        ++it;
      }
    }
    EXPECT_EQ(installed, wanted);
    EXPECT_EQ(1, Run("checkfiles"));

    // A mode changed since is told; put back, all is as delivered.
    const std::string script = tree.Path("P/win/bin/run.sh");
    ASSERT_EQ(0, ::chmod(script.c_str(), 0644));
    EXPECT_EQ(2, Run("checkfiles"));
    ASSERT_EQ(0, ::chmod(script.c_str(), 04755));
    EXPECT_EQ(2, Run("checkfiles")) << "a set-user-ID bit added since";
    ASSERT_EQ(0, ::chmod(script.c_str(), 0755));
    EXPECT_EQ(1, Run("checkfiles"));

    ASSERT_EQ(0, Run("rollback"));
    EXPECT_EQ(ModesAndBytes(tree, "P"), before);
  }
}

}  // namespace
}  // namespace kovtest
