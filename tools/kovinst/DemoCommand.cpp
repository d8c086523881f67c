// demo DIR: writes the demo tree into a new or empty folder.
#include <filesystem>
#include <string>
#include <system_error>

#include "Commands.h"
#include "DemoPayload.h"
#include "DemoTree.h"
#include "KOVFileSystem.h"
#include "KOVSystem.h"

namespace kovinst {

namespace {

// `dir` made absolute, without a trailing separator. Empty on failure.
std::string AbsoluteFolder(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path absolute =
      std::filesystem::absolute(std::filesystem::u8path(dir), ec).lexically_normal();
  if (ec) return "";
  std::string text = absolute.u8string();
  while (text.size() > 1 && (text.back() == '/' || text.back() == KOVPathSeparator) &&
         text[text.size() - 2] != ':') {
    text.pop_back();
  }
  return text;
}

}  // namespace

Outcome RunDemo(const Options& options) {
  Outcome out = NewOutcome("demo");
  const std::string root = AbsoluteFolder(options.demo_dir);
  if (root.empty()) return out.Fail(kExitFailed, "cannot find the folder " + options.demo_dir);
  out.json["folder"] = root;

  KOVFileInfo info;
  if (const int code = KOVFileSystem::Current()->Stat(root.c_str(), &info)) {
    return out.Fail(kExitFailed, "cannot look at " + root + ": " + std::strerror(code));
  }
  if (info.exists && !info.is_directory) {
    return out.Fail(kExitFailed, root + " exists and is not a folder");
  }
  if (info.exists) {
    std::error_code ec;
    const bool empty = std::filesystem::is_empty(std::filesystem::u8path(root), ec);
    if (ec) return out.Fail(kExitFailed, "cannot list " + root + ": " + ec.message());
    if (!empty) {
      return out.Fail(kExitFailed,
                      root + " is not empty: the demo tree needs a new or empty folder");
    }
  }

  DemoTree tree;
  std::string error;
  if (WriteDemoTree(root, &tree, &error) != 0) return out.Fail(kExitFailed, error);
  std::string payload;
  if (WriteDemoPayload(root, tree, &payload, &error) != 0) return out.Fail(kExitFailed, error);
  out.json["result"] = 0;
  out.json["install_path"] = tree.install_path;
  out.json["sdk_path"] = tree.sdk_path;
  out.json["files"] = tree.files;
  out.json["payload"] = payload;
  out.lines = {
      "Demo tree written to " + root + " (" + std::to_string(tree.files) + " files):",
      "  " + tree.install_path + "   the installation: service pack 3 pending, hot fix HF2_7",
      "  " + tree.sdk_path + "  the SDK: service pack 2 pending",
      "  " + payload + "  a payload of service pack 4 for the installation (make-sp)",
      "Try: kovinst --install-path " + tree.install_path + " status",
      "KOVInstallPath=" + tree.install_path,
  };
  return out;
}

}  // namespace kovinst
