#include "Session.h"

#include <cerrno>
#include <cstring>

#include "KOVSystem.h"
#include "TreeLayout.h"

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

// The error line of a failed Init.
std::string InitError(int result, KOVInsData& data, const std::vector<std::string>& message) {
  const char* value = KOVGetEnv("KOVInstallPath");
  if (result == -2) {
    if (value == nullptr || *value == '\0') {
      return "no installation found: KOVInstallPath is not set (give --install-path or set "
             "KOVInstallPath)";
    }
    return std::string("no installation found: no folder of KOVInstallPath \"") + value +
           "\" holds control" + KOVPathSeparator + "PRESENT";
  }
  // The SDK's table is loaded only after the main one loaded without trouble.
  const bool sdk = data.GetGALevel() != nullptr;
  const std::string present =
      ControlPath(Text(sdk ? data.GetUnloadDirZEB2() : data.GetUnloadDirOS()), kovlayout::kPresent);
  const std::string what = sdk ? "the SDK's table of contents " : "the table of contents ";
  if (result == -1) return "cannot read " + what + present;
  std::string line = "cannot load " + what + present;
  if (!message.empty()) line += ": " + Join(message, " ");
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
    out.json["result"] = result;
    AddMessages(out, lines);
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
  return folder + KOVPathSeparator + kovlayout::kControlFolder + KOVPathSeparator + name;
}

std::string NoSdkLine(KOVInsData& data) {
  if (data.GetUnloadDirZEB2() == nullptr) {
    return "no SDK is installed beside " + Text(data.GetUnloadDir());
  }
  return "the SDK in " + Text(data.GetUnloadDirZEB2()) + " has no table of contents (" +
         ControlPath(Text(data.GetUnloadDirZEB2()), kovlayout::kPresent) + " is missing)";
}

nlohmann::json ServicePack(KOVInsData& data, int selector) {
  return {{"level", data.GetSPLevel(selector)},
          {"last_level", data.GetLastSPLevel(selector)},
          {"pending", data.IsSPK(selector) == 1}};
}

std::string ServicePackText(const nlohmann::json& service_pack) {
  std::string text = std::to_string(service_pack["level"].get<int>());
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
