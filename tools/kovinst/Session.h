// What every kovinst command shares: the environment of the run, the
// installation object, its collected messages and the install log.
#ifndef KOVINST_SESSION_H
#define KOVINST_SESSION_H

#include <memory>
#include <string>
#include <vector>

#include "KOVInsData.h"
#include "KOVInsLog.h"
#include "Options.h"
#include "Output.h"

namespace kovinst {

// Sets KOVInstallPath (--install-path) and KOVLanguage (--lang) for this run.
// False, with the error line, when the environment cannot be changed.
bool ApplyEnvironment(const Options& options, std::string* error);

// Runs Init on `data` and opens its information-message stream. On failure
// fills `out` (the result, the catalog message, the error line, exit status
// 1) and returns false.
bool OpenInstallation(KOVInsData& data, Outcome& out);

// The texts collected in the object's information-message stream since it was
// opened, as lines; the collection is closed afterwards.
std::vector<std::string> TakeMessages(KOVInsData& data);

// A text of the library, "" for null.
std::string Text(const char* text);

// The path of a file of an installation's control folder, for display.
std::string ControlPath(const std::string& folder, const char* name);

// Why the SDK cannot be worked on: none beside the parent folder, or one
// without a table of contents.
std::string NoSdkLine(KOVInsData& data);

// The service-pack state of the selected installation:
// {"level": n, "last_level": n, "pending": bool}.
nlohmann::json ServicePack(KOVInsData& data, int selector);

// A service-pack level for the text output: "none" for 0.
std::string LevelText(int level);

// "3 (pending, last 2)", for the text output.
std::string ServicePackText(const nlohmann::json& service_pack);

// The transaction an interrupted run left to finish in the installation
// `selector` names: {"operation": "rollback", "selector": n, "command":
// "kovinst rollback"}, or {"operation": null, ...} for a record that cannot be
// used; null when there is none. An install's ("install-sp",
// "install-hotfix") also holds "back_out", the command that backs it out,
// and "payload": {"kind": "sp" | "hf", "name", "level", "sha256",
// "folder"}; its "command" installs that payload again. *line gets what to
// tell the user ("" for none).
nlohmann::json Interrupted(KOVInsData& data, int selector, std::string* line);

// Whether a transaction holds the lock of the installation `selector` names
// (found without creating or locking anything): then *line says "A rollback
// of <folder> is in progress" (the operation its record names, when there is
// one yet).
bool InProgress(KOVInsData& data, int selector, std::string* line);

// For a dry run of `command`: true when a transaction is in progress on the
// installation `selector` names, and then `out` says so, with what the real
// run would do (wait for it, then work on the tree it leaves), exit status
// kExitInProgress: a preview neither waits nor lists a half-done change set.
bool DryRunMeetsATransaction(KOVInsData& data, int selector, const std::string& command,
                             Outcome& out);

// The transaction that holds the lock of the installation `selector` names:
// {"pid": n, "operation": "rollback", "started": "2027-01-04T09:31:03Z"}
// (each null when unknown: no record written yet, a lock file that cannot be
// read), found as InProgress finds it; null when none holds it. *line as
// InProgress says it, with the process and its start.
nlohmann::json InProgressOf(KOVInsData& data, int selector, std::string* line);

// KOVInstallPath with the trailing separators of each entry dropped (a root
// such as "/" or "C:\" stays), so that an entry names the installation folder
// itself and not its parent.
std::string TrimInstallPath(const std::string& value);

// The install log of one command (--log): an opening block before the command
// and a closing block, after its text, when it is done.
class CommandLog {
 public:
  CommandLog() = default;
  // Opens `file` and writes the opening block. False, with the error line,
  // when the file cannot be written.
  bool Open(const std::string& file, const std::string& title, std::string* error);
  // Writes the outcome's text and error line, then the closing block with
  // `status`, the run's exit status, which says when the report on standard
  // output was lost: `lost` is the system's error of its first failed write
  // (EPIPE: its reader closed the pipe, and the program ends as SIGPIPE
  // ends it), 0 for none.
  void Close(const Options& options, const Outcome& out, int lost, int status);

 private:
  std::unique_ptr<KOVInsLog> log_;
};

}  // namespace kovinst

#endif  // KOVINST_SESSION_H
