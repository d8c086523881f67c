// check integrity, check files, check prereq, check sdk, check catalog.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "KOVDumpConfig.h"
#include "KOVFileSystem.h"
#include "KOVMsgCatalog.h"
#include "Progress.h"
#include "Session.h"
#include "Terminal.h"
#include "Texts.h"

namespace kovinst {

namespace {

// Result codes of the integrity check with the exit status and wording for each. Here 1 is the
// good answer and 0 a failure, the reverse of a process exit status, so a result goes through
// AddResult with this table and is not handed on as it is.
const std::vector<ResultMeaning> kIntegrityResults = {
    {1, kExitSuccess, "all components are at the service-pack level"},
    {2, kExitNeedsAction, "some components are not at the service-pack level"},
    {0, kExitFailed, "a folder or a .toc file is missing"},
    {-1, kExitFailed, "there is no table of contents to check"},
};

// The same four codes as in the integrity table, but 0 differs: a tree without a record of its
// files is a state to act on, not a failed check. The two tables cannot stand in for each other.
const std::vector<ResultMeaning> kFilesResults = {
    {1, kExitSuccess, "all files are as their packages delivered them"},
    {2, kExitNeedsAction, "some files are not as their packages delivered them"},
    {0, kExitNeedsAction,
     "no record of the installed files: the installation was made by another tool"},
    {-1, kExitFailed, "there is no table of contents to check"},
};

// The findings of a file check as JSON, and the lists without a record.
class FileFindings : public KOVInsFileFindings {
 public:
  // All three lists start as empty arrays, so a check that reports nothing gives [] in the JSON
  // and not null.
  nlohmann::json findings = nlohmann::json::array();
  nlohmann::json unrecorded = nlohmann::json::array();
  nlohmann::json unsignedLists = nlohmann::json::array();

  // Called back by the library during CheckFiles. The two kinds that concern a whole list add just
  // the list's name to their own array and return; the other kinds become an object in `findings`,
  // with path, reason and both states of the file.
  void OnFinding(const KOVInsFileFinding& f) override {
    if (f.kind == KOVInsFileFinding::kNoRecord) {
      unrecorded.push_back(f.list);
      return;
    }
    if (f.kind == KOVInsFileFinding::kUnsigned) {
      unsignedLists.push_back(f.list);
      return;
    }
    // Indexed by f.kind, so the order of the names must follow the library's numbers. The empty
    // slots at 0 and 7 keep the later names in place: kind 8 is "mode".
    static const char* const kKinds[] = {"",          "modified",   "missing",    "not_regular",
                                         "read_only", "unreadable", "bad_record", "",
                                         "mode"};
    // Keeps the index inside the nine names and off the empty ones: 7 or 9 gives "unknown". A new
    // kind needs both its name in the table and a wider range here.
    const bool known = f.kind >= 1 && f.kind <= 8 && f.kind != 7;
    nlohmann::json finding = {{"kind", known ? kKinds[f.kind] : "unknown"},
                              {"list", f.list},
                              {"path", Nullable(f.path)},
                              {"reason", Nullable(f.reason)}};
    // A negative expectedReadOnly marks that no expected state is known. The whole object is then
    // null, so a reader of the JSON does not take a size of 0 for a recorded one.
    finding["expected"] = f.expectedReadOnly < 0
                              ? nlohmann::json(nullptr)
                              : nlohmann::json{{"size", f.expectedSize},
                                               {"sha256", f.expectedSha256},
                                               {"read_only", f.expectedReadOnly == 1}};
    // The same convention for the state found on disk. The hash passes through Nullable as well,
    // so a state with a size but no hash shows null for the hash alone.
    finding["found"] = f.foundReadOnly < 0 ? nlohmann::json(nullptr)
                                           : nlohmann::json{{"size", f.foundSize},
                                                            {"sha256", Nullable(f.foundSha256)},
                                                            {"read_only", f.foundReadOnly == 1}};
    findings.push_back(finding);
  }

 private:
  // Turns a null or empty text into JSON null. The pointer is tested first because neither the
  // dereference nor building a JSON string from a null pointer is allowed.
  static nlohmann::json Nullable(const char* text) {
    return text == nullptr || *text == '\0' ? nlohmann::json(nullptr) : nlohmann::json(text);
  }
};

// Unlike the two checks above, this one answers 0 when all is well.
const std::vector<ResultMeaning> kPrereqResults = {
    {0, kExitSuccess, "the machine meets the prerequisites"},
    {-17, kExitFailed, "the machine does not meet the prerequisites"},
};

// The negative codes here are states of the two service packs that call for a next step, so each
// maps to kExitNeedsAction and none to kExitFailed.
const std::vector<ResultMeaning> kSdkResults = {
    {1, kExitSuccess, "nothing to do"},
    {-1, kExitNeedsAction, "the SDK needs the main installation's service pack"},
    {-2, kExitNeedsAction, "the SDK stands above the main installation and is to be rolled back"},
    {-3, kExitNeedsAction, "the SDK's pending service pack is to be committed"},
    {-4, kExitNeedsAction,
     "the main installation's service pack is pending and is to be committed first"},
};

// "7.6 GiB (8160436224 bytes)": bytes in the unit a reader takes in.
std::string Amount(unsigned long bytes) {
  // The first unit is empty because an amount below 1024 is returned in plain bytes and is not
  // formatted with a unit.
  static const char* const kUnits[] = {"", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // Stops at the last unit even if the value is still 1024 or more, so the index stays in the
  // table. 8160436224 is divided three times, to about 7.6, and ends at GiB.
  while (value >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    value /= 1024;
    ++unit;
  }
  const std::string count = std::to_string(bytes);
  const std::string in_bytes =
      bytes == 1 ? Say("Check.Byte", "1 byte") : Say("Check.Bytes", "{1} bytes", {count});
  if (unit == 0) return in_bytes;
  char text[32];
  // One decimal below 10 and none from 10 on: 7.6 GiB, but 16 GiB. The choice is made before
  // rounding, so 9.96 is printed as 10.0.
  std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
  return std::string(text) + " (" + in_bytes + ")";
}

}  // namespace

// Runs its tests from the outside in: the installation opens, the SDK is there if asked for, no
// transaction is at work. Only then does the library compare the tree, and each earlier stop
// returns an outcome that says why.
Outcome RunCheckIntegrity(const Options& options) {
  Outcome out = NewOutcome("check integrity");
  out.json["sdk"] = options.sdk;
  KOVInsData data;
  if (!OpenInstallation(data, out)) return out;
  // The library is asked even without an SDK, so that its own result code is recorded before Fail
  // sets the exit status and the line that explains it.
  if (options.sdk && data.IsZEB2Installed() != 1) {
    AddResult(out, data.CheckIntegrityZEB2(0), "Integrity", kIntegrityResults, "check integrity");
    return out.Fail(kExitFailed, NoSdkLine(data));
  }
  const std::string folder = Text(options.sdk ? data.GetUnloadDirZEB2() : data.GetUnloadDirOS());
  // A transaction at work has files half done: they are no finding.
  const int selector = options.sdk ? kovlayout::kSelectSdk : kovlayout::kSelectMain;
  std::string busy;
  // `busy` stays empty unless a transaction is at work. If one is, the function returns without a
  // result, since a verdict on a half-changed tree would be wrong a moment later.
  out.json["in_progress"] = InProgress(data, selector, &busy);
  if (!busy.empty()) {
    out.lines.push_back(busy);
    out.exit_status = kExitInProgress;
    return out;
  }
  out.lines.push_back(Say("Check.Integrity", "Checking the integrity of {1}", {folder}));
  // What an interrupted run left undone is no damage: it is said first.
  std::string interrupted;
  // An interrupted run, unlike one at work, does not stop the check: the tree stands still, so it
  // can be judged.
  out.json["interrupted"] = Interrupted(data, selector, &interrupted);
  if (!interrupted.empty()) out.lines.push_back(interrupted);
  const int result = options.sdk ? data.CheckIntegrityZEB2(0) : data.CheckIntegrity(0);
  // The messages go in before AddResult so that they stand above the result line.
  AddMessages(out, TakeMessages(data));
  AddResult(out, result, "Integrity", kIntegrityResults,
            Say("Check.IntegrityFailed", "the integrity check of {1} failed", {folder}));
  return out;
}

Outcome RunCheckFiles(const Options& options) {
  Outcome out = NewOutcome("check files");
  out.json["sdk"] = options.sdk;
  // The three arrays are set before the first return, so the JSON has the same keys when the
  // installation cannot be opened or has no SDK. The findings replace them after the check.
  out.json["findings"] = nlohmann::json::array();
  out.json["unrecorded"] = nlohmann::json::array();
  out.json["unsigned"] = nlohmann::json::array();
  KOVInsData data;
  if (!OpenInstallation(data, out)) return out;
  if (options.sdk && data.IsZEB2Installed() != 1) {
    AddResult(out, data.CheckFiles(kovlayout::kSelectSdk), "Files", kFilesResults, "check files");
    return out.Fail(kExitFailed, NoSdkLine(data));
  }
  const std::string folder = Text(options.sdk ? data.GetUnloadDirZEB2() : data.GetUnloadDirOS());
  out.lines.push_back(Say("Check.Files", "Checking the installed files of {1}", {folder}));
  // `findings` and `progress` are declared after `data` and so are destroyed before it. The
  // library holds plain pointers to both, which is why they are taken back below.
  FileFindings findings;
  data.SetFileFindings(&findings);
  data.SetJobs(options.jobs);
  std::unique_ptr<ProgressLine> progress;
  // The progress line goes to standard error and only when that is a terminal, so a log made by
  // redirection gets none of it.
  if (!options.quiet && StandardErrorIsTerminal()) {
    progress = std::make_unique<ProgressLine>(std::cerr);
    data.SetProgress(progress.get());
  }
  const int result = data.CheckFiles(options.sdk ? kovlayout::kSelectSdk : kovlayout::kSelectMain);
  // Both pointers are withdrawn before progress.reset() destroys the line, so `data` is not left
  // pointing to a dead object.
  data.SetProgress(nullptr);
  data.SetFileFindings(nullptr);
  progress.reset();
  out.json["findings"] = findings.findings;
  out.json["unrecorded"] = findings.unrecorded;
  out.json["unsigned"] = findings.unsignedLists;
  AddMessages(out, TakeMessages(data));
  AddResult(out, result, "Files", kFilesResults,
            Say("Check.FilesFailed", "the file check of {1} failed", {folder}));
  return out;
}

// The verdict comes from KOVInsData::CheckPrereq, while `checker` supplies the requirements file's
// state and the memory figures that are shown beside it.
Outcome RunCheckPrereq(const Options& options) {
  Outcome out = NewOutcome("check prereq");
  out.json["ddraw_required"] = options.ddraw_required;
  // The check looks at the machine, not at an installation: no Init.
  // A requirements file that cannot be used is the administrator's to mend,
  // not a verdict on the machine.
  KOVDumpConfig checker;
  const KOVDumpConfig::Requirements& requirements = checker.GetRequirements();
  // Set before the error test, so a refusal over a requirements file can still name the file in
  // the JSON. Null stands for no source.
  out.json["requirements"] =
      requirements.source.empty() ? nlohmann::json(nullptr) : nlohmann::json(requirements.source);
  if (!requirements.error.empty()) return out.Fail(kExitFailed, requirements.error);
  KOVInsData data;
  // No installation is opened here, so the message list is set up directly; TakeMessages collects
  // from it after the check.
  data.InitDataMsg();
  out.lines.push_back(Say("Check.Prereq", "Checking the prerequisites of this machine"));
  const int result = data.CheckPrereq(options.ddraw_required ? 1 : 0);
  AddMessages(out, TakeMessages(data));
  unsigned long available = 0;
  unsigned long required = 0;
  // Asked only for the two figures; the return value is not used, as `result` already holds the
  // verdict. Both start at 0 and would show as "0 bytes" if left unfilled.
  checker.IsMemoryOK(&available, &required);
  out.json["memory"] = {{"available", available}, {"required", required}};
  out.lines.push_back(Say("Check.Memory", "Memory: {1} available, {2} required",
                          {Amount(available), Amount(required)}));
  AddResult(out, result, "Prereq", kPrereqResults,
            Say("Check.PrereqFailed", "the prerequisite check failed"));
  return out;
}

// Shows both levels first and then the library's comparison of them. A missing SDK is no early
// exit here: the JSON gets null and the comparison still runs.
Outcome RunCheckSdk(const Options& /*options*/) {
  Outcome out = NewOutcome("check sdk");
  KOVInsData data;
  if (!OpenInstallation(data, out)) return out;
  const nlohmann::json main = ServicePack(data, kovlayout::kSelectMain);
  out.json["installation"] = main;
  out.lines.push_back(
      Say("Check.SdkMain", "Main installation: service pack {1}", {ServicePackText(main)}));
  if (data.IsZEB2Installed() == 1) {
    const nlohmann::json sdk = ServicePack(data, kovlayout::kSelectSdk);
    out.json["sdk"] = sdk;
    out.lines.push_back(Say("Check.SdkSdk", "SDK: service pack {1}", {ServicePackText(sdk)}));
  } else {
    out.json["sdk"] = nullptr;
    out.lines.push_back(Say("Check.SdkNone", "SDK: none ({1})", {NoSdkLine(data)}));
  }
  KOVUnicodeString message;
  const int result = data.CheckSPKCodeZEB(&message);
  std::vector<std::string> messages = TakeMessages(data);
  // The text in `message` is used only if there is something to do. It is split into lines and
  // follows the messages the library had collected.
  if (result != 1) {
    for (const std::string& line : MessageLines(message.ConvertToChar())) messages.push_back(line);
  }
  AddMessages(out, messages);
  AddResult(out, result, "Sdk", kSdkResults, Say("Check.SdkFailed", "the SDK check failed"));
  return out;
}

// Checks one catalog file by its content alone, with no installation opened. Any malformed line
// makes the command fail, after all of them have been listed.
Outcome RunCheckCatalog(const Options& options) {
  Outcome out = NewOutcome("check catalog");
  out.json["file"] = options.file;
  std::string content;
  // The read answers 0 or an error code, so the branch is taken only on failure. That outcome has
  // no "problems" key, which tells an unread file from one without problems.
  if (const int error = KOVReadWholeFile(options.file.c_str(), &content)) {
    return out.Fail(kExitFailed, Say("Check.CatalogUnreadable", "cannot read the catalog {1}: {2}",
                                     {options.file, KOVErrorText(error)}));
  }
  const std::vector<KOVMsgCatalog::Problem> problems = KOVMsgCatalog::Validate(content);
  nlohmann::json list = nlohmann::json::array();
  for (const KOVMsgCatalog::Problem& problem : problems) {
    list.push_back({{"line", problem.line}, {"reason", problem.reason}});
    // The form file:line: reason is the one many editors and tools can jump to.
    out.lines.push_back(options.file + ":" + std::to_string(problem.line) + ": " + problem.reason);
  }
  out.json["problems"] = list;
  // Here "result" is the number of malformed lines and no library code, so AddResult and its
  // tables are not used.
  out.json["result"] = problems.size();
  out.json["meaning"] = problems.empty()
                            ? Say("Check.CatalogClean", "no malformed line")
                            : Say("Check.CatalogCount", "the number of malformed lines");
  if (problems.empty()) {
    out.lines.push_back(Say("Check.CatalogNone", "No malformed line in {1}", {options.file}));
    return out;
  }
  const std::string count = std::to_string(problems.size());
  return out.Fail(
      kExitFailed,
      problems.size() == 1
          ? Say("Check.CatalogOne", "1 malformed line in {1}", {options.file})
          : Say("Check.CatalogMany", "{1} malformed lines in {2}", {count, options.file}));
}

}  // namespace kovinst
