// check integrity, check prereq, check sdk, check catalog.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#include "KOVDumpConfig.h"
#include "KOVFileSystem.h"
#include "KOVMsgCatalog.h"
#include "Session.h"

namespace kovinst {

namespace {

const std::vector<ResultMeaning> kIntegrityResults = {
    {1, kExitSuccess, "all components are at the service-pack level"},
    {2, kExitNeedsAction, "some components are not at the service-pack level"},
    {0, kExitFailed, "a folder or a .toc file is missing"},
    {-1, kExitFailed, "there is no table of contents to check"},
};

const std::vector<ResultMeaning> kPrereqResults = {
    {0, kExitSuccess, "the machine meets the prerequisites"},
    {-17, kExitFailed, "the machine does not meet the prerequisites"},
};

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
  static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    value /= 1024;
    ++unit;
  }
  if (unit == 0) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  char text[32];
  std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
  return std::string(text) + " (" + std::to_string(bytes) + " bytes)";
}

}  // namespace

Outcome RunCheckIntegrity(const Options& options) {
  Outcome out = NewOutcome("check integrity");
  out.json["sdk"] = options.sdk;
  KOVInsData data;
  if (!OpenInstallation(data, out)) return out;
  if (options.sdk && data.IsZEB2Installed() != 1) {
    AddResult(out, data.CheckIntegrityZEB2(0), kIntegrityResults, "check integrity");
    return out.Fail(kExitFailed, NoSdkLine(data));
  }
  const std::string folder = Text(options.sdk ? data.GetUnloadDirZEB2() : data.GetUnloadDirOS());
  out.lines.push_back("Checking the integrity of " + folder);
  const int result = options.sdk ? data.CheckIntegrityZEB2(0) : data.CheckIntegrity(0);
  AddMessages(out, TakeMessages(data));
  AddResult(out, result, kIntegrityResults, "the integrity check of " + folder + " failed");
  return out;
}

Outcome RunCheckPrereq(const Options& options) {
  Outcome out = NewOutcome("check prereq");
  out.json["ddraw_required"] = options.ddraw_required;
  // The check looks at the machine, not at an installation: no Init.
  // A requirements file that cannot be used is the administrator's to mend,
  // not a verdict on the machine.
  KOVDumpConfig checker;
  const KOVDumpConfig::Requirements& requirements = checker.GetRequirements();
  out.json["requirements"] = requirements.source.empty() ? nlohmann::json(nullptr)
                                                         : nlohmann::json(requirements.source);
  if (!requirements.error.empty()) return out.Fail(kExitFailed, requirements.error);
  KOVInsData data;
  data.InitDataMsg();
  out.lines.push_back("Checking the prerequisites of this machine");
  const int result = data.CheckPrereq(options.ddraw_required ? 1 : 0);
  AddMessages(out, TakeMessages(data));
  unsigned long available = 0;
  unsigned long required = 0;
  checker.IsMemoryOK(&available, &required);
  out.json["memory"] = {{"available", available}, {"required", required}};
  out.lines.push_back("Memory: " + Amount(available) + " available, " + Amount(required) +
                      " required");
  AddResult(out, result, kPrereqResults, "the prerequisite check failed");
  return out;
}

Outcome RunCheckSdk(const Options& /*options*/) {
  Outcome out = NewOutcome("check sdk");
  KOVInsData data;
  if (!OpenInstallation(data, out)) return out;
  const nlohmann::json main = ServicePack(data, kSelectorMain);
  out.json["installation"] = main;
  out.lines.push_back("Main installation: service pack " + ServicePackText(main));
  if (data.IsZEB2Installed() == 1) {
    const nlohmann::json sdk = ServicePack(data, kSelectorSdk);
    out.json["sdk"] = sdk;
    out.lines.push_back("SDK: service pack " + ServicePackText(sdk));
  } else {
    out.json["sdk"] = nullptr;
    out.lines.push_back("SDK: none (" + NoSdkLine(data) + ")");
  }
  KOVUnicodeString message;
  const int result = data.CheckSPKCodeZEB(&message);
  std::vector<std::string> messages = TakeMessages(data);
  if (result != 1) {
    for (const std::string& line : MessageLines(message.ConvertToChar())) messages.push_back(line);
  }
  AddMessages(out, messages);
  AddResult(out, result, kSdkResults, "the SDK check failed");
  return out;
}

Outcome RunCheckCatalog(const Options& options) {
  Outcome out = NewOutcome("check catalog");
  out.json["file"] = options.file;
  std::string content;
  if (const int error = KOVReadWholeFile(options.file.c_str(), &content)) {
    return out.Fail(kExitFailed,
                    "cannot read the catalog " + options.file + ": " + std::strerror(error));
  }
  const std::vector<KOVMsgCatalog::Problem> problems = KOVMsgCatalog::Validate(content);
  nlohmann::json list = nlohmann::json::array();
  for (const KOVMsgCatalog::Problem& problem : problems) {
    list.push_back({{"line", problem.line}, {"reason", problem.reason}});
    out.lines.push_back(options.file + ":" + std::to_string(problem.line) + ": " + problem.reason);
  }
  out.json["problems"] = list;
  out.json["result"] = problems.size();
  out.json["meaning"] = problems.empty() ? "no malformed line" : "the number of malformed lines";
  if (problems.empty()) {
    out.lines.push_back("No malformed line in " + options.file);
    return out;
  }
  return out.Fail(kExitFailed,
                  std::to_string(problems.size()) +
                      (problems.size() == 1 ? " malformed line in " : " malformed lines in ") +
                      options.file);
}

}  // namespace kovinst
