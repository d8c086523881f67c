// demo DIR: writes the demo tree into a new or empty folder.
#include <filesystem>
#include <string>
#include <system_error>

#include "Commands.h"
#include "DemoPayload.h"
#include "DemoTree.h"
#include "KOVFileSystem.h"
#include "KOVSystem.h"
#include "Terminal.h"
#include "Texts.h"

namespace kovinst {

namespace {

// `dir` made absolute, without a trailing separator. Empty on failure.
std::string AbsoluteFolder(const std::string& dir) {
  // The error_code overload reports failure through `ec` instead of throwing. The path is then
  // normalised by its text alone, so "a/../b" becomes "b" without following links.
  std::error_code ec;
  const std::filesystem::path absolute =
      std::filesystem::absolute(std::filesystem::u8path(dir), ec).lexically_normal();
  if (ec) return "";
  std::string text = absolute.u8string();
  // A trailing separator is dropped so that later joins do not double it: "/tmp/demo/" gives
  // "/tmp/demo". A lone "/" stays because of the size test, and "C:\" keeps its separator because
  // of the colon before it.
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
  if (root.empty()) {
    return out.Fail(kExitFailed,
                    Say("Demo.NoFolder", "cannot find the folder {1}", {options.demo_dir}));
  }
  out.json["folder"] = root;

  // A non-zero code means the look itself failed. A folder that does not exist is told by
  // `info.exists` being false and passes both checks below, since the tree's writer creates it.
  KOVFileInfo info;
  if (const int code = KOVFileSystem::Current()->Stat(root.c_str(), &info)) {
    return out.Fail(kExitFailed,
                    Say("Demo.CannotLook", "cannot look at {1}: {2}", {root, KOVErrorText(code)}));
  }
  if (info.exists && !info.is_directory) {
    return out.Fail(kExitFailed, Say("Demo.NotAFolder", "{1} exists and is not a folder", {root}));
  }
  if (info.exists) {
    std::error_code ec;
    // The answer counts only while `ec` is clear, so a folder that cannot be read is reported as
    // such and not taken for a full or an empty one.
    const bool empty = std::filesystem::is_empty(std::filesystem::u8path(root), ec);
    if (ec) {
      return out.Fail(kExitFailed,
                      Say("Demo.CannotList", "cannot list {1}: {2}", {root, ec.message()}));
    }
    if (!empty) {
      return out.Fail(kExitFailed,
                      Say("Demo.NotEmpty",
                          "{1} is not empty: the demo tree needs a new or empty folder", {root}));
    }
  }

  // The tree comes first because the payload is made from the installation it writes and from the
  // paths it fills in. A failure here can leave files behind, and a second run in the same folder
  // is then refused as not empty.
  DemoTree tree;
  std::string error;
  if (WriteDemoTree(root, &tree, &error) != 0) return out.Fail(kExitFailed, error);
  std::string payload;
  if (WriteDemoPayload(root, tree, &payload, &error) != 0) return out.Fail(kExitFailed, error);
  out.json["result"] = 0;
  out.json["meaning"] = Say("Result.Demo.0", "the demo tree is written");
  out.json["install_path"] = tree.install_path;
  out.json["sdk_path"] = tree.sdk_path;
  // This counts the files of the tree only; those of the payload are not in it.
  out.json["files"] = tree.files;
  out.json["payload"] = payload;
  out.lines = {
      Say("Demo.Written",
          "Demo tree written to {1} ({2} files):", {root, std::to_string(tree.files)}),
      "  " + tree.install_path + "   " +
          Say("Demo.Main", "the installation: service pack 3 pending, hot fix HF2_7"),
      "  " + tree.sdk_path + "  " + Say("Demo.Sdk", "the SDK: service pack 2 pending"),
      "  " + payload + "  " +
          Say("Demo.Payload", "a payload of service pack 4 for the installation (make-sp)"),
      EnvironmentLine("KOVInstallPath", tree.install_path),
      Say("Demo.Try", "Try: {1}",
          {ShellWord(ToolPath()) + " --install-path " + ShellWord(tree.install_path) + " status"}),
  };
  return out;
}

}  // namespace kovinst
