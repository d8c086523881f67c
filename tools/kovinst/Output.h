// What a command hands back to main: its text lines, its JSON object, the one
// error line for standard error, and the exit status; and how main prints it.
#ifndef KOVINST_OUTPUT_H
#define KOVINST_OUTPUT_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kovinst {

// Exit statuses of the tool.
enum ExitStatus {
  kExitSuccess = 0,
  kExitFailed = 1,       // the operation failed, or could not be started
  kExitUsage = 2,        // bad option, unknown command, missing argument
  kExitNeedsAction = 3,  // done, but it found something that needs action
  kExitInProgress = 4,   // another transaction is at work on the tree: nothing was looked at
  // Stopped on request during a transaction, as the shell says of the signal
  // that asked: SIGINT (Ctrl-C), SIGTERM, SIGHUP (StopRequest.h).
  kExitInterrupted = 130,
  kExitTerminated = 143,
  kExitHangUp = 129
};

struct Outcome {
  int exit_status = kExitSuccess;
  // {"command": ..., "result": ..., "messages": [...], ...}; main adds
  // "exit_status" and, when there is one, "error".
  nlohmann::json json = nlohmann::json::object();
  std::vector<std::string> lines;  // the text output, one line each
  std::size_t printed = 0;  // lines already shown, before long work (PrintOutcome skips them)
  std::string error;        // one line for standard error; empty for none
  std::string warning;      // a line for standard error that is no failure

  // Sets the exit status and the error line; returns *this.
  Outcome& Fail(int status, std::string line);
};

// A new outcome for `command` with "result" null and no messages.
Outcome NewOutcome(const std::string& command);

// Splits a collected text into the lines worth showing: line ends and
// trailing blanks dropped, empty lines left out.
std::vector<std::string> MessageLines(const std::string& text);

// Adds the messages to the JSON "messages" and, indented, to the text lines.
void AddMessages(Outcome& out, const std::vector<std::string>& messages);

// One result code of the library and what it means for this command.
struct ResultMeaning {
  int result;
  int exit_status;
  const char* meaning;
  const char* dry_meaning = nullptr;  // what a dry run says instead; null: the same
};

// Puts the library's result into `out`: "result" and "meaning" in the JSON,
// "Result: <n> (<meaning>)" as a text line, the exit status from the table
// (codes not in it fail). A failure also gets the error line
// "<failure>: <meaning> (result <n>)". The meanings are the tool's texts
// "Result.<table>.<n>" ("n7" for -7; ".Dry" after it for a dry run's).
void AddResult(Outcome& out, int result, const char* table,
               const std::vector<ResultMeaning>& meanings, const std::string& failure,
               bool dry_run = false);

// Replaces the meaning of a failed result by its real cause: in the JSON
// "meaning", the "Result:" line and the error line "<failure>: <cause>
// (result <n>)".
void NameCause(Outcome& out, const std::string& cause, const std::string& failure);

// Shows the text lines not yet printed now, unless `json` or `quiet`: a
// header before long work.
void PrintLinesSoFar(Outcome& out, bool json, bool quiet);

// The error or warning line on standard error ("kovinst: ..."), then the JSON or, unless
// `quiet`, the text lines on standard output.
void PrintOutcome(const Outcome& out, bool json, bool quiet);

// The error line alone, for failures before any command ran.
void PrintError(const std::string& line);

// Writes `text` to standard output as it stands (the help, the version).
void PrintText(const std::string& text);

// Flushes standard output. False, after the error line "write error: ...",
// when anything written to it was lost (a full disk, a closed device) and
// SayReportLost did not say so already.
bool FinishStandardOutput();

// Flushes standard output. The system's error of the first write to it that
// failed (EPIPE when its reader had closed the pipe, with SIGPIPE ignored);
// 0 when all of it was written.
int StandardOutputError();

// Says on standard error that the report of `out` was lost to `error`, with
// what the command itself did, since its reader never saw it: "the rollback
// was done; writing its report failed: No space left on device". Returns
// the exit status of the run: 1 for an outcome that was a success, else the
// command's own.
int SayReportLost(const Outcome& out, int error);

}  // namespace kovinst

#endif  // KOVINST_OUTPUT_H
