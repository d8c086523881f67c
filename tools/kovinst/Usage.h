// The command line's mistakes in plain words: an unknown command or option
// with the nearest right one, an option without its value, a missing command;
// and the help's list of the global options that apply to a command.
#ifndef KOVINST_USAGE_H
#define KOVINST_USAGE_H

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace kovinst {

// The names of `names` nearest to `typed` (a few edits away, or beginning
// with it); none when none is near.
std::vector<std::string> Nearest(const std::string& typed, const std::vector<std::string>& names);

// Walks `args` (argv[0] first) over the commands and options of `app` and
// returns the first mistake in one line, or "" when the commands and options
// are right and the mistake lies elsewhere (a missing argument, ...).
// `command` gets the command as far as it was recognised ("check", "status").
std::string FindUsageMistake(const CLI::App& app, const std::vector<std::string>& args,
                             std::string* command);

// CLI11's message for a mistake FindUsageMistake did not find, in the same
// words: "demo needs DIR", "--sdk and --selector cannot go together".
std::string PlainParseError(const CLI::ParseError& error, const std::string& command);

// The help footer of a command: the global options of `app` that apply to it,
// with their descriptions. `applies(name)` picks them by long name.
std::string GlobalOptionsFooter(const CLI::App& app,
                                bool (*applies)(const std::string& name,
                                                const std::string& command),
                                const std::string& command);

// Reads the value of --selector: 10, 15 or 20. False, with the usage error
// saying what each value means, for any other text.
bool ParseSelector(const std::string& text, int* selector, std::string* error);

// --jobs: "auto" gives 0 (the machine's processors, as SetJobs takes it), a
// number from 1 to KOVInsData::kJobsMax that number; false, with the usage
// error in *error, for anything else.
bool ParseJobs(const std::string& text, int* jobs, std::string* error);

// --lock-timeout: a number of seconds from 0 (do not wait) to a day; false,
// with the usage error in *error, for anything else.
bool ParseLockTimeout(const std::string& text, int* seconds, std::string* error);

}  // namespace kovinst

#endif  // KOVINST_USAGE_H
