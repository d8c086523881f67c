// commit, rollback, remove-hotfix: the transactions, for real or as a dry run
// on an overlay of the file system that keeps every change in memory.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "DryRunChanges.h"
#include "KOVOverlayFileSystem.h"
#include "Progress.h"
#include "Session.h"
#include "Terminal.h"
#include "Texts.h"

namespace kovinst {

namespace {

const std::vector<ResultMeaning> kCommitResults = {
    {0, kExitSuccess, "the service pack is committed", "the service pack would be committed"},
    {-4, kExitFailed, "the service-pack list cannot be opened"},
    {-5, kExitFailed, "a control list is missing"},
    {-6, kExitFailed, "a control list cannot be opened"},
};

const std::vector<ResultMeaning> kRollbackResults = {
    {0, kExitSuccess, "the service pack is rolled back", "the service pack would be rolled back"},
    {1, kExitNeedsAction,
     "the service pack is rolled back, but some components are not at the service-pack level",
     "the service pack would be rolled back, but some components would not be at the "
     "service-pack level"},
    {-7, kExitFailed, "the service-pack list cannot be opened"},
    {-8, kExitFailed, "a control list is missing"},
    {-9, kExitFailed, "a control list cannot be opened"},
    {-10, kExitFailed, "the table of contents cannot be updated"},
    {-11, kExitFailed, "the rewritten table of contents cannot be loaded"},
    {-12, kExitFailed, "the service pack is rolled back, but the integrity check failed"},
};

const std::vector<ResultMeaning> kRemoveHotFixResults = {
    {0, kExitSuccess, "the hot fix is removed", "the hot fix would be removed"},
    {-8, kExitFailed, "no hot fix is installed, or its control list is missing"},
    {-9, kExitFailed, "the hot fix's control list cannot be opened"},
    {-10, kExitFailed, "the table of contents cannot be updated"},
};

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
      const std::vector<std::string> params = {name, std::to_string(level),
                                               Text(data.GetUnloadDirOS())};
      out.lines.push_back(
          dry ? Say("Txn.RemoveHotFixDry",
                    "Dry run: hot fix {1} (level {2}) would be removed from {3}", params)
              : Say("Txn.RemoveHotFix", "Removing hot fix {1} (level {2}) from {3}", params));
    }
    *result = data.RemoveHFX();
    return;
  }
  const bool commit = options.command == "commit";
  const int selector = options.selector;
  out.json["selector"] = selector;
  const nlohmann::json before = ServicePack(data, selector);
  const std::vector<std::string> params = {
      LevelText(before["level"].get<int>()),
      Text(kovlayout::SelectsMain(selector) ? data.GetUnloadDirOS() : data.GetUnloadDirZEB2())};
  if (commit) {
    out.lines.push_back(
        dry ? Say("Txn.CommitDry", "Dry run: service pack {1} of {2} would be committed", params)
            : Say("Txn.Commit", "Committing service pack {1} of {2}", params));
  } else {
    out.lines.push_back(dry ? Say("Txn.RollbackDry",
                                  "Dry run: service pack {1} of {2} would be rolled back", params)
                            : Say("Txn.Rollback", "Rolling back service pack {1} of {2}", params));
  }
  *result = commit ? data.Commit(selector) : data.Rollback(selector);
  const nlohmann::json after = ServicePack(data, selector);
  out.json["service_pack"] = {{"before", before}, {"after", after}};
}

}  // namespace

// The changes of a dry run as text lines and, when `json`, in the JSON (a
// large service pack makes hundreds of thousands: neither is built twice).
void AddDryRunChanges(const KOVOverlayFileSystem& overlay, const Options& options, Outcome& out) {
  const std::string command = out.json["command"].get<std::string>();
  const std::vector<Change> changes = ShownChanges(overlay.Changes(), options.verbose);
  out.lines.reserve(out.lines.size() + changes.size() + 2);
  out.lines.push_back(changes.empty()
                          ? Say("DryRun.NoChange", "The {1} would change no file.", {command})
                          : Say("DryRun.Changes", "Changes the {1} would make:", {command}));
  for (const Change& change : changes) out.lines.push_back("  " + ChangeLine(change));
  out.lines.push_back(Say("DryRun.Nothing", "Dry run: nothing was changed."));
  if (!options.json) return;
  nlohmann::json list = nlohmann::json::array();
  for (const Change& change : changes) {
    switch (change.kind) {
      case Change::kDelete:
        list.push_back({{"op", "delete"}, {"path", change.path}});
        break;
      case Change::kRename:
        list.push_back({{"op", "rename"}, {"from", change.path}, {"to", change.to}});
        break;
      case Change::kWrite:
        list.push_back({{"op", "write"}, {"path", change.path}, {"bytes", change.bytes}});
        break;
      case Change::kCreateFolder:
        list.push_back({{"op", "create-folder"}, {"path", change.path}});
        break;
      case Change::kResetAttributes:
        break;
    }
  }
  out.json["changes"] = std::move(list);
}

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
    out.lines.push_back(Say("Txn.Levels", "Service pack: {1} -> {2}",
                            {ServicePackText(levels["before"]), ServicePackText(levels["after"])}));
  }

  const bool hot_fix = options.command == "remove-hotfix";
  const std::string folder =
      Text(!hot_fix && !kovlayout::SelectsMain(options.selector) ? data.GetUnloadDirZEB2()
                                                         : data.GetUnloadDirOS());
  const bool commit = options.command == "commit";
  AddResult(out, result,
            hot_fix  ? "RemoveHotFix"
            : commit ? "Commit"
                     : "Rollback",
            hot_fix  ? kRemoveHotFixResults
            : commit ? kCommitResults
                     : kRollbackResults,
            Say("Txn.Failed", "{1} in {2} failed", {options.command, folder}), options.dry_run);
  if (options.dry_run) AddDryRunChanges(overlay, options, out);
  return out;
}

}  // namespace kovinst
