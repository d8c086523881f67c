#include "Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "KOVFileSystem.h"
#include "KOVQuote.h"
#include "Texts.h"

namespace kovinst {

namespace {

// Why standard output first failed, when the system said.
int output_error = 0;
// SayReportLost said it: FinishStandardOutput says nothing more.
bool loss_said = false;

// Keeps the first errno only: once std::cout has gone bad its later writes do nothing, so a later
// errno has no bearing on the cause.
void NoteOutputError() {
  if (output_error == 0 && !std::cout.good()) output_error = errno;
}

// The bytes of `text`, each as the character of its value (U+0000 to U+00FF).
std::string ByteCharacters(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Every text of `value` that is not UTF-8 (a name from a tree) becomes its
// quoted form, and under an object's key K the key "K_bytes" beside it gives
// its bytes, so that it still names its file.
void NameEveryFile(nlohmann::json& value) {
  if (value.is_array()) {
    for (nlohmann::json& item : value) {
      if (item.is_string() && !KOVIsUtf8(item.get_ref<const std::string&>())) {
        item = KOVQuoteText(item.get_ref<const std::string&>(), false);
      } else {
        NameEveryFile(item);
      }
    }
    return;
  }
  if (!value.is_object()) return;
  nlohmann::json bytes = nlohmann::json::object();
  for (auto item = value.begin(); item != value.end(); ++item) {
    if (!item->is_string()) {
      NameEveryFile(*item);
    } else if (!KOVIsUtf8(item->get_ref<const std::string&>())) {
      const std::string text = item->get<std::string>();
      bytes[item.key() + "_bytes"] = ByteCharacters(text);
      *item = KOVQuoteText(text, false);
    }
  }
  for (auto item = bytes.begin(); item != bytes.end(); ++item) value[item.key()] = *item;
}

// JSON's text of `doc`: control characters escaped as JSON escapes them, DEL
// and the C1 controls (which JSON may leave as they are) too.
std::string JsonText(const nlohmann::json& doc) {
  const std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  static const char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c == 0x7F || c1) {
      const unsigned code = c1 ? static_cast<unsigned char>(text[++i]) : c;
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

Outcome& Outcome::Fail(int status, std::string line) {
  exit_status = status;
  error = std::move(line);
  return *this;
}

Outcome NewOutcome(const std::string& command) {
  Outcome out;
  out.json["command"] = command;
  out.json["result"] = nullptr;
  out.json["messages"] = nlohmann::json::array();
  return out;
}

std::vector<std::string> MessageLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // `<=` lets an empty last piece through, which the blank check then drops: "a\n" yields "a" and
  // "", and only "a" is kept.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    const std::size_t last = line.find_last_not_of(" \t\r");
    if (last != std::string::npos) {
      line.erase(last + 1);
      lines.push_back(line);
    }
    start = end + 1;
  }
  return lines;
}

void AddMessages(Outcome& out, const std::vector<std::string>& messages) {
  for (const std::string& line : messages) {
    out.json["messages"].push_back(line);
    out.lines.push_back("  " + line);
  }
}

void AddResult(Outcome& out, int result, const char* table,
               const std::vector<ResultMeaning>& meanings, const std::string& failure,
               bool dry_run) {
  std::string meaning = Say("Result.Unexpected", "an unexpected result");
  int status = kExitFailed;
  for (const ResultMeaning& row : meanings) {
    // The loop does not stop at a match, so if a code stood in the table twice the last row would
    // win.
    if (row.result != result) continue;
    const bool dry = dry_run && row.dry_meaning != nullptr;
    const std::string key = std::string("Result.") + table + "." +
                            (result < 0 ? "n" + std::to_string(-result) : std::to_string(result)) +
                            (dry ? ".Dry" : "");
    meaning = Say(key.c_str(), dry ? row.dry_meaning : row.meaning);
    status = row.exit_status;
  }
  const std::string code = std::to_string(result);
  out.json["result"] = result;
  out.json["meaning"] = meaning;
  out.lines.push_back(Say("Result.Line", "Result: {1} ({2})", {code, meaning}));
  out.exit_status = status;
  // Only kExitFailed brings an error line; a row with kExitNeedsAction sets the status and leaves
  // `error` empty.
  if (status == kExitFailed) {
    out.error = Say("Result.Failure", "{1}: {2} (result {3})", {failure, meaning, code});
  }
}

// Has to follow AddResult, whose number is read back from "result": with the null of a new
// outcome, get<int>() would throw.
void NameCause(Outcome& out, const std::string& cause, const std::string& failure) {
  const std::string code = std::to_string(out.json["result"].get<int>());
  out.json["meaning"] = cause;
  // AddResult put the result line last.
  if (!out.lines.empty()) out.lines.back() = Say("Result.Line", "Result: {1} ({2})", {code, cause});
  out.error = Say("Result.Failure", "{1}: {2} (result {3})", {failure, cause, code});
}

void PrintLinesSoFar(Outcome& out, bool json, bool quiet) {
  if (json || quiet) return;
  for (; out.printed < out.lines.size(); ++out.printed) {
    std::cout << KOVQuoteText(out.lines[out.printed], false) << '\n';
  }
  std::cout.flush();
  NoteOutputError();
}

void PrintText(const std::string& text) {
  errno = 0;
  std::cout << text;
  std::cout.flush();
  NoteOutputError();
}

void PrintError(const std::string& line) {
  std::fflush(stdout);
  std::cerr << "kovinst: " << KOVQuoteText(line, false) << std::endl;
}

void PrintOutcome(const Outcome& out, bool json, bool quiet) {
  if (!out.error.empty()) PrintError(out.error);
  if (!out.warning.empty()) PrintError(Say("Output.Warning", "warning: {1}", {out.warning}));
  if (json) {
    nlohmann::json doc = out.json;
    doc["exit_status"] = out.exit_status;
    if (!out.error.empty()) doc["error"] = out.error;
    if (!out.warning.empty()) doc["warning"] = out.warning;
    NameEveryFile(doc);
    errno = 0;
    std::cout << JsonText(doc) << std::endl;
    NoteOutputError();
    return;
  }
  if (quiet) return;
  errno = 0;
  for (std::size_t i = out.printed; i < out.lines.size(); ++i) {
    const std::string& line = out.lines[i];
    if (line.find_first_not_of(' ') != std::string::npos)
      std::cout << KOVQuoteText(line, false) << '\n';
  }
  std::cout.flush();
  NoteOutputError();
}

}  // namespace kovinst

namespace kovinst {

int StandardOutputError() {
  errno = 0;
  std::cout.flush();
  NoteOutputError();
  if (output_error == 0 && !std::cout.good()) output_error = EIO;
  return output_error;
}

int SayReportLost(const Outcome& out, int error) {
  const std::string why = KOVErrorText(error);
  const std::string command = out.json.value("command", nlohmann::json()).is_string()
                                  ? out.json["command"].get<std::string>()
                                  : std::string("kovinst");
  const bool success = out.exit_status == kExitSuccess || out.exit_status == kExitNeedsAction;
  const nlohmann::json changed = out.json.value("changed", nlohmann::json());
  std::string line;
  if (success && changed.is_boolean()) {
    const bool dry = out.json.value("dry_run", false);
    line = dry ? Say("Output.DryRunReportLost",
                     "the dry run of {1} was done, nothing was changed; writing its report "
                     "failed: {2}",
                     {command, why})
           : changed.get<bool>()
               ? Say("Output.DoneReportLost", "the {1} was done; writing its report failed: {2}",
                     {command, why})
               : Say("Output.NothingReportLost",
                     "the {1} changed nothing; writing its report failed: {2}", {command, why});
  } else {
    line = Say("Output.WriteErrorWhy", "write error: {1}", {why});
  }
  PrintError(line);
  loss_said = true;
  return success ? kExitFailed : out.exit_status;
}

bool FinishStandardOutput() {
  errno = 0;
  std::cout.flush();
  NoteOutputError();
  const bool lost = !std::cout.good() || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (!lost) return true;
  if (loss_said) return false;
  const int code = output_error != 0 ? output_error : errno;
  std::cerr << "kovinst: "
            << (code != 0 ? Say("Output.WriteErrorWhy", "write error: {1}", {KOVErrorText(code)})
                          : Say("Output.WriteError", "write error"))
            << std::endl;
  return false;
}

}  // namespace kovinst
