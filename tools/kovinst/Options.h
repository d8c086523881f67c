// The parsed command line of kovinst: the global options, the command and
// its own arguments.
#ifndef KOVINST_OPTIONS_H
#define KOVINST_OPTIONS_H

#include <string>
#include <vector>

#include "PayloadOptions.h"
#include "Selector.h"

namespace kovinst {

struct Options {
  // Global options.
  bool has_install_path = false;
  std::string install_path;  // stands for KOVInstallPath in this run
  bool json = false;
  std::string lang;      // KOVLanguage for this run; empty: unchanged
  std::string log_file;  // empty: no log
  bool dry_run = false;
  bool quiet = false;
  bool verbose = false;  // a dry run lists the tool's own temporary files too
  // --jobs as typed, and the transactions' workers it gives (SetJobs: 0 the
  // machine's processors).
  std::string jobs_text = "auto";
  int jobs = 0;
  // --lock-timeout as typed, and the seconds it gives (-1: wait as long as
  // another transaction holds the lock).
  std::string lock_timeout_text;
  int lock_timeout = -1;

  // The command, as typed: "status", "check integrity", ...
  std::string command;
  // The command line as typed, for the log's opening block.
  std::string command_line;

  bool sdk = false;                       // products, configs, check integrity
  int selector = kovlayout::kSelectMain;  // commit, rollback (--sdk gives 20)
  std::string selector_text;              // --selector as typed
  bool ddraw_required = false;            // check prereq
  std::string file;                       // check catalog
  std::string catalog;                    // message
  std::string key;
  std::string default_text;
  std::vector<std::string> params;
  std::string demo_dir;         // demo
  PayloadOptions payload;       // make-sp, make-hotfix
  std::string install_payload;  // install-sp, install-hotfix
  bool allow_unsigned = false;
};

}  // namespace kovinst

#endif  // KOVINST_OPTIONS_H
