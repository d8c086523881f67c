// install-sp, install-hotfix: their subcommands on the command line.
#ifndef KOVINST_INSTALLCOMMANDS_H
#define KOVINST_INSTALLCOMMANDS_H

#include <CLI/CLI.hpp>

#include "Options.h"

namespace kovinst {

// Adds "install-sp" and "install-hotfix" to `app`, their arguments going to
// `options.install_payload` and `options.allow_unsigned`.
void AddInstallCommands(CLI::App& app, Options& options);

}  // namespace kovinst

#endif  // KOVINST_INSTALLCOMMANDS_H
