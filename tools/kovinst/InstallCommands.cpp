// install-sp, install-hotfix: a payload put onto the installation by the
// library, for real or as a dry run on an overlay that keeps every change in
// memory; this file parses the arguments and tells the outcome.
#include "InstallCommands.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "KOVFileSystem.h"
#include "KOVInsPayload.h"
#include "KOVOverlayFileSystem.h"
#include "KOVSha256.h"
#include "KOVSystem.h"
#include "Progress.h"
#include "Session.h"
#include "StopRequest.h"
#include "Terminal.h"
#include "Texts.h"
#include "TxnEvents.h"

namespace kovinst {

namespace {

// The result codes: InstallHFX's are InstallSP's causes, ten lower, but for
// -40, which both answer when the install would stack on the other kind.
const std::vector<ResultMeaning> kInstallSpResults = {
    {0, kExitSuccess, "the service pack is installed and pending",
     "the service pack would be installed"},
    {1, kExitNeedsAction, "installed, with a warning (an unsigned payload)",
     "would be installed, with a warning (an unsigned payload)"},
    {-13, kExitFailed, "some steps failed; run the same install again to finish it"},
    {-14, kExitInterrupted, "stopped on request; run the same install again to finish it"},
    {-20, kExitFailed, "the payload cannot be read or is not one of this kind"},
    {-21, kExitFailed, "the payload is not signed"},
    {-22, kExitFailed, "the payload is signed by a key that is not trusted"},
    {-23, kExitFailed, "the payload's signature does not match its manifest"},
    {-24, kExitFailed, "the payload's signature is malformed or cannot be checked"},
    {-25, kExitFailed, "a delivered file does not match the manifest"},
    {-26, kExitFailed, "the payload is for another installation"},
    {-27, kExitFailed, "the installation's state forbids the install"},
    {-28, kExitFailed, "a name the install needs is taken, or a target is no regular file"},
    {-29, kExitFailed, "too little free space, or too few free file slots (inodes)"},
    {-40, kExitFailed, "a hot fix is installed: remove it first"},
    {-41, kExitFailed,
     "a delivered path leads into a control folder or to another delivered file through a link"},
};

// From -30 to -39 the causes are those of -20 to -29 in the service-pack table. Three codes need
// care: -20 here means the wrong service-pack level and not an unreadable payload, -40 names the
// opposite obstacle, and -41 is the same in both.
const std::vector<ResultMeaning> kInstallHotFixResults = {
    {0, kExitSuccess, "the hot fix is installed", "the hot fix would be installed"},
    {1, kExitNeedsAction, "installed, with a warning (an unsigned payload)",
     "would be installed, with a warning (an unsigned payload)"},
    {-13, kExitFailed, "some steps failed; run the same install again to finish it"},
    {-14, kExitInterrupted, "stopped on request; run the same install again to finish it"},
    {-20, kExitFailed,
     "the hot fix was made for another service-pack level, or names none (remake it)"},
    {-30, kExitFailed, "the payload cannot be read or is not one of this kind"},
    {-31, kExitFailed, "the payload is not signed"},
    {-32, kExitFailed, "the payload is signed by a key that is not trusted"},
    {-33, kExitFailed, "the payload's signature does not match its manifest"},
    {-34, kExitFailed, "the payload's signature is malformed or cannot be checked"},
    {-35, kExitFailed, "a delivered file does not match the manifest"},
    {-36, kExitFailed, "the payload is for another installation"},
    {-37, kExitFailed, "the installation's state forbids the install"},
    {-38, kExitFailed, "a name the install needs is taken, or a target is no regular file"},
    {-39, kExitFailed, "too little free space, or too few free file slots (inodes)"},
    {-40, kExitFailed, "a service pack is pending: commit it or roll it back first"},
    {-41, kExitFailed,
     "a delivered path leads into a control folder or to another delivered file through a link"},
};

// How a dry run's install would make each delivered file: rebuilt from its
// delta (the installed file being the delta's base), or copied whole. The
// manifest read as the install reads it, a line at a time; the installed
// file hashed below `base` (the main installation's parent folder, or the
// SDK's folder) before the install runs, as the tree stands. Text lines, and
// JSON `deliveries`, which the caller adds once the install took the payload.
struct Deliveries {
  // `lines` and `json` grow together, one entry for each file of the manifest in its order.
  std::vector<std::string> lines;
  nlohmann::json json = nlohmann::json::array();
};

// Reports no error of its own: a path that cannot be composed or a manifest that cannot be started
// gives an empty plan. The install itself then meets the payload and gives the reason.
Deliveries PlanDeliveries(const Options& options, const std::string& base) {
  Deliveries planned;
  char path[4096];
  if (KOVComposePath(path, sizeof path, "%s%c%s", options.install_payload.c_str(), KOVPathSeparator,
                     KOVINS_PAYLOAD_MANIFEST) != 1) {
    return planned;
  }
  KOVInsManifestReader reader(path, false);
  if (reader.Start() != 0) return planned;
  // Ends at anything but a file, be it the end or a bad line, so the plan may be partial. That
  // does no harm, as the caller shows it only if the install accepted the payload.
  while (reader.Next() == KOVInsManifestReader::kFile) {
    const KOVInsPayloadFile& file = reader.file();
    const KOVInsPayloadDelta* delta = reader.delta();
    bool fromDelta = false;
    // Null for a file that has no delta, which is therefore copied whole.
    if (delta) {
      std::string installed = base;
      installed += KOVPathSeparator;
      for (char c : file.path) installed += c == '/' ? KOVPathSeparator : c;
      unsigned char digest[KOV_SHA256_SIZE];
      std::uint64_t size = 0;
      // A delta fits only the exact file it was made from, so size and hash must both match. The
      // file must be read first, because `digest` is not filled otherwise; a missing or changed
      // file thus counts as a copy.
      fromDelta = KOVSha256File(installed.c_str(), digest, &size) == 0 &&
                  size == delta->base_size && KOVSha256Hex(digest) == delta->base_sha256;
    }
    // The blanks after "copied" bring the paths of both kinds of line into one column.
    planned.lines.push_back(
        fromDelta ? Say("DryRun.FromDelta", "  rebuilt from its delta {1}", {file.path})
                  : Say("DryRun.Copied", "  copied                 {1}", {file.path}));
    planned.json.push_back({{"path", file.path}, {"from", fromDelta ? "delta" : "copy"}});
  }
  return planned;
}

}  // namespace

// Registers both commands with shared code. They fill the same fields of `options`, which must
// outlive the parsing because CLI11 keeps references to them.
void AddInstallCommands(CLI::App& app, Options& options) {
  for (const char* command : {"install-sp", "install-hotfix"}) {
    const bool sp = std::string(command) == "install-sp";
    CLI::App* sub = app.add_subcommand(
        command, sp ? Say("Help.InstallSp", "install a service-pack payload; it is then pending")
                    : Say("Help.InstallHotFix", "install a hot-fix payload"));
    sub->group(Say("Help.Commands", "Commands"));
    const std::string name = command;
    // The callback runs during parsing, after this loop has ended, so it holds its own copy of the
    // name and only `options` by reference.
    sub->callback([&options, name] { options.command = name; });
    sub->add_option("DIR", options.install_payload, Say("Help.PayloadDir", "the payload folder"))
        ->required();
    // Offered for service packs alone, since RunInstall puts a hot fix on the main installation in
    // any case.
    if (sp) sub->add_flag("--sdk", options.sdk, Say("Help.InstallSdk", "install onto the SDK"));
    sub->add_flag("--allow-unsigned", options.allow_unsigned,
                  Say("Help.AllowUnsigned",
                      "install a payload without a signature, with a warning (for one's own "
                      "test payloads); a bad signature is always refused"));
  }
}

// Runs in a fixed order: choose the file system, open the installation, note the state before,
// install, detach the helpers, then build the outcome. The later parts rewrite what earlier ones
// added, such as the last line and the exit status, so they cannot be moved freely.
Outcome RunInstall(const Options& options) {
  Outcome out = NewOutcome(options.command);
  out.json["dry_run"] = options.dry_run;
  // Declared before `scope` and `data`, so it is destroyed after both and is still there for the
  // changes read at the end.
  KOVOverlayFileSystem overlay(KOVFileSystem::Current());
  // Must be in place before the installation is opened, so that a dry run's file operations reach
  // the overlay from the start. It lasts to the end of the function, which makes later reads see
  // the overlay too.
  KOVScopedFileSystem scope(options.dry_run ? &overlay : nullptr);

  KOVInsData data;
  if (!OpenInstallation(data, out)) return out;
  std::unique_ptr<ProgressLine> progress;
  if (!options.quiet && StandardErrorIsTerminal()) {
    progress = std::make_unique<ProgressLine>(std::cerr);
    data.SetProgress(progress.get());
  }
  data.SetAllowUnsigned(options.allow_unsigned ? 1 : 0);
  data.SetJobs(options.dry_run ? 1 : options.jobs);
  data.SetLockTimeout(options.lock_timeout);
  const bool hot_fix = options.command == "install-hotfix";
  // A hot fix exists only for the main installation, so the selector from the options is ignored
  // for it.
  const int selector = hot_fix ? kovlayout::kSelectMain : options.selector;
  const std::string folder =
      Text(kovlayout::SelectsMain(selector) ? data.GetUnloadDirOS() : data.GetUnloadDirZEB2());
  out.json["payload"] = options.install_payload;
  out.json["selector"] = selector;
  // As a transaction's dry run: no preview of a tree another one is changing.
  if (options.dry_run && DryRunMeetsATransaction(data, selector, options.command, out)) return out;
  const std::vector<std::string> params = {options.install_payload, folder};
  if (hot_fix) {
    out.lines.push_back(
        options.dry_run
            ? Say("Install.HotFixDry", "Dry run: hot fix {1} would be installed on {2}", params)
            : Say("Install.HotFix", "Installing hot fix {1} on {2}", params));
  } else {
    out.lines.push_back(
        options.dry_run ? Say("Install.ServicePackDry",
                              "Dry run: service pack {1} would be installed on {2}", params)
                        : Say("Install.ServicePack", "Installing service pack {1} on {2}", params));
  }
  // Read before the install, as the level afterwards would already be the new one.
  const nlohmann::json before = ServicePack(data, selector);
  std::string unfinished;
  // Also read beforehand, since the install may finish or replace the record of an interrupted
  // run. CauseText gets it as it stood; the text in `unfinished` is not shown.
  const nlohmann::json record = Interrupted(data, selector, &unfinished);
  Deliveries planned;
  if (options.dry_run) {
    std::string base = folder;
    // Paths in a main payload include the installation's own folder, so .../Product/win becomes
    // .../Product, while the SDK's folder serves as it is. Without any separator rfind gives npos
    // and the name stays whole.
    if (kovlayout::SelectsMain(selector)) base = base.substr(0, base.rfind(KOVPathSeparator));
    planned = PlanDeliveries(options, base);
  }
  Events events(folder);
  events.lock_timeout = options.lock_timeout;
  // Events notes what the run meets, such as a resumed or already finished install. The flags are
  // read after the call, when the library no longer holds the pointer.
  data.SetTxnEvents(&events);
  int result = 0;
  {
    // Lives only in this block, so its hold on interrupts ends with the library call and does not
    // extend to building the outcome.
    StopOnInterrupt interrupt;
    result = hot_fix ? data.InstallHFX(options.install_payload.c_str())
                     : data.InstallSP(options.install_payload.c_str(), selector);
  }
  // Both pointers are withdrawn here because `events` and `progress` are destroyed before `data`.
  data.SetTxnEvents(nullptr);
  data.SetProgress(nullptr);
  progress.reset();
  if (!hot_fix) {
    // In a dry run this still reads through the overlay, so it gives the level the install would
    // have left.
    const nlohmann::json after = ServicePack(data, selector);
    out.json["service_pack"] = {{"before", before}, {"after", after}};
  } else {
    char* name = nullptr;
    // Only the low byte is the level: 0x0107 would give 7. Without a name there is no hot fix to
    // report, and the level is dropped as well.
    const int level = data.GetHFXLevel(name) & 0xFF;
    if (name != nullptr) out.json["hot_fix"] = {{"name", name}, {"level", level}};
  }
  // A run that found another payload's install recorded resumed nothing.
  if (events.resuming && events.cause != KOVInsTxnEvents::kOtherUnfinished) {
    out.lines.push_back(Say("Install.Resuming", "Resuming the interrupted install of {1}",
                            {options.install_payload}));
  }
  AddMessages(out, TakeMessages(data));
  // Present only after a service-pack install; a hot fix leaves the service pack as it was and
  // gets no such line.
  if (out.json.contains("service_pack")) {
    const nlohmann::json& levels = out.json["service_pack"];
    out.lines.push_back(Say("Txn.Levels", "Service pack: {1} -> {2}",
                            {ServicePackText(levels["before"]), ServicePackText(levels["after"])}));
  }
  // The last argument picks the tables' wording for a dry run where there is one. The result line
  // this adds must stay the last for now, because the next step may overwrite it.
  AddResult(out, result, hot_fix ? "InstallHotFix" : "InstallSp",
            hot_fix ? kInstallHotFixResults : kInstallSpResults,
            Say("Install.Failed", "{1} in {2} failed", {options.command, folder}), options.dry_run);
  // A refusal (-20 to -41) changed nothing, nor did the install of what is
  // installed; every other answer did (or, in a dry run, would).
  out.json["changed"] = !(result <= -20 && result >= -41) && !events.already;
  // The library answers as for a fresh install, so the table's meaning would claim too much. Both
  // the JSON and the line just added are replaced.
  if (events.already && (result == 0 || result == 1)) {
    const std::string meaning =
        hot_fix ? Say("Install.AlreadyHotFix", "nothing to do: the hot fix is already installed")
                : Say("Install.AlreadySp", "nothing to do: the service pack is already installed");
    out.json["meaning"] = meaning;
    out.lines.back() = Say("Result.Line", "Result: {1} ({2})", {std::to_string(result), meaning});
  }
  // An unsigned payload let through is said where -q and --json look too:
  // nobody vouches for what was installed.
  if (result == 1) {
    out.warning = options.dry_run
                      ? Say("Install.UnsignedDry",
                            "the payload {1} is not signed: it would be installed unchecked, as "
                            "--allow-unsigned allows",
                            {options.install_payload})
                      : Say("Install.Unsigned",
                            "the payload {1} is not signed: installed unchecked, as "
                            "--allow-unsigned allows",
                            {options.install_payload});
  }
  if (out.exit_status == kExitInterrupted) {
    // In both tables only -14 leads here. The general status is replaced by the one for the stop
    // request, and the error tells how to go on.
    out.exit_status = StoppedExitStatus();
    out.error = Say("Install.Stopped",
                    "{1} in {2} stopped on request; run the same command again to finish",
                    {options.command, folder});
  }
  const std::string cause = CauseText(events, record);
  // A cause is named only for a failed run. One that succeeded, carries a warning or was stopped
  // keeps the text it has.
  if (!cause.empty() && out.exit_status == kExitFailed) {
    NameCause(out, cause, Say("Install.Failed", "{1} in {2} failed", {options.command, folder}));
    SettleLockWait(events, out);
  }
  if (options.dry_run) {
    // Comes after the result line is settled, because these lines are added behind it and
    // lines.back() would no longer be the result.
    AddDryRunChanges(overlay, options, out);
    // Only for a payload the install took: its manifest passed the checks.
    if ((result == 0 || result == 1) && !events.already) {
      out.lines.push_back(
          Say("DryRun.Deliveries", "How the install would make each delivered file:"));
      out.lines.insert(out.lines.end(), planned.lines.begin(), planned.lines.end());
      // The last use of the plan, so its JSON is moved and not copied.
      out.json["deliveries"] = std::move(planned.json);
    }
  }
  return out;
}

}  // namespace kovinst
