// kovinst's command line: help, version, bad usage, no installation, and the
// message command.
#include "ToolTest.h"

namespace kovtest {
namespace {

// Runs kovinst as a separate process with tables of argument lists and compares its exit status,
// its two output streams and its JSON object with what each case expects. Kovinst() takes the
// arguments and returns those three things; Json() reads the object from a result. Several tables
// are run twice, as text and with --json in front, to show that both forms tell the same story.
// Tests that need an installation call MakeDemo() first, and ScopedEnv objects hold environment
// variables for one scope, so they must outlive the runs that depend on them. Across the tables,
// status 2 stands for a bad command line and 1 for a well-formed command that failed.
class UsageTest : public ToolTest {};

TEST_F(UsageTest, HelpAndVersion) {
  ProcessResult result = Kovinst({"--help"});
  EXPECT_EQ(result.exit_status, 0);
  // Samples from different parts of the help: the examples, the exit-status table with its
  // alignment spaces, and command names. A changed column width in that table fails here too.
  for (const char* part : {"Examples:", "kovinst demo", "rollback --dry-run", "Exit status:",
                           "rollback        0 -> 0; 1 -> 3", "remove-hotfix", "check"}) {
    EXPECT_TRUE(Contains(result.out, part)) << part << "\n" << result.out;
  }
  result = Kovinst({"--version"});
  EXPECT_EQ(result.exit_status, 0);
  // rfind with position 0 can match only at the very start, so this is a prefix test; the version
  // that follows the name is left open.
  EXPECT_EQ(result.out.rfind("kovinst ", 0), 0u) << result.out;
  EXPECT_EQ(Lines(result.out).size(), 1u) << result.out;
}

// Each case runs as text and with --json: the same error line, and with
// --json one object on standard output that carries it.
TEST_F(UsageTest, BadUsageSaysWhatInPlainWordsAndExitsWith2) {
  struct Case {
    std::vector<std::string> args;
    std::string says;        // the whole error line after "kovinst: ", or its start
    nlohmann::json command;  // JSON "command"
  } cases[] = {
      {{"stauts"}, "unknown command 'stauts'; did you mean 'status'?", nullptr},
      {{"rollbak"}, "unknown command 'rollbak'; did you mean 'rollback'?", nullptr},
      {{"check", "integ"},
       "unknown command 'check integ'; did you mean 'check integrity'?",
       "check"},
      {{"frobnicate"}, "unknown command 'frobnicate' (see kovinst --help)", nullptr},
      {{"stat"}, "unknown command 'stat'; did you mean 'status'?", nullptr},
      {{"check", "x"}, "unknown command 'check x' (see kovinst check --help)", "check"},
      {{"--dryrun", "rollback"}, "unknown option '--dryrun'; did you mean '--dry-run'?", nullptr},
      {{"-l", "x", "status"},
       "unknown option '-l'; did you mean '--lang', '--log' or '--lock-timeout'?",
       nullptr},
      {{"--jsn", "status"}, "unknown option '--jsn'; did you mean '--json'?", nullptr},
      {{"status", "--bogus"}, "unknown option '--bogus' (see kovinst status --help)", "status"},
      {{"-V"}, "unknown option '-V'; did you mean '--version'?", nullptr},
      {{"--verison"}, "unknown option '--verison'; did you mean '--version'?", nullptr},
      {{"-x"}, "unknown option '-x' (see kovinst --help)", nullptr},
      {{"--install-path"}, "option '--install-path' needs a value (PATHS)", nullptr},
      {{"--install-path=", "status"}, "option '--install-path' needs a value (PATHS)", nullptr},
      {{"-qx", "status"}, "unknown option '-x' (see kovinst --help)", nullptr},
      {{"status", "extra"},
       "status takes no argument 'extra' (see kovinst status --help)",
       "status"},
      {{"--install-path", "", "status"},
       "option '--install-path' is empty: give the installation folder",
       "status"},
      {{}, "a command is required: status, products", nullptr},
      {{"check"}, "check needs one of: integrity, files, prereq, sdk, catalog", "check"},
      {{"check", "catalog"}, "check catalog FILE is required", "check catalog"},
      {{"demo"}, "demo DIR is required", "demo"},
      {{"message", "KOVInsData"}, "message KEY is required", "message"},
      {{"rollback", "--sdk", "--selector", "15"}, "rollback --sdk excludes --selector", "rollback"},
      {{"commit", "--selector"}, "option '--selector' needs a value (N)", "commit"},
      {{"commit", "--selector", "ten"},
       "--selector takes 10 (the main installation), 15 (the SDK, its service-pack log left as "
       "it is) or 20 (the SDK and its service-pack log, as --sdk), not 'ten'",
       "commit"},
      {{"rollback", "--selector", "11"}, "--selector takes 10 (the main installation)", "rollback"},
      {{"rollback", "--jobs", "0"},
       "--jobs takes a number from 1 to 64 or auto, not '0'",
       "rollback"},
      {{"commit", "--jobs", "65"},
       "--jobs takes a number from 1 to 64 or auto, not '65'",
       "commit"},
      {{"--jobs", "many", "remove-hotfix"},
       "--jobs takes a number from 1 to 64 or auto",
       "remove-hotfix"},
      {{"rollback", "--lock-timeout", "-1"},
       "--lock-timeout takes a number of seconds from 0 to 86400, not '-1'",
       "rollback"},
      {{"--lock-timeout", "1.5", "install-sp", "SP4"},
       "--lock-timeout takes a number of seconds from 0 to 86400, not '1.5'",
       "install-sp"},
      {{"--lock-timeout", "86401", "commit"},
       "--lock-timeout takes a number of seconds from 0 to 86400, not '86401'",
       "commit"},
      {{"--dry-run", "check", "integrity"},
       "--dry-run goes with commit, rollback, remove-hotfix, install-sp and install-hotfix only",
       "check integrity"},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& arg : c.args) what += arg + " ";
    const ProcessResult result = Kovinst(c.args);
    ExpectCleanRun(result, what);
    EXPECT_EQ(result.exit_status, 2) << what;
    EXPECT_EQ(result.err.rfind("kovinst: " + c.says, 0), 0u) << what << ": " << result.err;
    EXPECT_EQ(result.out, "") << what;

    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult json = Kovinst(args);
    EXPECT_EQ(json.exit_status, 2) << what;
    EXPECT_EQ(json.err, result.err) << what;
    const nlohmann::json doc = Json(json);
    EXPECT_EQ(doc["exit_status"], 2) << what;
    EXPECT_EQ(doc["command"], c.command) << what;
    EXPECT_EQ(doc["result"], nullptr) << what;
    EXPECT_EQ("kovinst: " + doc.value("error", std::string()) + "\n", result.err) << what;
  }
}

TEST_F(UsageTest, ACommandsHelpListsTheGlobalOptionsThatApplyToIt) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lists;
    // Options that must be absent because they mean nothing for the command: check integrity has
    // no --dry-run, and demo has neither that nor --install-path.
    std::vector<std::string> leaves_out;
  } cases[] = {
      {{"rollback", "--help"},
       {"--selector N", "Global options:", "--dry-run", "--json", "--log FILE", "--quiet",
        "--install-path PATHS"},
       {"--version"}},
      {{"check", "integrity", "--help"}, {"--sdk", "--json", "--install-path"}, {"--dry-run"}},
      {{"demo", "--help"}, {"DIR", "--json"}, {"--dry-run", "--install-path"}},
  };
  for (const Case& c : cases) {
    const ProcessResult result = Kovinst(c.args);
    EXPECT_EQ(result.exit_status, 0) << c.args[0];
    for (const std::string& part : c.lists) {
      EXPECT_TRUE(Contains(result.out, part)) << part << "\n" << result.out;
    }
    // The search covers the whole help text, so naming a left-out option in a description or an
    // example fails as well.
    for (const std::string& part : c.leaves_out) {
      EXPECT_FALSE(Contains(result.out, part)) << part << "\n" << result.out;
    }
  }
}

TEST_F(UsageTest, NoInstallationFoundSaysWhatIsWrongWithEachFolder) {
  // The demo is needed for the case that passes its root folder, which lies above the real
  // installation and must lead to a suggestion of install_path_.
  MakeDemo();
  // Each folder made here stops the search at a different point: no control folder, an empty
  // control folder, a control folder without PRESENT, and a plain file where a folder is expected.
  tree_.MakeFolder("bare");
  tree_.MakeFolder("empty/control");
  tree_.Write("other/control/TOC", "not the table");
  tree_.Write("file", "a file");
  // A null value removes the variable. Otherwise a KOVInstallPath set on the machine running the
  // tests would change the first case, which expects it unset.
  ScopedEnv unset("KOVInstallPath", nullptr);
  // "none" is never created, so it serves as the folder that does not exist.
  const std::string none = tree_.Path("none"), bare = tree_.Path("bare");
  struct Case {
    std::vector<std::string> args;
    // When the path lists several folders separated by semicolons, the message quotes the whole
    // path and then gives a reason for each folder in the same order, as the last case spells out.
    std::string says;
  } cases[] = {
      {{"status"}, "no installation found: KOVInstallPath is not set"},
      {{"--install-path", none, "status"}, none + " does not exist"},
      {{"--install-path", tree_.Path("file"), "status"}, tree_.Path("file") + " is a file"},
      {{"--install-path", bare, "commit"}, bare + " has no control folder"},
      {{"--install-path", tree_.Path("empty"), "status"},
       tree_.Path("empty/control") + " is empty"},
      {{"--install-path", tree_.Path("other"), "status"},
       tree_.Path("other/control") + " holds no PRESENT"},
      {{"--install-path", DemoPath(""), "status"},
       "holds no installation; did you mean " + install_path_ + "?"},
      {{"--install-path", none + ";" + bare, "rollback"},
       "\"" + none + ";" + bare + "\": " + none + " does not exist; " + bare +
           " has no control folder"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = Kovinst(c.args);
    ExpectCleanRun(result, c.says);
    // Status 1, not 2: the command line was correct, the installation was not there.
    EXPECT_EQ(result.exit_status, 1) << c.says;
    EXPECT_TRUE(Contains(result.err, "no installation found")) << result.err;
    EXPECT_TRUE(Contains(result.err, c.says)) << result.err;
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const nlohmann::json doc = Json(Kovinst(args));
    // The JSON carries both numbers: -2 is the result code that "meaning" puts into words, while
    // the process itself still exits with 1.
    EXPECT_EQ(doc["result"], -2) << c.says;
    EXPECT_EQ(doc["meaning"], "no installation found") << c.says;
    EXPECT_EQ(doc["exit_status"], 1) << c.says;
  }
}

TEST_F(UsageTest, InstallPathFromTheEnvironmentAndADamagedTableOfContents) {
  MakeDemo();
  {
    // The first folder in the list does not exist, so the run succeeds only if the search goes on
    // to the second. The enclosing block ends the variable's life before the damaged files are
    // tried.
    ScopedEnv env("KOVInstallPath", (tree_.Path("none") + ";" + install_path_).c_str());
    const ProcessResult result = Kovinst({"--json", "status"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(Json(result)["installation"]["folder"], install_path_);
  }
  const std::string present = DemoPath("Product/win/control/PRESENT");
  struct Case {
    std::string content;
    std::string says;  // after the path
  } cases[] = {
      {"KOVINS-PRESENT 1\nnonsense record\n", ", line 2: unknown record \"nonsense\""},
      {"", ", line 1: empty file"},
  };
  for (const Case& c : cases) {
    // The same file as present above, here named relative to the test tree. Each case overwrites
    // what the one before it left.
    tree_.Write("demo/Product/win/control/PRESENT", c.content);
    const ProcessResult result = OnDemo({"status"});
    ExpectCleanRun(result, "a damaged PRESENT");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err.rfind("kovinst: cannot load the table of contents " + present + c.says, 0),
              0u)
        << result.err;
    // First and last occurrence coincide only if the path appears once; the check before this one
    // has already shown that it appears at all.
    EXPECT_EQ(result.err.find(present), result.err.rfind(present))
        << "the path once: " << result.err;
    // The file opens without trouble and only its content is wrong, so a message about opening
    // would mislead the user.
    EXPECT_FALSE(Contains(result.err, "Cannot open")) << result.err;
  }
}

TEST_F(UsageTest, MessageFromACatalogWithItsDefaultAndLanguage) {
  // Blank exists but is empty, and the table expects it to give "No default message", the same
  // text as a message without any default.
  tree_.Write("catalogs/Demo.msg",
              "Greeting = \"Hello {1}, you have {2} files\";\nBlank = \"\";\n");
  // The language folder sits inside the catalog folder and keeps the file name, so --lang fr turns
  // "Hello Ann, you have {2} files" into "Bonjour Ann".
  tree_.Write("catalogs/fr/Demo.msg", "Greeting = \"Bonjour {1}\";\n");
  // A folder under a catalog's name makes a catalog that is found but cannot be read. Unlike a
  // missing catalog, this is a failure with status 1, and even --default does not replace the "No
  // message" text.
  tree_.MakeFolder("catalogs/Broken.msg");
  ScopedEnv path("KOVMsgCatalogPath", tree_.Path("catalogs").c_str());
  struct Case {
    // Arguments after the key fill {1}, {2} and so on; a placeholder without an argument stays as
    // written, so passing only "Ann" leaves {2} in the text.
    std::vector<std::string> args;
    int exit_status;
    std::string text;  // JSON "result"
  } cases[] = {
      {{"message", "Demo", "Greeting", "Ann", "3"}, 0, "Hello Ann, you have 3 files"},
      {{"message", "Demo", "Greeting", "Ann"}, 0, "Hello Ann, you have {2} files"},
      {{"--lang", "fr", "message", "Demo", "Greeting", "Ann"}, 0, "Bonjour Ann"},
      {{"message", "Demo", "Missing", "--default", "Fallback"}, 0, "Fallback"},
      {{"message", "Demo", "Blank"}, 0, "No default message"},
      {{"message", "NoSuchCatalog", "Greeting", "--default", "D"}, 0, "D"},
      {{"message", "NoSuchCatalog", "Greeting"}, 0, "No default message"},
      {{"message", "Broken", "Greeting", "--default", "D"}, 1, "No message"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = Kovinst(c.args);
    // Picks the catalog name out of the arguments: it is at index 1 after "message", or at index 3
    // when "--lang fr" stands in front. Broken counts as found. A new case with other leading
    // options would need this index adjusted.
    const bool found = c.args[c.args[0] == "--lang" ? 3 : 1] != "NoSuchCatalog";
    if (found) ExpectCleanRun(result, c.text);
    // Standard error must be empty exactly when the catalog was found and the command succeeded; a
    // missing catalog warns although its status is 0.
    EXPECT_EQ(result.err.empty(), found && c.exit_status == 0) << c.text << ": " << result.err;
    if (!found) {
      EXPECT_EQ(result.err,
                "kovinst: warning: no catalog NoSuchCatalog was found on the catalog "
                "path: the default text is shown\n");
    }
    EXPECT_EQ(result.exit_status, c.exit_status) << c.text;
    EXPECT_EQ(result.out, c.text + "\n") << c.text;
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const nlohmann::json doc = Json(Kovinst(args));
    EXPECT_EQ(doc["result"], c.text);
    EXPECT_EQ(doc["catalog_found"], found) << c.text;
    EXPECT_TRUE(doc["meaning"].is_string()) << doc;
  }
}

}  // namespace
}  // namespace kovtest

namespace kovtest {
namespace {

// The tool's own texts follow the catalogs' language: --lang, KOVLanguage or
// the locale, as the library's messages do.
TEST_F(UsageTest, TheToolSpeaksTheCatalogsLanguage) {
  // One demo serves all the cases and the integrity check at the end. That works because the table
  // only reads, asks for help, fails on a bad word or uses --dry-run; a real rollback would spoil
  // the later expectations.
  MakeDemo();
  struct Case {
    std::vector<std::string> args;
    const char* language;  // KOVLanguage; null: unset, the locale is French
    int exit_status;
    std::string says;  // on standard output or error
  } cases[] = {
      {{"--lang", "fr", "status"}, "en", 0, "Dossier parent        " + DemoPath("Product")},
      {{"status"}, "fr", 0, "Tables des matières   4\n"},
      {{"status"}, nullptr, 0, "Niveau GA             R2026\n"},
      {{"--lang", "fr", "stauts"},
       "en",
       2,
       "kovinst: unknown command 'stauts' ; vouliez-vous dire 'status' ?"},
      {{"--dry-run", "rollback"}, "fr", 0, "Résultat : 0 (le Service Pack serait annulé)\n"},
      {{"rollback", "--help"}, "fr", 0, "Options globales :\n"},
      {{"--help"}, "fr", 0, "Utilisation: kovinst [OPTIONS] COMMANDE\n"},
      {{"--lang", "en", "status"}, "fr", 0, "Parent folder         "},
  };
  for (const Case& c : cases) {
    ScopedEnv language("KOVLanguage", c.language);
    // LC_ALL is set only when KOVLanguage is not, so the locale decides in that one case. The
    // first and last cases set --lang against KOVLanguage and show that the option wins.
    ScopedEnv locale("LC_ALL", c.language == nullptr ? "fr_FR.UTF-8" : nullptr);
    std::vector<std::string> args = {"--install-path", install_path_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult result = Kovinst(args);
    // --help is the last argument both alone and after a command, so looking at the end covers
    // both forms.
    if (args.back() != "--help") ExpectCleanRun(result, c.says);  // the help has blank lines
    EXPECT_EQ(result.exit_status, c.exit_status) << c.says;
    // The two streams are joined because the misspelt command answers on standard error and the
    // other cases on standard output.
    EXPECT_TRUE(Contains(result.out + result.err, c.says)) << c.says << "\n"
                                                           << result.out << result.err;
  }
  // The loop's variables ended with each pass, so the language is set again. The JSON keys stay
  // English while the text under "meaning" is translated.
  ScopedEnv language("KOVLanguage", "fr");
  const nlohmann::json doc = Json(OnDemo({"--json", "check", "integrity"}));
  EXPECT_EQ(doc["meaning"], "tous les composants sont au niveau du Service Pack") << doc;
}

}  // namespace
}  // namespace kovtest
