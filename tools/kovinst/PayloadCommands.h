// make-sp and make-hotfix: their subcommands on the command line.
#ifndef KOVINST_PAYLOADCOMMANDS_H
#define KOVINST_PAYLOADCOMMANDS_H

#include <CLI/CLI.hpp>

#include "Options.h"

namespace kovinst {

// Adds "make-sp" and "make-hotfix" to `app`, their options going to
// `options.payload`.
void AddPayloadCommands(CLI::App& app, Options& options);

}  // namespace kovinst

#endif  // KOVINST_PAYLOADCOMMANDS_H
