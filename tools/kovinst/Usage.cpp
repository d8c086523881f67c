/*
 * Turns a failed parse of the command line into one line of plain words, checks the values of
 * --jobs, --lock-timeout and --selector, and builds the list of global options for a command's
 * help. FindUsageMistake walks the arguments from left to right over the tree of CLI::App levels
 * and stops at the first mistake; Distance and Nearest supply its suggestions. When it returns an
 * empty string, PlainParseError rewords CLI11's own message, using the command the walk
 * recognised. Nothing is kept between calls: results go back as strings or through the pointers
 * passed in.
 */
#include "Usage.h"

#include <algorithm>
#include <cctype>

#include "KOVInsData.h"
#include "Texts.h"

namespace kovinst {

namespace {

// Edits from `a` to `b`: insertions, deletions, replacements and swaps of two
// neighbours ("stauts" is one swap from "status").
std::size_t Distance(const std::string& a, const std::string& b) {
  // d[i][j] holds the edits that turn the first i characters of `a` into the first j of `b`; the
  // extra row and column stand for the empty beginnings.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  // Against an empty beginning there is only deleting or inserting, so row and column 0 count up;
  // an empty `a` or `b` thus gives the other's length.
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // The guard keeps i - 2 and j - 2 in range. In "stauts" against "status" the pair "ut" for
      // "tu" costs 1 here, where two replacements would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// "'a' or 'b'", "'a', 'b' or 'c'", each name after `prefix`.
std::string Alternatives(const std::vector<std::string>& names, const std::string& prefix = "") {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A single name gets no separator, and an empty list gives "", which Unknown takes as no
    // suggestion.
    if (i > 0) text += i + 1 == names.size() ? Say("Usage.Or", " or ") : Say("Usage.Comma", ", ");
    text += Quote(prefix + names[i]);
  }
  return text;
}

// The options that hold at `level`: its own and, as the tool lets global
// options follow the command, its parents'.
std::vector<const CLI::Option*> OptionsAt(const CLI::App* level) {
  std::vector<const CLI::Option*> options;
  // The level's own options come first, so FindOption, which returns the first match, prefers them
  // to a parent's option of the same name.
  for (; level != nullptr; level = level->get_parent()) {
    for (const CLI::Option* option : level->get_options({})) {
      if (!option->get_positional()) options.push_back(option);
    }
  }
  return options;
}

const CLI::Option* FindOption(const std::vector<const CLI::Option*>& options,
                              const std::string& name) {
  for (const CLI::Option* option : options) {
    for (const std::string& l : option->get_lnames()) {
      // CLI11 keeps the names without their dashes; they are put back so that a long name is not
      // matched by a single dash.
      if ("--" + l == name) return option;
    }
    for (const std::string& s : option->get_snames()) {
      if ("-" + s == name) return option;
    }
  }
  return nullptr;
}

// What an unknown option might have been: for a single letter, the long
// options beginning with it that have no letter of their own ("-V" is
// "--version" where "--verbose" is "-v"); else the nearest long option.
std::string OptionSuggestion(const std::vector<const CLI::Option*>& options,
                             const std::string& typed) {
  std::vector<std::string> names;
  const bool letter = typed.size() == 2 && typed[0] == '-' && typed[1] != '-';
  for (const CLI::Option* option : options) {
    for (const std::string& l : option->get_lnames()) {
      if (!letter) {
        names.push_back("--" + l);
      } else if (option->get_snames().empty() &&
                 std::tolower(static_cast<unsigned char>(l[0])) ==
                     std::tolower(static_cast<unsigned char>(typed[1]))) {
        names.push_back("--" + l);
      }
    }
  }
  // One letter is too short to measure a distance, so all its candidates are offered: at the top
  // level "-J" gives "'--json' or '--jobs'".
  return Alternatives(letter ? names : Nearest(typed, names));
}

// `path` is empty or ends with a blank: "check " gives "kovinst check --help", "" gives "kovinst
// --help".
std::string SeeHelp(const std::string& path) {
  return Say("Usage.SeeHelp", " (see kovinst {1}--help)", {path});
}

// "unknown command 'x'; did you mean 'y'?", or with the help's hint.
std::string Unknown(const char* key, const char* english, const std::string& typed,
                    const std::string& suggestion, const std::string& path) {
  return Say(key, english, {Quote(typed)}) +
         (suggestion.empty() ? SeeHelp(path)
                             : Say("Usage.DidYouMean", "; did you mean {1}?", {suggestion}));
}

}  // namespace

std::vector<std::string> Nearest(const std::string& typed, const std::vector<std::string>& names) {
  // npos is the largest size_t, so the first name within the limit becomes the best so far.
  std::size_t best = std::string::npos;
  std::vector<std::string> nearest;
  for (const std::string& name : names) {
    // A beginning of three or more characters counts as one edit, however much is missing: "roll"
    // is really four from "rollback" and would be over the limit. The dashes of an option count
    // too, so "--l" qualifies.
    const bool prefix = typed.size() >= 3 && name.compare(0, typed.size(), typed) == 0;
    const std::size_t distance = prefix ? 1 : Distance(typed, name);
    // Two edits for a word of five letters or more, one for a shorter word.
    if (distance > (typed.size() >= 5 ? 2u : 1u) || distance >= name.size()) continue;
    // A nearer name discards those gathered so far; equally near ones are all kept, in the order
    // of `names`.
    if (distance < best) {
      best = distance;
      nearest.clear();
    }
    if (distance == best) nearest.push_back(name);
  }
  return nearest;
}

std::string FindUsageMistake(const CLI::App& app, const std::vector<std::string>& args,
                             std::string* command) {
  // `level` is the app or subcommand reached so far; `path` and *command grow with it. *command is
  // written only when a command is recognised, so the caller passes it in empty.
  const CLI::App* level = &app;
  std::string path;  // "check ", with its blank
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;  // the rest are a command's arguments
    // A lone "-" is not an option and goes on as a plain word.
    if (arg.size() > 1 && arg[0] == '-') {
      const std::size_t equal = arg.find('=');
      std::string name = arg.substr(0, equal);
      const std::vector<const CLI::Option*> options = OptionsAt(level);
      // "-qv" stands for "-q -v": the first letter that is no option is the mistake.
      if (name.size() > 2 && name[1] != '-' && equal == std::string::npos) {
        std::size_t at = 1;
        while (at < name.size() && FindOption(options, std::string("-") + name[at]) != nullptr)
          ++at;
        // Every letter is a known option; otherwise `at` rests on the first unknown one, and "-qx"
        // is reported as '-x'.
        if (at == name.size()) continue;
        name = std::string("-") + name[at];
      }
      const CLI::Option* option = FindOption(options, name);
      if (option == nullptr) {
        return Unknown("Usage.UnknownOption", "unknown option {1}", name,
                       OptionSuggestion(options, name), path);
      }
      // Catches "--jobs=". Without an equals sign `equal` is npos and npos + 1 wraps to 0, which
      // never equals the size of an argument that got this far.
      if (option->get_items_expected_min() > 0 && equal + 1 == arg.size()) {
        return Say("Usage.NeedsValue", "option {1} needs a value ({2})",
                   {Quote(name), option->get_type_name()});
      }
      if (option->get_items_expected_min() > 0 && equal == std::string::npos) {
        if (i + 1 >= args.size()) {
          return Say("Usage.NeedsValue", "option {1} needs a value ({2})",
                     {Quote(name), option->get_type_name()});
        }
        // Steps over the value, so that in "--log install.log commit" the file name is not taken
        // for a command.
        ++i;
      }
      continue;
    }
    // The empty filter asks CLI11 for all subcommands; the call without an argument would give
    // only those already parsed.
    const std::vector<const CLI::App*> subs = level->get_subcommands({});
    if (subs.empty()) continue;  // the command's own arguments
    const auto sub = std::find_if(subs.begin(), subs.end(),
                                  [&](const CLI::App* s) { return s->get_name() == arg; });
    if (sub == subs.end()) {
      std::vector<std::string> names;
      for (const CLI::App* s : subs) names.push_back(s->get_name());
      // The bare word is compared, but both names are shown with the path: "check fils" brings up
      // 'check files'.
      return Unknown("Usage.UnknownCommand", "unknown command {1}", path + arg,
                     Alternatives(Nearest(arg, names), path), path);
    }
    level = *sub;
    path += arg + " ";
    *command = path.substr(0, path.size() - 1);
  }
  // The arguments ran out or "--" was met. A level without subcommands is a complete command, so
  // the mistake is of another kind; otherwise a command is still to be named, as after "check"
  // alone.
  const std::vector<const CLI::App*> subs = level->get_subcommands({});
  if (subs.empty()) return "";
  std::string names;
  for (const CLI::App* sub : subs) names += (names.empty() ? "" : ", ") + sub->get_name();
  return (path.empty() ? Say("Usage.CommandRequired", "a command is required: {1}", {names})
                       : Say("Usage.NeedsOneOf", "{1} needs one of: {2}", {*command, names})) +
         SeeHelp(path);
}

std::string PlainParseError(const CLI::ParseError& error, const std::string& command) {
  const std::string path = command.empty() ? "" : command + " ";
  std::string what = error.what();
  // CLI11's words for the mistakes left: "The following argument was not
  // expected: x", "DIR is required" and "--sdk excludes --selector".
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr &&
      what.find(": ") != std::string::npos) {
    // Whatever follows the first ": " is quoted as one piece, even when it holds several
    // arguments.
    return Say("Usage.Extra", "{1} takes no argument {2}",
               {command.empty() ? "kovinst" : command, Quote(what.substr(what.find(": ") + 2))}) +
           SeeHelp(path);
  }
  const std::string required = " is required";
  const std::size_t excludes = what.find(" excludes ");
  // Only one word before " is required" matches: in "DIR is required" the first blank is at 3,
  // which is 15 - 12. A longer sentence keeps CLI11's wording.
  if (what.size() > required.size() &&
      what.compare(what.size() - required.size(), required.size(), required) == 0 &&
      what.find(' ') == what.size() - required.size()) {
    what = Say("Usage.Required", "{1} is required", {what.substr(0, what.find(' '))});
  } else if (excludes != std::string::npos && what.find(' ') == excludes) {
    // " excludes " is 10 characters long, so in "--sdk excludes --selector" the second name starts
    // at 5 + 10.
    what = Say("Usage.Excludes", "{1} excludes {2}",
               {what.substr(0, excludes), what.substr(excludes + 10)});
  }
  return path + what + SeeHelp(path);
}

std::string GlobalOptionsFooter(const CLI::App& app,
                                bool (*applies)(const std::string& name,
                                                const std::string& command),
                                const std::string& command) {
  std::string text = Say("Help.GlobalOptions", "Global options:");
  for (const CLI::Option* option : app.get_options({})) {
    // The list goes by long name, so front() below needs at least one.
    if (option->get_lnames().empty() || option->get_positional()) continue;
    const std::string& name = option->get_lnames().front();
    if (name == "help" || !applies(name, command)) continue;
    std::string names;
    for (const std::string& s : option->get_snames()) names += "-" + s + ", ";
    names += "--" + name;
    if (option->get_items_expected_min() > 0) names += " " + option->get_type_name();
    // Pads to 28 characters so that the descriptions line up: "-q, --quiet" has 11 and gets 17
    // blanks. Longer names still get one blank.
    names.append(names.size() < 28 ? 28 - names.size() : 1, ' ');
    text += "\n  " + names + option->get_description();
  }
  return text;
}

bool ParseSelector(const std::string& text, int* selector, std::string* error) {
  static const struct {
    const char* text;
    int value;
  } kSelectors[] = {{"10", 10}, {"15", 15}, {"20", 20}};
  for (const auto& known : kSelectors) {
    // The whole text must match, so "010" or " 10" is refused; *selector is then left as it was.
    if (text == known.text) {
      *selector = known.value;
      return true;
    }
  }
  *error = Say("Usage.Selector",
               "--selector takes 10 (the main installation), 15 (the SDK, its service-pack log "
               "left as it is) or 20 (the SDK and its service-pack log, as --sdk), not {1}",
               {Quote(text)});
  return false;
}

bool ParseLockTimeout(const std::string& text, int* seconds, std::string* error) {
  // A day at most: an administrator's wait, and far from any overflow.
  const int kMax = 86400;
  long long value = 0;
  // At most five digits keep `value` under 100000, so it cannot overflow: "99999" is read and then
  // refused by the range, a sixth digit is refused unread. Signs and blanks fail as well.
  bool digits = !text.empty() && text.size() <= 5;
  for (char c : text) {
    if (c < '0' || c > '9') digits = false;
    if (digits) value = value * 10 + (c - '0');
  }
  if (digits && value <= kMax) {
    *seconds = static_cast<int>(value);
    return true;
  }
  *error =
      Say("Usage.LockTimeout", "--lock-timeout takes a number of seconds from 0 to {1}, not {2}",
          {std::to_string(kMax), Quote(text)});
  return false;
}

bool ParseJobs(const std::string& text, int* jobs, std::string* error) {
  if (text == "auto") {
    *jobs = 0;
    return true;
  }
  int value = 0;
  bool digits = !text.empty() && text.size() <= 3;
  for (char c : text) {
    if (c < '0' || c > '9') digits = false;
    if (digits) value = value * 10 + (c - '0');
  }
  // "0" is refused, because 0 in *jobs already stands for "auto".
  if (digits && value >= 1 && value <= KOVInsData::kJobsMax) {
    *jobs = value;
    return true;
  }
  *error = Say("Usage.Jobs", "--jobs takes a number from 1 to {1} or auto, not {2}",
               {std::to_string(KOVInsData::kJobsMax), Quote(text)});
  return false;
}

}  // namespace kovinst
