#include "Session.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "KOVFileSystem.h"
#include "KOVSystem.h"

namespace kovinst {

namespace {

std::string Join(const std::vector<std::string>& lines, const char* separator) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += separator;
    text += line;
  }
  return text;
}

const std::vector<ResultMeaning> kInitResults = {
    {-1, kExitFailed, "the table of contents cannot be read"},
    {-2, kExitFailed, "no installation found"},
    {-3, kExitFailed, "the table of contents cannot be loaded"},
};

bool IsFolder(const std::string& path) {
  KOVFileInfo info;
  return KOVFileSystem::Current()->Stat(path.c_str(), &info) == 0 && info.exists &&
         info.is_directory;
}

std::string Join(const std::string& folder, const char* name) {
  const bool ends = !folder.empty() && (folder.back() == '/' || folder.back() == KOVPathSeparator);
  return ends ? folder + name : folder + KOVPathSeparator + name;
}

// What is wrong with one entry of KOVInstallPath that holds no
// control/PRESENT.
std::string WhatIsWrong(const std::string& entry) {
  KOVFileInfo info;
  if (const int code = KOVFileSystem::Current()->Stat(entry.c_str(), &info)) {
    return entry + " cannot be looked at: " + std::strerror(code);
  }
  if (!info.exists) return entry + " does not exist";
  if (!info.is_directory) return entry + " is a file, not a folder";
  // The demo tree's root, or a product tree above its platform folder.
  const std::string demo = Join(Join(entry, "Product"), "win");
  if (IsFolder(Join(demo, "control"))) return entry + " holds no installation; did you mean " + demo + "?";
  const std::string control = Join(entry, "control");
  if (!IsFolder(control)) return entry + " has no control folder";
  std::error_code ec;
  if (std::filesystem::is_empty(std::filesystem::u8path(control), ec) && !ec) {
    return control + " is empty";
  }
  return control + " holds no PRESENT";
}

// Why no folder of `value` is an installation, each entry in turn.
std::string NoInstallationLine(const std::string& value) {
  std::vector<std::string> entries;
  for (std::size_t start = 0; start <= value.size();) {
    std::size_t semi = value.find(';', start);
    if (semi == std::string::npos) semi = value.size();
    if (semi > start) entries.push_back(value.substr(start, semi - start));
    start = semi + 1;
  }
  std::vector<std::string> reasons;
  for (const std::string& entry : entries) reasons.push_back(WhatIsWrong(entry));
  std::string line = "no installation found in KOVInstallPath \"" + value + "\": " + Join(reasons, "; ");
  if (KOVPathSeparator == '/' && entries.size() == 1 && value.find(':') != std::string::npos) {
    line += " (folders are separated by ';', not ':')";
  }
  return line;
}

// The reason of a damaged table of contents, from the reader's message
// "<file>:<line>: <reason>": "line N: reason".
std::string LoadReason(const std::string& present, const std::vector<std::string>& message) {
  std::vector<std::string> reasons;
  for (const std::string& line : message) {
    if (line.compare(0, present.size() + 1, present + ":") == 0) {
      reasons.push_back("line " + line.substr(present.size() + 1));
    }
  }
  return reasons.empty() ? Join(message, " ") : Join(reasons, "; ");
}

// The error line of a failed Init.
std::string InitError(int result, KOVInsData& data, const std::vector<std::string>& message) {
  const char* value = KOVGetEnv("KOVInstallPath");
  if (result == -2) {
    if (value == nullptr || *value == '\0') {
      return "no installation found: KOVInstallPath is not set (give --install-path or set "
             "KOVInstallPath)";
    }
    return NoInstallationLine(value);
  }
  // The SDK's table is loaded only after the main one loaded without trouble.
  const bool sdk = data.GetGALevel() != nullptr;
  const std::string present =
      ControlPath(Text(sdk ? data.GetUnloadDirZEB2() : data.GetUnloadDirOS()), "PRESENT");
  const std::string what = sdk ? "the SDK's table of contents " : "the table of contents ";
  if (result == -1) return "cannot read " + what + present;
  std::string line = "cannot load " + what + present;
  if (!message.empty()) line += ", " + LoadReason(present, message);
  return line;
}

}  // namespace

bool ApplyEnvironment(const Options& options, std::string* error) {
  struct Setting {
    bool wanted;
    const char* name;
    const std::string& value;
  } settings[] = {{options.has_install_path, "KOVInstallPath", options.install_path},
                  {!options.lang.empty(), "KOVLanguage", options.lang}};
  for (const Setting& setting : settings) {
    if (!setting.wanted) continue;
    if (const int code = KOVSetEnv(setting.name, setting.value.c_str())) {
      *error = std::string("cannot set ") + setting.name + ": " + std::strerror(code);
      return false;
    }
  }
  return true;
}

bool OpenInstallation(KOVInsData& data, Outcome& out) {
  KOVUnicodeString message;
  const int result = data.Init(&message);
  if (result != 0) {
    const std::vector<std::string> lines = MessageLines(message.ConvertToChar());
    AddMessages(out, lines);
    AddResult(out, result, kInitResults, "");
    out.lines.pop_back();  // the error line says it
    out.Fail(kExitFailed, InitError(result, data, lines));
    return false;
  }
  data.InitDataMsg();
  return true;
}

std::vector<std::string> TakeMessages(KOVInsData& data) {
  char* text = nullptr;
  data.GetDataMsg(text);
  std::vector<std::string> lines;
  if (text != nullptr) lines = MessageLines(text);
  delete[] text;
  data.ClearDataMsg();
  return lines;
}

std::string Text(const char* text) { return text != nullptr ? text : ""; }

std::string ControlPath(const std::string& folder, const char* name) {
  return folder + KOVPathSeparator + "control" + KOVPathSeparator + name;
}

std::string NoSdkLine(KOVInsData& data) {
  if (data.GetUnloadDirZEB2() == nullptr) {
    return "no SDK is installed beside " + Text(data.GetUnloadDir());
  }
  return "the SDK in " + Text(data.GetUnloadDirZEB2()) + " has no table of contents (" +
         ControlPath(Text(data.GetUnloadDirZEB2()), "PRESENT") + " is missing)";
}

nlohmann::json ServicePack(KOVInsData& data, int selector) {
  return {{"level", data.GetSPLevel(selector)},
          {"last_level", data.GetLastSPLevel(selector)},
          {"pending", data.IsSPK(selector) == 1}};
}

std::string LevelText(int level) { return level == 0 ? "none" : std::to_string(level); }

std::string ServicePackText(const nlohmann::json& service_pack) {
  std::string text = LevelText(service_pack["level"].get<int>());
  std::vector<std::string> notes;
  if (service_pack["pending"].get<bool>()) notes.push_back("pending");
  const int last = service_pack["last_level"].get<int>();
  if (last != 0) notes.push_back("last " + std::to_string(last));
  if (!notes.empty()) text += " (" + Join(notes, ", ") + ")";
  return text;
}

bool CommandLog::Open(const std::string& file, const std::string& title, std::string* error) {
  log_ = std::make_unique<KOVInsLog>(file.c_str());
  errno = 0;
  log_->DebutLogFile(KOVUnicodeString(title.c_str()));
  if (log_->Getofstream()->fail()) {
    const int code = errno;
    *error = "cannot write the log file " + file;
    if (code != 0) *error += std::string(": ") + std::strerror(code);
    log_.reset();
    return false;
  }
  return true;
}

void CommandLog::Close(const Options& options, const Outcome& out) {
  if (!log_) return;
  std::string text;
  for (const std::string& line : out.lines) text += line + "\n";
  if (!out.error.empty()) text += "kovinst: " + out.error + "\n";
  log_->WriteLogFile(KOVUnicodeString(text.c_str()));
  const std::string title =
      "kovinst " + options.command + ": exit status " + std::to_string(out.exit_status);
  log_->FinLogFile(KOVUnicodeString(title.c_str()));
  log_.reset();
}

}  // namespace kovinst
