/*
 * Makes the demo's payload by comparing two folders: the demo installation as written, and a
 * scratch copy in which two files are overwritten and one is added. KOVInsMakePayload gets both
 * and writes the result beside the tree. The scratch copy is removed on success and on failure
 * alike.
 */
#include "DemoPayload.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "KOVInsPayload.h"
#include "KOVSystem.h"

namespace kovinst {

namespace {

namespace fs = std::filesystem;

// The stream is closed before its state is read, since buffered text may reach the disk only then
// and a full disk would otherwise go unnoticed.
bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return !out.fail();
}

}  // namespace

int WriteDemoPayload(const std::string& dir, const DemoTree& tree, std::string* payload,
                     std::string* error) {
  const fs::path root = fs::u8path(dir);
  const fs::path scratch = root / ".SP4-new";
  const fs::path changed = scratch / "win";
  std::error_code ec;
  fs::create_directories(scratch, ec);
  if (!ec) fs::copy(fs::u8path(tree.install_path), changed, fs::copy_options::recursive, ec);
  if (ec) {
    *error = "cannot copy the demo installation to " + scratch.u8string() + ": " + ec.message();
    // The message has to be built before this call, which reuses `ec` and overwrites the cause.
    fs::remove_all(scratch, ec);
    return EIO;
  }
  const bool written =
      WriteText(changed / "bin" / "DesignCore.dll", "demo DesignCore.dll, service pack 4\n") &&
      WriteText(changed / "bin" / "DesignCoreCloud.dll",
                "demo DesignCoreCloud.dll, added by service pack 4\n") &&
      WriteText(changed / "templates" / "A4.dwt", "demo template A4, service pack 4\n");
  if (!written) {
    *error = "cannot write the changed copy in " + scratch.u8string();
    fs::remove_all(scratch, ec);
    return EIO;
  }

  KOVInsPayloadSpec request;
  request.old_folder = tree.install_path;
  request.new_folder = changed.u8string();
  request.out_folder = (root / "SP4").u8string();
  request.level = 4;
  request.name = "SP4";
  request.products = {"DesignCore", "Drafting"};
  request.maps = {{"templates", "Drafting.SP4"}};
  KOVInsPayloadReport report;
  const int code = KOVInsMakePayload(request, &report);
  // Removal comes before the result is looked at, so both outcomes clean up; a failure to remove
  // does not change the answer.
  fs::remove_all(scratch, ec);
  if (code != 0) {
    *error = "cannot make the demo's service pack 4: " + report.error;
    return code;
  }
  *payload = request.out_folder;
  return 0;
}

}  // namespace kovinst
