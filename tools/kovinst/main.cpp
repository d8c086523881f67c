// kovinst: the administrator's command line over one installed product tree.
// This file parses the command line and runs the command; the commands live
// in their own files (Commands.h).
#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "PayloadCommands.h"
#include "Session.h"
#include "Terminal.h"

namespace kovinst {

namespace {

const char kFooter[] = R"(Examples:
  kovinst demo /tmp/kov-demo              write a demo tree to try the commands on
  kovinst --install-path /tmp/kov-demo/Product/win status
  kovinst rollback --dry-run              show what a rollback would change
  kovinst rollback                        roll the pending service pack back
  kovinst --json --log install.log commit --sdk
  kovinst check integrity
  kovinst message KOVInsData Commit.ErrOpenSPK --default "no list" SPK.list denied

The installation is the first folder of KOVInstallPath (';'-separated) that
holds control/PRESENT; --install-path stands for KOVInstallPath in this run.

Exit status: 0 success; 1 the operation failed or could not start;
2 bad usage; 3 done, but something needs action.
  commit          0 -> 0; -4, -5, -6 -> 1
  rollback        0 -> 0; 1 -> 3; -7 to -12 -> 1
  remove-hotfix   0 -> 0; -8, -9, -10 -> 1
  check integrity 1 -> 0; 2 -> 3; 0, -1 -> 1
  check prereq    0 -> 0; -17 -> 1
  check sdk       1 -> 0; -1 to -4 -> 3
  check catalog   no malformed line -> 0; any -> 1)";

// The commands that take --dry-run.
bool IsTransaction(const std::string& command) {
  return command == "commit" || command == "rollback" || command == "remove-hotfix";
}

Outcome Dispatch(const Options& options) {
  static const std::map<std::string, std::function<Outcome(const Options&)>> commands = {
      {"status", RunStatus},
      {"products", RunProducts},
      {"configs", RunProducts},
      {"commit", RunTransaction},
      {"rollback", RunTransaction},
      {"remove-hotfix", RunTransaction},
      {"check integrity", RunCheckIntegrity},
      {"check prereq", RunCheckPrereq},
      {"check sdk", RunCheckSdk},
      {"check catalog", RunCheckCatalog},
      {"message", RunMessage},
      {"demo", RunDemo},
      {"make-sp", RunMakePayload},
      {"make-hotfix", RunMakePayload},
  };
  return commands.at(options.command)(options);
}

// The usage error for a command line that names no known command, or ""
// when the commands are right and the error lies elsewhere. Options and the
// values of the global options are passed over.
std::string CommandError(const CLI::App& app, const std::vector<std::string>& args) {
  const CLI::App* level = &app;
  std::string path;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--install-path" || arg == "--lang" || arg == "--log") {
      ++i;
      continue;
    }
    if (!arg.empty() && arg[0] == '-') continue;
    const std::vector<const CLI::App*> subs = level->get_subcommands({});
    if (subs.empty()) return "";  // the command's own arguments
    const auto sub = std::find_if(subs.begin(), subs.end(),
                                  [&](const CLI::App* s) { return s->get_name() == arg; });
    if (sub == subs.end()) {
      return "unknown command \"" + path + arg + "\" (see kovinst " + path + "--help)";
    }
    level = *sub;
    path += arg + " ";
  }
  const std::vector<const CLI::App*> subs = level->get_subcommands({});
  if (subs.empty()) return "";
  std::string names;
  for (const CLI::App* sub : subs) names += (names.empty() ? "" : ", ") + sub->get_name();
  return (path.empty() ? std::string("a command is required: ") : path + "needs one of: ") + names +
         " (see kovinst " + path + "--help)";
}

std::string Quoted(const std::string& arg) {
  return arg.find_first_of(" \t\"") == std::string::npos && !arg.empty() ? arg : '"' + arg + '"';
}

// Adds the subcommand `name` that sets `options.command` to `command`.
CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& command,
                     const std::string& description, Options& options) {
  CLI::App* sub = parent.add_subcommand(name, description);
  sub->callback([&options, command] { options.command = command; });
  return sub;
}

void AddSelector(CLI::App* sub, Options& options) {
  CLI::Option* sdk = sub->add_flag("--sdk", options.sdk, "work on the SDK (selector 20)");
  CLI::Option* selector =
      sub->add_option("--selector", options.selector,
                      "installation selector: 10 the main installation (the default), any other "
                      "value the SDK; only 20 puts the SDK's service-pack log back")
          ->type_name("N");
  sdk->excludes(selector);
}

int Main(int argc, char** argv) {
  PrepareConsole();
  const std::vector<std::string> args = Utf8Arguments(argc, argv);
  Options options;

  CLI::App app(
      "kovinst: look at, commit or roll back the service pack of an installed product "
      "tree, remove its hot fix, and check it.",
      "kovinst");
  app.footer(kFooter);
  app.fallthrough();
  app.require_subcommand(1);
  app.set_version_flag("--version", "kovinst " KOVINST_VERSION);
  CLI::Option* install_path =
      app.add_option("--install-path", options.install_path,
                     "the installation folders to search (stands for KOVInstallPath)")
          ->type_name("PATHS");
  app.add_flag("--json", options.json, "print the result as one JSON object");
  app.add_option("--lang", options.lang, "the catalogs' language (stands for KOVLanguage)")
      ->type_name("LANG");
  app.add_option("--log", options.log_file, "append the command's messages to an install log")
      ->type_name("FILE");
  app.add_flag("--dry-run", options.dry_run,
               "commit, rollback, remove-hotfix: list the changes, change nothing");
  app.add_flag("-q,--quiet", options.quiet, "no progress line; in text mode no standard output");

  AddCommand(app, "status", "status", "show the installation's levels, folders, products, SDK",
             options);
  AddCommand(app, "products", "products", "list the installed products", options)
      ->add_flag("--sdk", options.sdk, "the SDK's");
  AddCommand(app, "configs", "configs", "list the installed configurations", options)
      ->add_flag("--sdk", options.sdk, "the SDK's");
  AddSelector(
      AddCommand(app, "commit", "commit", "make the pending service pack permanent", options),
      options);
  AddSelector(AddCommand(app, "rollback", "rollback", "undo the pending service pack", options),
              options);
  AddCommand(app, "remove-hotfix", "remove-hotfix", "remove the installed hot fix", options);
  CLI::App* check = app.add_subcommand("check", "check the installation or the machine");
  check->require_subcommand(1);
  AddCommand(*check, "integrity", "check integrity",
             "check that every component is at the service-pack level", options)
      ->add_flag("--sdk", options.sdk, "check the SDK");
  AddCommand(*check, "prereq", "check prereq", "check the machine's prerequisites", options)
      ->add_flag("--ddraw-required", options.ddraw_required,
                 "count a missing or old ddraw.dll as a failure");
  AddCommand(*check, "sdk", "check sdk", "tell which service-pack step the SDK needs", options);
  AddCommand(*check, "catalog", "check catalog", "list a message catalog's malformed lines",
             options)
      ->add_option("FILE", options.file, "the catalog file (.msg)")
      ->required();
  CLI::App* message = AddCommand(app, "message", "message",
                                 "print a catalog message, with a default text", options);
  message->add_option("CATALOG", options.catalog, "the catalog's name")->required();
  message->add_option("KEY", options.key, "the message key")->required();
  message->add_option("--default", options.default_text, "the default text")->type_name("TEXT");
  message->add_option("PARAM", options.params, "the message's parameters {1}, {2}, ...");
  AddCommand(app, "demo", "demo", "write a demo tree into a new or empty folder", options)
      ->add_option("DIR", options.demo_dir, "the folder")
      ->required();
  AddPayloadCommands(app, options);

  std::vector<const char*> argv_utf8;
  for (const std::string& arg : args) argv_utf8.push_back(arg.c_str());
  try {
    app.parse(static_cast<int>(argv_utf8.size()), argv_utf8.data());
  } catch (const CLI::Success& e) {
    return app.exit(e);  // --help, --version
  } catch (const CLI::ParseError& e) {
    const std::string command_error = CommandError(app, args);
    PrintError(!command_error.empty() ? command_error
                                      : std::string(e.what()) + " (see kovinst --help)");
    return kExitUsage;
  }
  if (options.dry_run && !IsTransaction(options.command)) {
    PrintError("--dry-run goes with commit, rollback and remove-hotfix only");
    return kExitUsage;
  }
  options.has_install_path = install_path->count() > 0;
  if (options.sdk && (options.command == "commit" || options.command == "rollback")) {
    options.selector = kSelectorSdk;
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    options.command_line += (i > 1 ? " " : "") + Quoted(args[i]);
  }

  std::string error;
  if (!ApplyEnvironment(options, &error)) {
    PrintError(error);
    return kExitFailed;
  }
  CommandLog log;
  if (!options.log_file.empty() &&
      !log.Open(options.log_file, "kovinst " + options.command_line, &error)) {
    Outcome out = NewOutcome(options.command);
    out.Fail(kExitFailed, error);
    PrintOutcome(out, options.json, options.quiet);
    return out.exit_status;
  }
  Outcome out = Dispatch(options);
  log.Close(options, out);
  PrintOutcome(out, options.json, options.quiet);
  return out.exit_status;
}

}  // namespace

}  // namespace kovinst

int main(int argc, char** argv) {
  try {
    return kovinst::Main(argc, argv);
  } catch (const std::exception& e) {
    kovinst::PrintError(std::string("internal error: ") + e.what());
    return kovinst::kExitFailed;
  }
}
