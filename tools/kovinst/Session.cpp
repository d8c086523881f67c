/*
 * Prepares a kovinst run and words what it finds. ApplyEnvironment puts the install path and
 * language into the environment, and OpenInstallation then runs Init and turns a failure into one
 * error line, for which InitError reads KOVInstallPath back. On an open installation, Interrupted
 * and InProgressOf report transactions left unfinished or still running, each as JSON plus a line
 * of text for the same state. ServicePack and ServicePackText do the same for levels, the text
 * being made from the JSON. CommandLog brackets a command: Open starts its log file, and Close
 * writes the collected outcome and a closing title.
 */
#include "Session.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "KOVFileSystem.h"
#include "KOVSystem.h"
#include "StopRequest.h"
#include "Texts.h"
#include "TreeLayout.h"
#include "TxnEvents.h"

namespace kovinst {

namespace {

// The separator goes in only once some text is there, so empty strings at the front leave no
// separator behind: "" and "a" give "a".
std::string Join(const std::vector<std::string>& lines, const char* separator) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += separator;
    text += line;
  }
  return text;
}

// Init's results with their exit status and meaning, for AddResult. OpenInstallation takes the
// line made from them off again, because InitError says more.
const std::vector<ResultMeaning> kInitResults = {
    {-1, kExitFailed, "the table of contents cannot be read"},
    {-2, kExitFailed, "no installation found"},
    {-3, kExitFailed, "the table of contents cannot be loaded"},
};

// A path that Stat cannot look at counts as no folder, so callers get a plain yes or no.
bool IsFolder(const std::string& path) {
  KOVFileInfo info;
  return KOVFileSystem::Current()->Stat(path.c_str(), &info) == 0 && info.exists &&
         info.is_directory;
}

// Adds a separator unless the folder already ends in one; '/' is accepted as such on Windows too.
std::string Join(const std::string& folder, const char* name) {
  const bool ends = !folder.empty() && (folder.back() == '/' || folder.back() == KOVPathSeparator);
  return ends ? folder + name : folder + KOVPathSeparator + name;
}

// What is wrong with one entry of KOVInstallPath that holds no
// control/PRESENT.
std::string WhatIsWrong(const std::string& entry) {
  // The checks go from the outside in, each relying on the ones before: the entry can be looked
  // at, exists, is a folder, has a control folder, and that folder has something in it. The first
  // that fails gives the reason.
  KOVFileInfo info;
  if (const int code = KOVFileSystem::Current()->Stat(entry.c_str(), &info)) {
    return Say("Path.Unreadable", "{1} cannot be looked at: {2}", {entry, KOVErrorText(code)});
  }
  if (!info.exists) return Say("Path.Missing", "{1} does not exist", {entry});
  if (!info.is_directory) return Say("Path.File", "{1} is a file, not a folder", {entry});
  // The demo tree's root, or a product tree above its platform folder.
  const std::string demo = Join(Join(entry, "Product"), "win");
  // This must come before the test for a missing control folder, which would also be true of such
  // a root and would hide the better hint.
  if (IsFolder(Join(demo, "control"))) {
    return Say("Path.Root", "{1} holds no installation; did you mean {2}?", {entry, demo});
  }
  const std::string control = Join(entry, "control");
  if (!IsFolder(control)) return Say("Path.NoControl", "{1} has no control folder", {entry});
  std::error_code ec;
  // is_empty sets ec before the second operand tests it. On an error the general answer below is
  // given instead of calling the folder empty.
  if (std::filesystem::is_empty(std::filesystem::u8path(control), ec) && !ec) {
    return Say("Path.EmptyControl", "{1} is empty", {control});
  }
  return Say("Path.NoPresent", "{1} holds no PRESENT", {control});
}

// Why no folder of `value` is an installation, each entry in turn.
std::string NoInstallationLine(const std::string& value) {
  std::vector<std::string> entries;
  // Splits at ';' and skips empty entries: "a;;b" gives "a" and "b". The <= lets a last entry end
  // at the end of the text, and start then moves past the size, which ends the loop.
  for (std::size_t start = 0; start <= value.size();) {
    std::size_t semi = value.find(';', start);
    if (semi == std::string::npos) semi = value.size();
    if (semi > start) entries.push_back(value.substr(start, semi - start));
    start = semi + 1;
  }
  std::vector<std::string> reasons;
  for (const std::string& entry : entries) reasons.push_back(WhatIsWrong(entry));
  std::string line =
      Say("Path.NoInstallation", "no installation found in KOVInstallPath \"{1}\": {2}",
          {value, Join(reasons, "; ")});
  // On POSIX a list such as "/a:/b" is taken as one folder with a colon in its name, hence the
  // hint. With several entries the ';' is evidently known, and on Windows a colon belongs to the
  // drive.
  if (KOVPathSeparator == '/' && entries.size() == 1 && value.find(':') != std::string::npos) {
    line += Say("Path.Colon", " (folders are separated by ';', not ':')");
  }
  return line;
}

// The reason of a damaged table of contents, from the reader's message
// "<file>:<line>: <reason>": "line N: reason".
std::string LoadReason(const std::string& present, const std::vector<std::string>& message) {
  std::vector<std::string> reasons;
  for (const std::string& line : message) {
    if (line.compare(0, present.size() + 1, present + ":") == 0) {
      const std::string rest = line.substr(present.size() + 1);
      const std::size_t colon = rest.find(": ");
      reasons.push_back(
          colon == std::string::npos
              ? rest
              : Say("Path.Line", "line {1}: {2}", {rest.substr(0, colon), rest.substr(colon + 2)}));
    }
  }
  // Once one line has the expected form, lines without it are dropped; when none has it, the whole
  // message is kept, so that a reason is not lost.
  return reasons.empty() ? Join(message, " ") : Join(reasons, "; ");
}

// The error line of a failed Init.
std::string InitError(int result, KOVInsData& data, const std::vector<std::string>& message) {
  const char* value = KOVGetEnv("KOVInstallPath");
  if (result == -2) {
    // An empty value counts as unset, since it names no folder that NoInstallationLine could
    // explain.
    if (value == nullptr || *value == '\0') {
      return Say("Path.Unset",
                 "no installation found: KOVInstallPath is not set (give --install-path or set "
                 "KOVInstallPath)");
    }
    return NoInstallationLine(value);
  }
  // The SDK's table is loaded only after the main one loaded without trouble.
  const bool sdk = data.GetGALevel() != nullptr;
  const std::string present =
      ControlPath(Text(sdk ? data.GetUnloadDirZEB2() : data.GetUnloadDirOS()), kovlayout::kPresent);
  // Of the results left, -1 means the table could not be read. Whatever else arrives is worded as
  // a damaged table, with the reader's reason added when there is a message.
  if (result == -1) {
    return sdk ? Say("Toc.SdkUnreadable", "cannot read the SDK's table of contents {1}", {present})
               : Say("Toc.Unreadable", "cannot read the table of contents {1}", {present});
  }
  std::string line =
      sdk ? Say("Toc.SdkDamaged", "cannot load the SDK's table of contents {1}", {present})
          : Say("Toc.Damaged", "cannot load the table of contents {1}", {present});
  if (!message.empty()) line += ", " + LoadReason(present, message);
  return line;
}

}  // namespace

// Takes trailing separators off each entry of the ';' list and keeps the entries' number and
// order, empty ones included. On POSIX "/opt/kov//;/" becomes "/opt/kov;/".
std::string TrimInstallPath(const std::string& value) {
  std::string trimmed;
  for (std::size_t start = 0; start <= value.size();) {
    std::size_t semi = value.find(';', start);
    if (semi == std::string::npos) semi = value.size();
    std::string entry = value.substr(start, semi - start);
    const auto separator = [](char c) { return c == '/' || c == KOVPathSeparator; };
    const auto root = [](const std::string& e) {
      // A root keeps its separator: "/" would become empty, and "C:\" would become "C:", which on
      // Windows means the current folder of that drive.
      return e.size() == 1 || (e.size() == 3 && e[1] == ':');
    };
    while (!entry.empty() && separator(entry.back()) && !root(entry)) entry.pop_back();
    trimmed += (start > 0 ? ";" : "") + entry;
    start = semi + 1;
  }
  return trimmed;
}

// A path given as an option wins over the environment's own. The steps stop at the first variable
// that cannot be set, so KOVInstallPath may already be changed when KOVLanguage fails.
bool ApplyEnvironment(const Options& options, std::string* error) {
  const char* current = KOVGetEnv("KOVInstallPath");
  const std::string path =
      TrimInstallPath(options.has_install_path ? options.install_path : Text(current));
  // The value is a reference to path or options.lang, both of which outlive the table. An
  // inherited KOVInstallPath is written back only when trimming changed it, and an unset one stays
  // unset without the option.
  struct Setting {
    bool wanted;
    const char* name;
    const std::string& value;
  } settings[] = {
      {options.has_install_path || (current != nullptr && path != current), "KOVInstallPath", path},
      {!options.lang.empty(), "KOVLanguage", options.lang}};
  for (const Setting& setting : settings) {
    if (!setting.wanted) continue;
    if (const int code = KOVSetEnv(setting.name, setting.value.c_str())) {
      *error = Say("Session.CannotSet", "cannot set {1}: {2}", {setting.name, KOVErrorText(code)});
      return false;
    }
  }
  return true;
}

// True leaves `data` ready for the queries below. False leaves `out` complete, with Init's
// messages as lines and a single error, so the caller has only to report it.
bool OpenInstallation(KOVInsData& data, Outcome& out) {
  KOVUnicodeString message;
  const int result = data.Init(&message);
  if (result != 0) {
    const std::vector<std::string> lines = MessageLines(message.ConvertToChar());
    AddMessages(out, lines);
    AddResult(out, result, "Init", kInitResults, "");
    // This removes whatever line is last, so it must directly follow AddResult, and no line may be
    // added in between.
    out.lines.pop_back();  // the error line says it
    out.Fail(kExitFailed, InitError(result, data, lines));
    return false;
  }
  data.InitDataMsg();
  return true;
}

// GetDataMsg hands its text over through the reference, and this function frees it with delete[].
// The lines are made before that, and the store is cleared so that the same messages are not taken
// twice.
std::vector<std::string> TakeMessages(KOVInsData& data) {
  char* text = nullptr;
  data.GetDataMsg(text);
  std::vector<std::string> lines;
  if (text != nullptr) lines = MessageLines(text);
  delete[] text;
  data.ClearDataMsg();
  return lines;
}

// Several getters may answer null, and building a std::string from null is undefined, so their
// answers pass through here first.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

std::string ControlPath(const std::string& folder, const char* name) {
  return folder + KOVPathSeparator + kovlayout::kControlFolder + KOVPathSeparator + name;
}

// Tells apart the two ways an SDK can be absent: no SDK folder is known at all, or there is one
// but without its table of contents.
std::string NoSdkLine(KOVInsData& data) {
  if (data.GetUnloadDirZEB2() == nullptr) {
    return Say("Sdk.None", "no SDK is installed beside {1}", {Text(data.GetUnloadDir())});
  }
  return Say("Sdk.NoToc", "the SDK in {1} has no table of contents ({2} is missing)",
             {Text(data.GetUnloadDirZEB2()),
              ControlPath(Text(data.GetUnloadDirZEB2()), kovlayout::kPresent)});
}

namespace {

// The kovinst command of an interrupted operation (GetInterrupted's answer);
// null for a record that cannot be used.
const char* OperationOf(int kind) {
  switch (kind) {
    case KOVInsData::kInterruptedCommit:
      return "commit";
    case KOVInsData::kInterruptedRollback:
      return "rollback";
    case KOVInsData::kInterruptedRemoveHFX:
      return "remove-hotfix";
    case KOVInsData::kInterruptedInstallSP:
      return "install-sp";
    case KOVInsData::kInterruptedInstallHFX:
      return "install-hotfix";
    default:
      return nullptr;
  }
}

// `argument` as one word of a command line to copy: quoted when it holds
// anything but letters, digits and path punctuation.
std::string ShellWord(const std::string& argument) {
  // A backslash is plain only on Windows; to a POSIX shell it is an escape character and needs
  // quoting.
  const bool windows = KOVPathSeparator == '\\';
  std::string plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./:+,=@-";
  if (windows) plain += '\\';
  // An empty argument must be quoted as well, or it would vanish from the command line and the
  // next word would take its place.
  if (!argument.empty() && argument.find_first_not_of(plain) == std::string::npos) return argument;
  if (windows) return "\"" + argument + "\"";
  std::string quoted = "'";
  // Inside single quotes a POSIX shell has no escape for a quote, so each one closes the quoting,
  // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The option that names the recorded installation, after a command.
std::string SelectorOption(int recorded) {
  // The main installation needs no option, because a command without one means it. The SDK has an
  // option of its own, and other selectors are written as numbers.
  if (recorded == kovlayout::kSelectMain) return "";
  return recorded == kovlayout::kSelectSdk ? " --sdk" : " --selector " + std::to_string(recorded);
}

// An interrupted install: what status says and the JSON, with the commands
// that finish it (the same payload again) and back it out.
nlohmann::json InterruptedInstall(KOVInsData& data, int selector, int kind, int recorded,
                                  std::string* line) {
  KOVUnicodeString folder, name, sha256;
  // isSigned starts as 1, so --allow-unsigned is suggested only when the record says the payload
  // was unsigned.
  int level = 0, isSigned = 1;
  data.GetInterruptedPayload(selector, &folder, &name, &level, &sha256, &isSigned);
  const bool sp = kind == KOVInsData::kInterruptedInstallSP;
  const std::string where = Text(folder.ConvertToChar());
  std::string command = std::string("kovinst ") + (sp ? "install-sp " : "install-hotfix ") +
                        ShellWord(where) + (isSigned ? "" : " --allow-unsigned");
  // install-sp names the SDK with --sdk only: the selector of an SDK install
  // made through the tool.
  if (sp && recorded != kovlayout::kSelectMain) command += " --sdk";
  const std::string back_out =
      sp ? "kovinst rollback" + SelectorOption(recorded) : std::string("kovinst remove-hotfix");
  // Both sentences number their parameters alike: name, level, folder, the command to finish and
  // the command to back out.
  const std::vector<std::string> params = {Text(name.ConvertToChar()), std::to_string(level), where,
                                           command, back_out};
  *line = sp ? Say("State.InstallSpInterrupted",
                   "An install of service pack {1} (level {2}) from {3} was interrupted: run "
                   "`{4}` to finish it, or `{5}` to back it out",
                   params)
             : Say("State.InstallHotFixInterrupted",
                   "An install of hot fix {1} (level {2}) from {3} was interrupted: run `{4}` "
                   "to finish it, or `{5}` to back it out",
                   params);
  // An empty name or folder becomes null in the JSON, so a reader can tell an unknown value from a
  // real one. A level of 0 or less is treated the same way below.
  auto nullable = [](const std::string& text) {
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
  };
  return {{"operation", OperationOf(kind)},
          {"selector", recorded},
          {"command", command},
          {"back_out", back_out},
          {"payload",
           {{"kind", sp ? "sp" : "hf"},
            {"name", nullable(Text(name.ConvertToChar()))},
            {"level", level > 0 ? nlohmann::json(level) : nlohmann::json(nullptr)},
            {"sha256", Text(sha256.ConvertToChar())},
            {"folder", nullable(where)}}}};
}

// The lock file's last change as UTC "2027-01-04T09:31:03Z": its holder
// wrote its process id into it when it took it. "" when it cannot be told.
std::string LockStart(const char* path) {
  KOVFileInfo info;
  if (KOVFileSystem::Current()->Stat(path, &info) != 0 || !info.exists) return "";
  // The nanoseconds are cut to whole seconds, which is as fine as the text shows.
  const std::time_t seconds = static_cast<std::time_t>(info.modified_ns / 1000000000);
  // The tool's one thread that reads the time: gmtime's static result is safe.
  const std::tm* utc = std::gmtime(&seconds);
  char text[32];
  // gmtime gives null for a time it cannot represent, which is tested before strftime uses it. The
  // result takes 20 characters and its terminator, so it fits.
  return utc && std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc) ? text : "";
}

}  // namespace

// Null with an empty `*line` when nothing was interrupted. Otherwise an object is returned and
// `*line` holds the sentence for it, with the command to run.
nlohmann::json Interrupted(KOVInsData& data, int selector, std::string* line) {
  // Starts as the selector asked for and is replaced by the one in the record, which may differ.
  // The suggested command must name the recorded one.
  int recorded = selector;
  const int kind = data.GetInterrupted(selector, &recorded);
  line->clear();
  if (kind == 0) return nullptr;
  if (kind == KOVInsData::kInterruptedInstallSP || kind == KOVInsData::kInterruptedInstallHFX) {
    return InterruptedInstall(data, selector, kind, recorded, line);
  }
  std::string command = "kovinst ";
  const char* operation = OperationOf(kind);
  if (operation == nullptr) {
    *line = Say("State.RecordDamaged",
                "An interrupted transaction left a record that cannot be used: {1}",
                {ControlPath(Text(kovlayout::SelectsMain(selector) ? data.GetUnloadDirOS()
                                                                   : data.GetUnloadDirZEB2()),
                             kovlayout::kRecord)});
    // An object whose members are null, not a null answer: the caller must still see that
    // something was left behind, although no command can be offered for it.
    return {{"operation", nullptr}, {"selector", nullptr}, {"command", nullptr}};
  }
  command += operation;
  // remove-hotfix is offered without a selector, as in the back-out command of an interrupted
  // hot-fix install.
  if (kind != KOVInsData::kInterruptedRemoveHFX) command += SelectorOption(recorded);
  const int level = data.GetSPLevel(selector);
  // The hot-fix sentence uses {2} alone; the level stays in front so that the command has the same
  // number in all three texts.
  const std::vector<std::string> params = {LevelText(level), command};
  if (kind == KOVInsData::kInterruptedCommit) {
    *line = Say("State.CommitInterrupted",
                "A commit of service pack {1} was interrupted: run `{2}` to finish it", params);
  } else if (kind == KOVInsData::kInterruptedRollback) {
    *line = Say("State.RollbackInterrupted",
                "A rollback of service pack {1} was interrupted: run `{2}` to finish it", params);
  } else {
    *line = Say("State.RemoveHotFixInterrupted",
                "A hot-fix removal was interrupted: run `{2}` to finish it", params);
  }
  return {{"operation", operation}, {"selector", recorded}, {"command", command}};
}

// A transaction counts as running while its tree's lock is held. Null is returned when there is no
// such tree, when the path does not fit, or when the lock test answers anything but 1; `*line` is
// then left as it was, unlike in Interrupted.
nlohmann::json InProgressOf(KOVInsData& data, int selector, std::string* line) {
  const bool main = kovlayout::SelectsMain(selector);
  const char* folder = main ? data.GetUnloadDirOS() : data.GetUnloadDirZEB2();
  kovlayout::TreePath lock;
  if (folder == nullptr || !kovlayout::ComposePath(kovlayout::PathKind::kLockFile, &lock, folder) ||
      KOVLockIsHeld(lock.c_str()) != 1) {
    return nullptr;
  }
  // The record, when the holder has written it yet, names its operation.
  const int kind = data.GetInterrupted(selector, nullptr);
  const std::vector<std::string> params = {folder};
  switch (kind) {
    case KOVInsData::kInterruptedCommit:
      *line = Say("State.CommitInProgress", "A commit of {1} is in progress", params);
      break;
    case KOVInsData::kInterruptedRollback:
      *line = Say("State.RollbackInProgress", "A rollback of {1} is in progress", params);
      break;
    case KOVInsData::kInterruptedRemoveHFX:
      *line =
          Say("State.RemoveHotFixInProgress", "A hot-fix removal on {1} is in progress", params);
      break;
    case KOVInsData::kInterruptedInstallSP:
      *line = Say("State.InstallSpInProgress", "An install of a service pack on {1} is in progress",
                  params);
      break;
    case KOVInsData::kInterruptedInstallHFX:
      *line = Say("State.InstallHotFixInProgress", "An install of a hot fix on {1} is in progress",
                  params);
      break;
    default:
      *line = Say("State.InProgress", "A transaction on {1} is in progress", params);
  }
  const std::string pid = Holder(lock.c_str());
  const std::string started = LockStart(lock.c_str());
  const char* operation = OperationOf(kind);
  // The process id and start time are read after the lock test and may come back empty, for
  // instance when the holder has just finished. The test for empty also matters because stoll
  // throws on text without a number.
  return {{"pid", pid.empty() ? nlohmann::json(nullptr) : nlohmann::json(std::stoll(pid))},
          {"operation", operation ? nlohmann::json(operation) : nlohmann::json(nullptr)},
          {"started", started.empty() ? nlohmann::json(nullptr) : nlohmann::json(started)}};
}

bool InProgress(KOVInsData& data, int selector, std::string* line) {
  return !InProgressOf(data, selector, line).is_null();
}

// True means that `out` is complete, with lines, JSON and exit status, and the dry run must go no
// further: the tree is changing, so a forecast made from it now could be wrong by the time the
// command runs.
bool DryRunMeetsATransaction(KOVInsData& data, int selector, const std::string& command,
                             Outcome& out) {
  std::string busy;
  if (!InProgress(data, selector, &busy)) return false;
  out.json["in_progress"] = true;
  out.json["changed"] = false;
  out.lines.push_back(busy);
  out.lines.push_back(Say("DryRun.WouldWait",
                          "Dry run: kovinst {1} would wait for it to end, then work on the tree "
                          "it leaves; run the dry run again then",
                          {command}));
  out.exit_status = kExitInProgress;
  return true;
}

// ServicePackText reads these three keys by name and type, so a change here needs the same change
// there.
nlohmann::json ServicePack(KOVInsData& data, int selector) {
  return {{"level", data.GetSPLevel(selector)},
          {"last_level", data.GetLastSPLevel(selector)},
          {"pending", data.IsSPK(selector) == 1}};
}

std::string LevelText(int level) {
  return level == 0 ? Say("Level.None", "none") : std::to_string(level);
}

// Level 3, pending, with last level 2 gives "3 (pending, last 2)"; level 0 with neither note gives
// just "none".
std::string ServicePackText(const nlohmann::json& service_pack) {
  std::string text = LevelText(service_pack["level"].get<int>());
  std::vector<std::string> notes;
  if (service_pack["pending"].get<bool>()) notes.push_back(Say("Level.Pending", "pending"));
  const int last = service_pack["last_level"].get<int>();
  if (last != 0) notes.push_back(Say("Level.Last", "last {1}", {std::to_string(last)}));
  if (!notes.empty()) text += " (" + Join(notes, ", ") + ")";
  return text;
}

bool CommandLog::Open(const std::string& file, const std::string& title, std::string* error) {
  log_ = std::make_unique<KOVInsLog>(file.c_str());
  // A failing stream need not set errno, so it is cleared first; otherwise an old error could be
  // named as the reason.
  errno = 0;
  log_->DebutLogFile(KOVUnicodeString(title.c_str()));
  if (log_->Getofstream()->fail()) {
    // Kept at once, because the calls that build the message may change errno.
    const int code = errno;
    *error = code != 0 ? Say("Log.CannotWriteWhy", "cannot write the log file {1}: {2}",
                             {file, KOVErrorText(code)})
                       : Say("Log.CannotWrite", "cannot write the log file {1}", {file});
    // Without a log object, a later Close does nothing.
    log_.reset();
    return false;
  }
  return true;
}

// `out` holds the command's own status and `status` the one the process ends with. They can differ
// when the report could not be written, and `lost` is then the error code of that failure,
// otherwise 0.
void CommandLog::Close(const Options& options, const Outcome& out, int lost, int status) {
  if (!log_) return;
  std::string text;
  for (const std::string& line : out.lines) text += line + "\n";
  if (!out.error.empty()) text += "kovinst: " + out.error + "\n";
  log_->WriteLogFile(KOVUnicodeString(text.c_str()));
  const std::string own = std::to_string(out.exit_status);
  const std::string shown = std::to_string(status);
  // Lost output is tested before interruption, so a run with both is logged as lost output. A
  // closed pipe has its own wording, and the other write failures name their error.
  const std::string title =
      lost == EPIPE ? Say("Log.ClosingCut",
                          "kovinst {1}: output cut (closed pipe), exit status 141; the command's "
                          "own status was {2}",
                          {options.command, own})
      : lost != 0
          ? Say("Log.ClosingLost",
                "kovinst {1}: writing its report failed ({2}), exit status {3}; the command's "
                "own status was {4}",
                {options.command, KOVErrorText(lost), shown, own})
      : IsStoppedStatus(status)
          ? Say("Log.ClosingInterrupted", "kovinst {1}: interrupted, exit status {2}",
                {options.command, shown})
          : Say("Log.Closing", "kovinst {1}: exit status {2}", {options.command, shown});
  log_->FinLogFile(KOVUnicodeString(title.c_str()));
  // Dropping the log makes a second Close return at once.
  log_.reset();
}

}  // namespace kovinst
