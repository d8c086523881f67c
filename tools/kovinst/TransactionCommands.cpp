// commit, rollback, remove-hotfix: the transactions, for real or as a dry run
// on an overlay of the file system that keeps every change in memory.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "KOVOverlayFileSystem.h"
#include "Progress.h"
#include "Session.h"
#include "Terminal.h"

namespace kovinst {

namespace {

const std::vector<ResultMeaning> kCommitResults = {
    {0, kExitSuccess, "the service pack is committed"},
    {-4, kExitFailed, "the service-pack list cannot be opened"},
    {-5, kExitFailed, "a control list is missing"},
    {-6, kExitFailed, "a control list cannot be opened"},
};

const std::vector<ResultMeaning> kRollbackResults = {
    {0, kExitSuccess, "the service pack is rolled back"},
    {1, kExitNeedsAction,
     "the service pack is rolled back, but some components are not at the service-pack level"},
    {-7, kExitFailed, "the service-pack list cannot be opened"},
    {-8, kExitFailed, "a control list is missing"},
    {-9, kExitFailed, "a control list cannot be opened"},
    {-10, kExitFailed, "the table of contents cannot be updated"},
    {-11, kExitFailed, "the rewritten table of contents cannot be loaded"},
    {-12, kExitFailed, "the service pack is rolled back, but the integrity check failed"},
};

const std::vector<ResultMeaning> kRemoveHotFixResults = {
    {0, kExitSuccess, "the hot fix is removed"},
    {-8, kExitFailed, "no hot fix is installed, or its control list is missing"},
    {-9, kExitFailed, "the hot fix's control list cannot be opened"},
    {-10, kExitFailed, "the table of contents cannot be updated"},
};

// The changes of a dry run as text lines and, when `json`, in the JSON (a
// large service pack makes hundreds of thousands: neither is built twice).
void AddChanges(const KOVOverlayFileSystem& overlay, bool json, Outcome& out) {
  const std::string command = out.json["command"].get<std::string>();
  std::vector<std::string> lines = overlay.DescribeChanges();
  out.lines.reserve(out.lines.size() + lines.size() + 2);
  out.lines.push_back(lines.empty() ? "The " + command + " would change no file."
                                    : "Changes the " + command + " would make:");
  for (std::string& line : lines) out.lines.push_back("  " + std::move(line));
  out.lines.push_back("Dry run: nothing was changed.");
  if (!json) return;
  nlohmann::json changes = nlohmann::json::array();
  for (const KOVOverlayFileSystem::Change& change : overlay.Changes()) {
    switch (change.kind) {
      case KOVOverlayFileSystem::Change::kDelete:
        changes.push_back({{"op", "delete"}, {"path", change.path}});
        break;
      case KOVOverlayFileSystem::Change::kRename:
        changes.push_back({{"op", "rename"}, {"from", change.path}, {"to", change.to}});
        break;
      case KOVOverlayFileSystem::Change::kWrite:
        changes.push_back({{"op", "write"}, {"path", change.path}, {"bytes", change.bytes}});
        break;
      case KOVOverlayFileSystem::Change::kCreateFolder:
        changes.push_back({{"op", "create-folder"}, {"path", change.path}});
        break;
      case KOVOverlayFileSystem::Change::kResetAttributes:
        break;
    }
  }
  out.json["changes"] = std::move(changes);
}

// Runs the transaction on the opened installation. The library itself answers
// when there is nothing to do (no service pack pending, no hot fix, no SDK):
// its result code and message are what the user and a fleet tool rely on.
void Run(const Options& options, KOVInsData& data, Outcome& out, int* result) {
  const bool dry = options.dry_run;
  if (options.command == "remove-hotfix") {
    // RemoveHFX removes the hot fix whose name GetHFXLevel stored.
    char* name = nullptr;
    const int level = data.GetHFXLevel(name) & 0xFF;
    if (name != nullptr) {
      out.json["hot_fix"] = {{"name", name}, {"level", level}};
      out.lines.push_back(std::string(dry ? "Dry run: removing" : "Removing") + " hot fix " + name +
                          " (level " + std::to_string(level) + ") from " +
                          Text(data.GetUnloadDirOS()));
    }
    *result = data.RemoveHFX();
    return;
  }
  const bool commit = options.command == "commit";
  const int selector = options.selector;
  out.json["selector"] = selector;
  const nlohmann::json before = ServicePack(data, selector);
  out.lines.push_back(
      std::string(dry ? "Dry run: " : "") +
      (commit ? (dry ? "committing" : "Committing") : (dry ? "rolling back" : "Rolling back")) +
      " service pack " + std::to_string(before["level"].get<int>()) + " of " +
      Text(kovlayout::SelectsMain(selector) ? data.GetUnloadDirOS() : data.GetUnloadDirZEB2()));
  *result = commit ? data.Commit(selector) : data.Rollback(selector);
  const nlohmann::json after = ServicePack(data, selector);
  out.json["service_pack"] = {{"before", before}, {"after", after}};
}

}  // namespace

Outcome RunTransaction(const Options& options) {
  Outcome out = NewOutcome(options.command);
  out.json["dry_run"] = options.dry_run;
  // The overlay reads the tree and keeps the changes: nothing reaches the disk.
  KOVOverlayFileSystem overlay(KOVFileSystem::Current());
  KOVScopedFileSystem scope(options.dry_run ? &overlay : nullptr);

  KOVInsData data;
  if (!OpenInstallation(data, out)) return out;
  std::unique_ptr<ProgressLine> progress;
  if (!options.quiet && StandardErrorIsTerminal()) {
    progress = std::make_unique<ProgressLine>(std::cerr);
    data.SetProgress(progress.get());
  }
  int result = 0;
  Run(options, data, out, &result);
  data.SetProgress(nullptr);
  progress.reset();
  const std::vector<std::string> messages = TakeMessages(data);
  AddMessages(out, messages);
  if (out.json.contains("service_pack")) {
    const nlohmann::json& levels = out.json["service_pack"];
    out.lines.push_back("Service pack: " + ServicePackText(levels["before"]) + " -> " +
                        ServicePackText(levels["after"]));
  }

  const bool hot_fix = options.command == "remove-hotfix";
  const std::string folder =
      Text(!hot_fix && !kovlayout::SelectsMain(options.selector) ? data.GetUnloadDirZEB2()
                                                                 : data.GetUnloadDirOS());
  AddResult(out, result,
            hot_fix                       ? kRemoveHotFixResults
            : options.command == "commit" ? kCommitResults
                                          : kRollbackResults,
            options.command + " in " + folder + " failed");
  if (options.dry_run) AddChanges(overlay, options.json, out);
  return out;
}

}  // namespace kovinst
