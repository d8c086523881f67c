// commit, rollback, remove-hotfix: the transactions, for real or as a dry run
// on an overlay of the file system that keeps every change in memory.
#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "DryRunChanges.h"
#include "KOVFileSystem.h"
#include "KOVOverlayFileSystem.h"
#include "Progress.h"
#include "Session.h"
#include "StopRequest.h"
#include "Terminal.h"
#include "Texts.h"
#include "TxnEvents.h"

namespace kovinst {

namespace {

const std::vector<ResultMeaning> kCommitResults = {
    {0, kExitSuccess, "the service pack is committed", "the service pack would be committed"},
    {-4, kExitFailed, "the service-pack list cannot be opened"},
    {-5, kExitFailed, "a control list is missing"},
    {-6, kExitFailed, "a control list cannot be opened"},
    {-13, kExitFailed, "some file steps failed, and what a rerun needs is kept"},
    {-14, kExitInterrupted, "stopped on request; run the same command again to finish"},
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
    {-13, kExitFailed, "some file steps failed, and what a rerun needs is kept"},
    {-14, kExitInterrupted, "stopped on request; run the same command again to finish"},
};

const std::vector<ResultMeaning> kRemoveHotFixResults = {
    {0, kExitSuccess, "the hot fix is removed", "the hot fix would be removed"},
    {-8, kExitFailed, "no hot fix is installed, or its control list is missing"},
    {-9, kExitFailed, "the hot fix's control list cannot be opened"},
    {-10, kExitFailed, "the table of contents cannot be updated"},
    {-13, kExitFailed, "some file steps failed, and what a rerun needs is kept"},
    {-14, kExitInterrupted, "stopped on request; run the same command again to finish"},
};

// What rollback and remove-hotfix answer when they back out an interrupted
// install (the library tells it with kBackingOut): their own codes.
const std::vector<ResultMeaning> kBackOutResults = {
    {0, kExitSuccess, "the interrupted install is backed out: the tree is as it was before it",
     "the interrupted install would be backed out"},
    {-13, kExitFailed,
     "some file steps failed while the interrupted install was backed out, and what a rerun "
     "needs is kept"},
    {-14, kExitInterrupted,
     "stopped on request while the interrupted install was backed out; run the same command "
     "again to finish backing it out"},
};

// The result of a transaction some of whose file steps failed: the library's
// warnings above name each path and its reason.
const int kIncomplete = -13;

// The operation's code for "nothing has changed", which the library also
// answers when there was nothing to do.
int RefusalCode(const std::string& command) {
  return command == "commit" ? -4 : command == "rollback" ? -7 : -8;
}

// Whether the transaction's result means that the tree was changed: every
// result but the refusals made before the first change.
bool Changed(const std::string& command, int result) {
  const std::vector<int> unchanged = command == "commit"     ? std::vector<int>{-4, -5, -6}
                                     : command == "rollback" ? std::vector<int>{-7, -8, -9}
                                                             : std::vector<int>{-8, -9};
  for (const int code : unchanged) {
    if (code == result) return false;
  }
  return true;
}

// "Nothing to roll back: ..." with exit status 0, result null, nothing changed.
void NothingToDo(const std::string& command, const std::string& folder, Outcome& out) {
  out.json["result"] = nullptr;
  out.json["changed"] = false;
  out.json["meaning"] = Say("Txn.NothingMeaning", "nothing to do");
  out.exit_status = kExitSuccess;
  out.lines.push_back(command == "commit"
                          ? Say("Txn.NothingToCommit",
                                "Nothing to commit: no service pack is pending on {1}", {folder})
                      : command == "rollback"
                          ? Say("Txn.NothingToRollBack",
                                "Nothing to roll back: no service pack is pending on {1}", {folder})
                          : Say("Txn.NothingToRemove",
                                "Nothing to remove: no hot fix is installed in {1}", {folder}));
}

// Calls `header` with the tree as the transaction will find it: at once, or,
// when another transaction holds the lock, once this one holds it (the other
// one may have changed the levels meanwhile), from a fresh reading.
void WithTreeOnceLocked(KOVInsData& data, int selector, bool dry, Events& events,
                        const std::function<void(KOVInsData&)>& header) {
  std::string busy;
  if (dry || !InProgress(data, selector, &busy)) {
    header(data);
    return;
  }
  events.on_lock_held = [header] {
    KOVInsData fresh;
    KOVUnicodeString message;
    if (fresh.Init(&message) == 0) header(fresh);
  };
}

// The header of a rollback or hot-fix removal that backs out the interrupted
// install `record` names: its payload's name and level where the record
// keeps them.
void BackOutHeader(const nlohmann::json& record, const std::string& folder, bool dry,
                   Outcome& out) {
  const bool hot_fix = record["operation"] == "install-hotfix";
  const nlohmann::json payload = record.value("payload", nlohmann::json());
  if (payload.is_object() && payload.value("name", nlohmann::json()).is_string() &&
      !payload["name"].get<std::string>().empty() &&
      payload.value("level", nlohmann::json()).is_number_integer()) {
    const std::vector<std::string> params = {payload["name"].get<std::string>(),
                                             std::to_string(payload["level"].get<int>()), folder};
    out.lines.push_back(
        hot_fix ? (dry ? Say("Txn.BackOutHotFixDry",
                             "Dry run: the interrupted install of hot fix {1} (level {2}) on {3} "
                             "would be backed out",
                             params)
                       : Say("Txn.BackOutHotFix",
                             "Backing out the interrupted install of hot fix {1} (level {2}) on "
                             "{3}",
                             params))
                : (dry ? Say("Txn.BackOutServicePackDry",
                             "Dry run: the interrupted install of service pack {1} (level {2}) on "
                             "{3} would be backed out",
                             params)
                       : Say("Txn.BackOutServicePack",
                             "Backing out the interrupted install of service pack {1} (level {2}) "
                             "on {3}",
                             params)));
    return;
  }
  const std::string install = record["operation"].get<std::string>();
  out.lines.push_back(
      dry ? Say("Txn.BackOutDry", "Dry run: the interrupted {1} on {2} would be backed out",
                {install, folder})
          : Say("Txn.BackOut", "Backing out the interrupted {1} on {2}", {install, folder}));
}

// Whether `record` (Interrupted's) names an interrupted install.
bool NamesInstall(const nlohmann::json& record) {
  return record.is_object() &&
         (record["operation"] == "install-sp" || record["operation"] == "install-hotfix");
}

// Runs the transaction on the opened installation. The library itself answers
// when there is nothing to do (no service pack pending, no hot fix, no SDK):
// its result code and message are what the user and a fleet tool rely on.
// False when there was nothing to do and the library was not called.
bool Run(const Options& options, KOVInsData& data, const nlohmann::json& record, Events& events,
         Outcome& out, int* result) {
  const bool dry = options.dry_run;
  const bool interrupted = !record.is_null();
  if (options.command == "remove-hotfix" && NamesInstall(record)) {
    BackOutHeader(record, Text(data.GetUnloadDirOS()), dry, out);
    PrintLinesSoFar(out, options.json, options.quiet);
    *result = data.RemoveHFX();
    return true;
  }
  if (options.command == "remove-hotfix") {
    // RemoveHFX removes the hot fix whose name GetHFXLevel stored.
    char* name = nullptr;
    data.GetHFXLevel(name);
    if (name == nullptr && !interrupted) {
      NothingToDo(options.command, Text(data.GetUnloadDirOS()), out);
      return false;
    }
    WithTreeOnceLocked(data, kovlayout::kSelectMain, dry, events, [&](KOVInsData& tree) {
      char* now = nullptr;
      const int level = tree.GetHFXLevel(now) & 0xFF;
      if (now == nullptr) return;
      out.json["hot_fix"] = {{"name", now}, {"level", level}};
      const std::vector<std::string> params = {now, std::to_string(level),
                                               Text(tree.GetUnloadDirOS())};
      out.lines.push_back(
          dry ? Say("Txn.RemoveHotFixDry",
                    "Dry run: hot fix {1} (level {2}) would be removed from {3}", params)
              : Say("Txn.RemoveHotFix", "Removing hot fix {1} (level {2}) from {3}", params));
      PrintLinesSoFar(out, options.json, options.quiet);
    });
    *result = data.RemoveHFX();
    events.on_lock_held = nullptr;
    return true;
  }
  const bool commit = options.command == "commit";
  const int selector = options.selector;
  out.json["selector"] = selector;
  nlohmann::json before = ServicePack(data, selector);
  const bool main = kovlayout::SelectsMain(selector);
  const std::string folder = Text(main ? data.GetUnloadDirOS() : data.GetUnloadDirZEB2());
  // Without the SDK the library's own answer says what is missing.
  const bool present = main || data.IsZEB2Installed() == 1;
  if (present && !interrupted && !before["pending"].get<bool>()) {
    NothingToDo(options.command, folder, out);
    out.json["service_pack"] = {{"before", before}, {"after", before}};
    return false;
  }
  if (!commit && NamesInstall(record)) {
    BackOutHeader(record, folder, dry, out);
    PrintLinesSoFar(out, options.json, options.quiet);
    *result = data.Rollback(selector);
    out.json["service_pack"] = {{"before", before}, {"after", ServicePack(data, selector)}};
    return true;
  }
  WithTreeOnceLocked(data, selector, dry, events, [&](KOVInsData& tree) {
    before = ServicePack(tree, selector);
    // Finished by the other transaction (its record gone with it): the
    // outcome says there was nothing to do.
    const bool unfinished =
        &tree == &data ? interrupted : tree.GetInterrupted(selector, nullptr) != 0;
    if (!unfinished && !before["pending"].get<bool>()) return;
    const std::vector<std::string> params = {LevelText(before["level"].get<int>()), folder};
    if (commit) {
      out.lines.push_back(
          dry ? Say("Txn.CommitDry", "Dry run: service pack {1} of {2} would be committed", params)
              : Say("Txn.Commit", "Committing service pack {1} of {2}", params));
    } else {
      out.lines.push_back(
          dry ? Say("Txn.RollbackDry", "Dry run: service pack {1} of {2} would be rolled back",
                    params)
              : Say("Txn.Rollback", "Rolling back service pack {1} of {2}", params));
    }
    PrintLinesSoFar(out, options.json, options.quiet);
  });
  *result = commit ? data.Commit(selector) : data.Rollback(selector);
  events.on_lock_held = nullptr;  // it refers to this call's values
  const nlohmann::json after = ServicePack(data, selector);
  out.json["service_pack"] = {{"before", before}, {"after", after}};
  return true;
}

}  // namespace

// The changes of a dry run as text lines and, when `json`, in the JSON (a
// large service pack makes hundreds of thousands: neither is built twice).
void AddDryRunChanges(const KOVOverlayFileSystem& overlay, const Options& options, Outcome& out) {
  const std::string command = out.json["command"].get<std::string>();
  const std::vector<Change> changes = ShownChanges(overlay.Changes(), options.verbose);
  out.lines.reserve(out.lines.size() + changes.size() + 2);
  out.lines.push_back(changes.empty()
                          ? Say("DryRun.NoChange", "kovinst {1} would change no file.", {command})
                          : Say("DryRun.Changes", "Changes that kovinst {1} would make:", {command}));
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

namespace {

// The lines before the result: a resumed run says so, then the library's
// messages and the levels before and after.
void AddRunLines(const Options& options, const Events& events,
                 const std::vector<std::string>& messages, Outcome& out) {
  if (events.resuming) {
    out.lines.push_back(
        options.command == "remove-hotfix"
            ? Say("Txn.ResumingRemoveHotFix", "Resuming the interrupted hot-fix removal")
        : options.command == "commit"
            ? Say("Txn.ResumingCommit", "Resuming the interrupted commit")
            : Say("Txn.ResumingRollback", "Resuming the interrupted rollback"));
  }
  AddMessages(out, messages);
  if (out.json.contains("service_pack")) {
    const nlohmann::json& levels = out.json["service_pack"];
    out.lines.push_back(Say("Txn.Levels", "Service pack: {1} -> {2}",
                            {ServicePackText(levels["before"]), ServicePackText(levels["after"])}));
  }
}

// The library's `result` of the command on `folder`: its meaning, the exit
// status, what a dry run would change, and the cause of a failure.
void AddTxnResult(const Options& options, const Events& events, const nlohmann::json& record,
                  const std::string& folder, int result, Outcome& out) {
  const bool hot_fix = options.command == "remove-hotfix";
  const bool commit = options.command == "commit";
  const std::string failure = Say("Txn.Failed", "{1} in {2} failed", {options.command, folder});
  if (events.backing_out) {
    AddResult(out, result, "BackOut", kBackOutResults, failure, options.dry_run);
  } else {
    AddResult(out, result,
              hot_fix  ? "RemoveHotFix"
              : commit ? "Commit"
                       : "Rollback",
              hot_fix  ? kRemoveHotFixResults
              : commit ? kCommitResults
                       : kRollbackResults,
              failure, options.dry_run);
  }
  out.json["backed_out"] = events.backing_out;
  // A dry run says whether the real run would change the tree.
  out.json["changed"] = Changed(options.command, result);
  if (out.exit_status == kExitInterrupted) {
    out.exit_status = StoppedExitStatus();
    out.error =
        Say("Txn.Stopped", "{1} in {2} stopped on request; run the same command again to finish",
            {options.command, folder});
  }
  const std::string cause = CauseText(events, record);
  if (!cause.empty() && out.exit_status == kExitFailed) {
    NameCause(out, cause, failure);
    SettleLockWait(events, out);
  }
}

// What is left for someone to do: entries left alone, failed steps to mend.
void AddWhatIsLeft(const Options& options, const Events& events, int result, Outcome& out) {
  out.json["skipped_entries"] = events.skipped;
  if (events.skipped > 0 && out.exit_status == kExitSuccess) {
    // Done, but what the warnings name was left as it is: no rerun changes
    // it, someone has to look.
    out.exit_status = kExitNeedsAction;
    out.lines.push_back(
        events.skipped == 1
            ? Say("Txn.SkippedOne",
                  "1 entry of the control lists was left alone (see the warning above); the rest "
                  "is done")
            : Say("Txn.Skipped",
                  "{1} entries of the control lists were left alone (see the warnings above); "
                  "the rest is done",
                  {std::to_string(events.skipped)}));
  }
  if (result == kIncomplete) {
    out.lines.push_back(Say("Txn.RunAgain",
                            "Remove the cause of each failed step above (a file in use, read-only "
                            "or without permission), then run kovinst {1} again: it finishes the "
                            "job.",
                            {options.command}));
  }
}

// The transaction of `options` on the open installation `data`, its outcome
// into `out`. False when it ended before any change could be made (a dry
// run that meets a transaction in progress): there are no changes to list.
bool Transact(const Options& options, KOVInsData& data, Outcome& out) {
  // 1. The progress line, the jobs and the installation acted on. A dry run
  // lists the changes in the order they are made: one job makes them in the
  // same order every time.
  std::unique_ptr<ProgressLine> progress;
  if (!options.quiet && StandardErrorIsTerminal()) {
    progress = std::make_unique<ProgressLine>(std::cerr);
    data.SetProgress(progress.get());
  }
  data.SetJobs(options.dry_run ? 1 : options.jobs);
  data.SetLockTimeout(options.lock_timeout);
  const int selector =
      options.command == "remove-hotfix" ? kovlayout::kSelectMain : options.selector;
  const bool main = kovlayout::SelectsMain(selector);
  const std::string folder = Text(main ? data.GetUnloadDirOS() : data.GetUnloadDirZEB2());

  // 2. A dry run's lock is in memory: during a real transaction it would
  // list a half-done change set. A record left by an interrupted run means
  // there is work to finish, even when the queries say nothing is pending.
  if (options.dry_run && DryRunMeetsATransaction(data, selector, options.command, out)) {
    return false;
  }
  std::string interrupted;
  const nlohmann::json record = Interrupted(data, selector, &interrupted);

  // 3. The run, which an interrupt stops as a crash would.
  Events events(folder);
  events.lock_timeout = options.lock_timeout;
  data.SetTxnEvents(&events);
  int result = 0;
  const std::size_t lines = out.lines.size();
  bool called = false;
  {
    StopOnInterrupt interrupt;
    called = Run(options, data, record, events, out, &result);
  }
  data.SetTxnEvents(nullptr);
  data.SetProgress(nullptr);
  progress.reset();
  if (!called) return true;

  // 4. Another transaction may have finished the work between the queries
  // and the lock: the library then finds nothing pending.
  const std::vector<std::string> messages = TakeMessages(data);
  if (result == RefusalCode(options.command) && events.cause == KOVInsTxnEvents::kNothingPending) {
    out.lines.resize(std::max(lines, out.printed));  // no header for work that was not done
    NothingToDo(options.command, folder, out);
    if (out.json.contains("service_pack")) {
      out.json["service_pack"]["before"] = out.json["service_pack"]["after"];
    }
    return true;
  }

  // 5. What was done, and what is left.
  AddRunLines(options, events, messages, out);
  AddTxnResult(options, events, record, folder, result, out);
  AddWhatIsLeft(options, events, result, out);
  return true;
}

}  // namespace

Outcome RunTransaction(const Options& options) {
  Outcome out = NewOutcome(options.command);
  out.json["dry_run"] = options.dry_run;
  out.json["changed"] = false;
  // The overlay reads the tree and keeps the changes: nothing reaches the disk.
  KOVOverlayFileSystem overlay(KOVFileSystem::Current());
  KOVScopedFileSystem scope(options.dry_run ? &overlay : nullptr);
  KOVInsData data;
  if (!OpenInstallation(data, out)) return out;
  if (Transact(options, data, out) && options.dry_run) AddDryRunChanges(overlay, options, out);
  return out;
}

}  // namespace kovinst
