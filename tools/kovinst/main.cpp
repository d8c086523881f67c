// kovinst: the administrator's command line over one installed product tree.
// This file parses the command line and runs the command; the commands live
// in their own files (Commands.h).
#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "InstallCommands.h"
#include "KOVSystem.h"
#include "PayloadCommands.h"
#include "Session.h"
#include "Terminal.h"
#include "Texts.h"
#include "Usage.h"

namespace kovinst {

namespace {

// The English default for Help.Footer. In its table the left number is the operation's own result
// and the right one the exit status, so a rollback that gives 1 ends the program with 3; a change
// to a command's exit status has to be carried over here.
const char kFooter[] = R"(Examples:
  kovinst demo /tmp/kov-demo              write a demo tree to try the commands on
  kovinst --install-path /tmp/kov-demo/Product/win status
  kovinst rollback --dry-run              show what a rollback would change
  kovinst rollback                        roll the pending service pack back
  kovinst --json --log install.log commit --sdk
  kovinst check integrity
  kovinst --json check files              which installed files changed since their install
  kovinst message KOVInsData Commit.ErrOpenSPK --default "no list" SPK.list denied

The installation is the first folder of KOVInstallPath (';'-separated) that
holds control/PRESENT; --install-path stands for KOVInstallPath in this run.

Exit status: 0 success; 1 the operation failed or could not start;
2 bad usage; 3 done, but something needs action.
  commit          0 -> 0; -4, -5, -6 -> 1
  rollback        0 -> 0; 1 -> 3; -7 to -12 -> 1
  remove-hotfix   0 -> 0; -8, -9, -10 -> 1
  check integrity 1 -> 0; 2 -> 3; 0, -1 -> 1
  check files     1 -> 0; 2, 0 -> 3; -1 -> 1
  check prereq    0 -> 0; -17 -> 1
  check sdk       1 -> 0; -1 to -4 -> 3
  check catalog   no malformed line -> 0; any -> 1)";

// Sets KOVLanguage from --lang before any text is said, the help and the
// command line's mistakes included.
void SettleLanguage(const std::vector<std::string>& args) {
  // Scans the raw arguments because CLI11 can parse only once the app is built, and building it
  // already says the help texts. When --lang is repeated, the last one stands, since each sets the
  // variable again.
  for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
    const std::string prefix = "--lang=";
    // A --lang without a value is passed over here; the parse reports it later.
    if (args[i] == "--lang" && i + 1 < args.size()) {
      KOVSetEnv("KOVLanguage", args[i + 1].c_str());
    } else if (args[i].compare(0, prefix.size(), prefix) == 0) {
      KOVSetEnv("KOVLanguage", args[i].substr(prefix.size()).c_str());
    }
  }
}

// CLI11's own words in the help.
void SayHelpWords(CLI::App& app) {
  // Labels are looked up by CLI11's own English words, so the first argument must stay as it is;
  // only the second is translated.
  const std::shared_ptr<CLI::FormatterBase> formatter = app.get_formatter();
  formatter->label("Usage", Say("Help.Usage", "Usage"));
  formatter->label("OPTIONS", Say("Help.OPTIONS", "OPTIONS"));
  formatter->label("SUBCOMMAND", Say("Help.COMMAND", "COMMAND"));
  formatter->label("SUBCOMMANDS", Say("Help.COMMANDS", "COMMANDS"));
  formatter->label("Positionals", Say("Help.Positionals", "Arguments"));
  formatter->label("REQUIRED", Say("Help.REQUIRED", "REQUIRED"));
  formatter->label("Excludes", Say("Help.Excludes", "Excludes"));
  formatter->label("Needs", Say("Help.Needs", "Needs"));
  // These defaults reach only options and subcommands created afterwards, so this function has to
  // run before the first add_option or add_subcommand.
  app.option_defaults()->group(Say("Help.Options", "Options"));
  app.set_help_flag("-h,--help", Say("Help.Help", "print this help and exit"));
}

// The commands that take --dry-run.
bool IsTransaction(const std::string& command) {
  // Main refuses --dry-run for any command not named here, and GlobalApplies uses the same list
  // for the help, so a new command with a dry run must be added.
  return command == "commit" || command == "rollback" || command == "remove-hotfix" ||
         command == "install-sp" || command == "install-hotfix";
}

Outcome Dispatch(const Options& options) {
  // The keys must be spelled exactly as the command strings given to AddCommand, "check files"
  // with its blank included. For one that is not here, at() throws and main reports an internal
  // error with exit status 1.
  static const std::map<std::string, std::function<Outcome(const Options&)>> commands = {
      {"status", RunStatus},
      {"products", RunProducts},
      {"configs", RunProducts},
      {"commit", RunTransaction},
      {"rollback", RunTransaction},
      {"remove-hotfix", RunTransaction},
      {"check integrity", RunCheckIntegrity},
      {"check files", RunCheckFiles},
      {"check prereq", RunCheckPrereq},
      {"check sdk", RunCheckSdk},
      {"check catalog", RunCheckCatalog},
      {"message", RunMessage},
      {"demo", RunDemo},
      {"make-sp", RunMakePayload},
      {"make-hotfix", RunMakePayload},
      {"verify-payload", RunVerifyPayload},
      {"install-sp", RunInstall},
      {"install-hotfix", RunInstall},
  };
  return commands.at(options.command)(options);
}

// Which global options a command's help lists.
bool GlobalApplies(const std::string& name, const std::string& command) {
  // Decides only what the help shows: the parser takes a global option with any command, and of
  // these only --dry-run is refused by Main.
  if (name == "dry-run" || name == "verbose") return IsTransaction(command);
  if (name == "lock-timeout") return IsTransaction(command);
  if (name == "jobs") {
    return command == "commit" || command == "rollback" || command == "remove-hotfix" ||
           command == "check files";
  }
  if (name == "version") return false;
  if (name == "install-path") {
    // The commands that look at no installation.
    return command != "demo" && command != "message" && command != "check catalog" &&
           command != "check prereq" && command != "verify-payload";
  }
  // A new global option is listed under every command until it gets a rule above.
  return true;
}

// True when --json comes before any "--".
bool WantsJson(const std::vector<std::string>& args) {
  // Read from the raw arguments because a parse that fails may stop before options.json is set,
  // and the error must still come out in the form asked for.
  for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
    if (args[i] == "--json") return true;
  }
  return false;
}

// Prints a usage error (exit status 2) in the form asked for.
int UsageError(const std::string& command, const std::string& line, bool json) {
  // Used before or without a complete parse, so `command` may be empty and becomes null in the
  // JSON. The last argument of PrintOutcome is false where Main otherwise passes options.quiet, so
  // --quiet has no say in a usage error.
  Outcome out = NewOutcome(command);
  if (command.empty()) out.json["command"] = nullptr;
  out.Fail(kExitUsage, line);
  PrintOutcome(out, json, false);
  return out.exit_status;
}

std::string Quoted(const std::string& arg) {
  // An empty argument becomes "" so that it stays visible in the joined command line; one with a
  // blank, a tab or a quote is wrapped, and others stay as they are.
  return arg.find_first_of(" \t\"") == std::string::npos && !arg.empty() ? arg : '"' + arg + '"';
}

// Adds the subcommand `name` that sets `options.command` to `command`.
CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& command,
                     const std::string& description, Options& options) {
  CLI::App* sub = parent.add_subcommand(name, description);
  sub->group(Say("Help.Commands", "Commands"));
  // Runs during app.parse when this subcommand was chosen. `command` is captured by value because
  // the parameter is gone by then; `options` is captured by reference and must outlive the parse.
  sub->callback([&options, command] { options.command = command; });
  return sub;
}

// Keeps --selector as text, which ParseSelector reads after the parse, so that a wrong value gets
// its own explanation instead of CLI11's conversion error.
void AddSelector(CLI::App* sub, Options& options) {
  CLI::Option* sdk =
      sub->add_flag("--sdk", options.sdk, Say("Help.SdkSelector", "work on the SDK (selector 20)"));
  CLI::Option* selector =
      sub->add_option("--selector", options.selector_text,
                      Say("Help.Selector",
                          "10 the main installation (the default), 15 the SDK, its service-pack "
                          "log left as it is, 20 the SDK and its log (as --sdk)"))
          ->type_name("N");
  // CLI11 applies an exclusion in both directions. Main relies on it: it lets --sdk overwrite the
  // selector without looking for a clash.
  sdk->excludes(selector);
}

// Runs one command from start to end: language, app, parse, checks of the values, environment,
// log, Dispatch, output. Mistakes in usage return before the environment is applied or the log
// opened, so they leave neither touched, apart from KOVLanguage.
int Main(int argc, char** argv) {
  PrepareConsole();
  // Everything below reads this one list, the early scans, the parser and FindUsageMistake alike,
  // so they agree on what was typed.
  const std::vector<std::string> args = Utf8Arguments(argc, argv);
  SettleLanguage(args);
  Options options;

  CLI::App app(Say("Help.Description",
                   "kovinst: look at, commit or roll back the service pack of an installed "
                   "product tree, remove its hot fix, and check it."),
               "kovinst");
  // Subcommands copy their parent's help flag, option defaults, footer and fallthrough when they
  // are created, so these settings come before any subcommand is added.
  SayHelpWords(app);
  app.footer(Say("Help.Footer", kFooter));
  // Hands an option the subcommand does not know up to the app, so that "kovinst commit --json"
  // works like "kovinst --json commit". OptionsAt in Usage.cpp follows the same rule.
  app.fallthrough();
  app.require_subcommand(1);
  app.set_version_flag("--version", "kovinst " KOVINST_VERSION);
  // The pointer is kept because count() later tells an option that was not given from one given
  // empty.
  CLI::Option* install_path =
      app.add_option("--install-path", options.install_path,
                     Say("Help.InstallPath",
                         "the installation folders to search (stands for KOVInstallPath)"))
          ->type_name("PATHS");
  app.add_flag("--json", options.json, Say("Help.Json", "print the result as one JSON object"));
  // SettleLanguage has already acted on the value; the option is declared so that the parser
  // accepts it and the help lists it.
  app.add_option("--lang", options.lang,
                 Say("Help.Lang", "the catalogs' language (stands for KOVLanguage)"))
      ->type_name("LANG");
  app.add_option("--log", options.log_file,
                 Say("Help.Log", "append the command's messages to an install log"))
      ->type_name("FILE");
  app.add_flag(
      "--dry-run", options.dry_run,
      Say("Help.DryRun",
          "commit, rollback, remove-hotfix, install-sp, install-hotfix: list the changes, change "
          "nothing"));
  // Taken as text because the value may be a word or a number; ParseJobs turns it into
  // options.jobs after the parse.
  app.add_option("--jobs", options.jobs_text,
                 Say("Help.Jobs",
                     "commit, rollback, remove-hotfix, check files: the workers sharing the "
                     "work on the files (auto: one for each processor, at most 8)"))
      ->type_name("N|auto");
  CLI::Option* lock_timeout =
      app.add_option("--lock-timeout", options.lock_timeout_text,
                     Say("Help.LockTimeout",
                         "how long to wait for another transaction on the tree (0: do not wait; "
                         "by default as long as it lasts)"))
          ->type_name("SECONDS");
  app.add_flag("-q,--quiet", options.quiet,
               Say("Help.Quiet", "no progress line; in text mode no standard output"));
  app.add_flag("-v,--verbose", options.verbose,
               Say("Help.Verbose",
                   "with --dry-run: list the tool's own temporary files among the changes too"));

  const std::string sdks = Say("Help.TheSdks", "the SDK's");
  AddCommand(app, "status", "status",
             Say("Help.Status", "show the installation's levels, folders, products, SDK"), options);
  // The --sdk flags of several commands write the same options.sdk. They cannot mix, since
  // require_subcommand(1) admits exactly one command in a run.
  AddCommand(app, "products", "products", Say("Help.Products", "list the installed products"),
             options)
      ->add_flag("--sdk", options.sdk, sdks);
  AddCommand(app, "configs", "configs", Say("Help.Configs", "list the installed configurations"),
             options)
      ->add_flag("--sdk", options.sdk, sdks);
  AddSelector(AddCommand(app, "commit", "commit",
                         Say("Help.Commit", "make the pending service pack permanent"), options),
              options);
  AddSelector(AddCommand(app, "rollback", "rollback",
                         Say("Help.Rollback", "undo the pending service pack"), options),
              options);
  AddCommand(app, "remove-hotfix", "remove-hotfix",
             Say("Help.RemoveHotFix", "remove the installed hot fix"), options);
  // Added without AddCommand because "check" alone is no command: only the subcommands below it
  // set options.command, to names such as "check files".
  CLI::App* check =
      app.add_subcommand("check", Say("Help.Check", "check the installation or the machine"));
  check->group(Say("Help.Commands", "Commands"));
  check->require_subcommand(1);
  AddCommand(*check, "integrity", "check integrity",
             Say("Help.CheckIntegrity", "check that every component is at the service-pack level"),
             options)
      ->add_flag("--sdk", options.sdk, Say("Help.CheckTheSdk", "check the SDK"));
  AddCommand(
      *check, "files", "check files",
      Say("Help.CheckFiles", "check the installed files against what their packages delivered"),
      options)
      ->add_flag("--sdk", options.sdk, Say("Help.CheckTheSdk", "check the SDK"));
  AddCommand(*check, "prereq", "check prereq",
             Say("Help.CheckPrereq", "check the machine's prerequisites"), options)
      ->add_flag("--ddraw-required", options.ddraw_required,
                 Say("Help.Ddraw", "count a missing or old ddraw.dll as a failure"));
  AddCommand(*check, "sdk", "check sdk",
             Say("Help.CheckSdk", "tell which service-pack step the SDK needs"), options);
  AddCommand(*check, "catalog", "check catalog",
             Say("Help.CheckCatalog", "list a message catalog's malformed lines"), options)
      ->add_option("FILE", options.file, Say("Help.CatalogFile", "the catalog file (.msg)"))
      ->required();
  CLI::App* message =
      AddCommand(app, "message", "message",
                 Say("Help.Message", "print a catalog message, with a default text"), options);
  // CLI11 fills the positionals in the order they are added. In the footer's example KOVInsData is
  // the CATALOG, Commit.ErrOpenSPK the KEY, and SPK.list and denied are left for PARAM.
  message->add_option("CATALOG", options.catalog, Say("Help.CatalogName", "the catalog's name"))
      ->required();
  message->add_option("KEY", options.key, Say("Help.Key", "the message key"))->required();
  message->add_option("--default", options.default_text, Say("Help.Default", "the default text"))
      ->type_name("TEXT");
  message->add_option("PARAM", options.params,
                      Say("Help.Params", "the message's parameters {1}, {2}, ..."));
  AddCommand(app, "demo", "demo", Say("Help.Demo", "write a demo tree into a new or empty folder"),
             options)
      ->add_option("DIR", options.demo_dir, Say("Help.DemoDir", "the folder"))
      ->required();
  AddPayloadCommands(app, options);
  AddCommand(app, "verify-payload", "verify-payload",
             Say("Help.VerifyPayload",
                 "check a payload's signature against the trusted keys, and its files"),
             options)
      ->add_option("DIR", options.payload.folder, Say("Help.PayloadDir", "the payload folder"))
      ->required();
  AddInstallCommands(app, options);

  // Has to follow the last command added, or that one would keep the app's footer with the
  // examples. A group such as "check" does keep it; its subcommands get their own lists.
  for (CLI::App* sub : app.get_subcommands({})) {
    const std::vector<CLI::App*> inner = sub->get_subcommands({});
    if (inner.empty()) sub->footer(GlobalOptionsFooter(app, GlobalApplies, sub->get_name()));
    for (CLI::App* leaf : inner) {
      // GlobalApplies knows a nested command by its full name, "check files", not "files".
      const std::string name = sub->get_name() + " " + leaf->get_name();
      leaf->footer(GlobalOptionsFooter(app, GlobalApplies, name));
    }
  }

  const bool json = WantsJson(args);
  std::vector<const char*> argv_utf8;
  // The pointers lead into the strings of `args`, which is const and lives until Main returns.
  for (const std::string& arg : args) argv_utf8.push_back(arg.c_str());
  try {
    // --help and --version also leave the parse by an exception. CLI::Success derives from
    // CLI::ParseError, so its handler must stay first, or they would be reported as usage errors.
    app.parse(static_cast<int>(argv_utf8.size()), argv_utf8.data());
  } catch (const CLI::Success& e) {
    // --help, --version: written as the outcomes are, so that a lost write
    // is told with its reason.
    // Under --json they are one object, as every other outcome.
    std::ostringstream text;
    // exit() writes the help or version text to the stream it is given and returns the exit
    // status, so `text` catches it before anything is printed.
    const int status = app.exit(e, text, text);
    if (!json) {
      PrintText(text.str());
      return status;
    }
    Outcome out = NewOutcome("");
    out.json["command"] = nullptr;
    std::string said = text.str();
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    // CallForVersion is thrown for --version alone; any other success is stored as help.
    out.json[dynamic_cast<const CLI::CallForVersion*>(&e) ? "version" : "help"] = said;
    out.exit_status = status;
    PrintOutcome(out, true, false);
    return status;
  } catch (const CLI::ParseError& e) {
    std::string command;
    // Fills `command` even when it finds no mistake, so PlainParseError and the JSON can still
    // name the command.
    const std::string mistake = FindUsageMistake(app, args, &command);
    return UsageError(command, !mistake.empty() ? mistake : PlainParseError(e, command), json);
  }
  // The parser accepts this global flag with every command, so it is refused here rather than
  // passed on to a command that does not take it.
  if (options.dry_run && !IsTransaction(options.command)) {
    return UsageError(options.command,
                      Say("Usage.DryRun",
                          "--dry-run goes with commit, rollback, remove-hotfix, install-sp and "
                          "install-hotfix only"),
                      json);
  }
  options.has_install_path = install_path->count() > 0;
  // Only a value given as empty is an error; without the option the run goes on with
  // has_install_path false.
  if (options.has_install_path && options.install_path.empty()) {
    return UsageError(options.command,
                      Say("Usage.EmptyInstallPath",
                          "option '--install-path' is empty: give the installation folder"),
                      json);
  }
  std::string error;
  // ParseJobs also runs when --jobs was not given, so the default of jobs_text must be a text it
  // accepts. The timeout is parsed only when given; otherwise options.lock_timeout keeps its
  // default.
  if (!ParseJobs(options.jobs_text, &options.jobs, &error) ||
      (lock_timeout->count() > 0 &&
       !ParseLockTimeout(options.lock_timeout_text, &options.lock_timeout, &error))) {
    return UsageError(options.command, error, json);
  }
  // The test of the command must come first: get_option throws for an option that a subcommand
  // does not have, and of the commands set up here only these two have --selector.
  if (options.command == "commit" || options.command == "rollback") {
    if (app.get_subcommand(options.command)->get_option("--selector")->count() > 0 &&
        !ParseSelector(options.selector_text, &options.selector, &error)) {
      return UsageError(options.command, error, json);
    }
  }
  // For other commands --sdk stays a plain flag and the selector is left alone.
  if (options.sdk && (options.command == "commit" || options.command == "rollback" ||
                      options.command == "install-sp")) {
    options.selector = kovlayout::kSelectSdk;
  }
  // Starts after the program's name, which is put back when the log is opened. An argument like no
  // list is written "no list", so that it still reads as one.
  for (std::size_t i = 1; i < args.size(); ++i) {
    options.command_line += (i > 1 ? " " : "") + Quoted(args[i]);
  }

  // A failure from here on is no usage error: it ends with status 1 and is not logged, as the log
  // is not open yet.
  if (!ApplyEnvironment(options, &error)) {
    Outcome out = NewOutcome(options.command);
    out.Fail(kExitFailed, error);
    PrintOutcome(out, options.json, options.quiet);
    return out.exit_status;
  }
  CommandLog log;
  // Opened before Dispatch, so that a log which cannot be written stops the run before the command
  // does any work.
  if (!options.log_file.empty() &&
      !log.Open(options.log_file, "kovinst " + options.command_line, &error)) {
    Outcome out = NewOutcome(options.command);
    out.Fail(kExitFailed, error);
    PrintOutcome(out, options.json, options.quiet);
    return out.exit_status;
  }
  // With a log, the run must get as far as log.Close even when the reader of the output has gone;
  // EndAsClosedPipe then ends it at the bottom.
  if (!options.log_file.empty()) HoldClosedPipe();
  Outcome out = Dispatch(options);
  // Printed first, so that the log can say whether the output reached its reader.
  PrintOutcome(out, options.json, options.quiet);
  const int lost = StandardOutputError();
  // A closed pipe leaves the command's status as it is; with any other write error SayReportLost
  // decides it.
  const int status = lost == 0 || lost == EPIPE ? out.exit_status : SayReportLost(out, lost);
  log.Close(options, out, lost, status);
  // Must follow log.Close, or the log would miss its closing entry.
  if (lost == EPIPE) EndAsClosedPipe();
  return status;
}

}  // namespace

}  // namespace kovinst

int main(int argc, char** argv) {
  // Stays at failure when Main throws, since the assignment below is then never reached.
  int status = kovinst::kExitFailed;
  try {
    status = kovinst::Main(argc, argv);
  } catch (const std::exception& e) {
    kovinst::PrintError(kovinst::Say("Main.Internal", "internal error: {1}", {e.what()}));
  }
  // Output that did not reach its file is a failure, as with any tool; a
  // closed pipe has stopped the program with SIGPIPE before this.
  return kovinst::FinishStandardOutput() ? status : kovinst::kExitFailed;
}
