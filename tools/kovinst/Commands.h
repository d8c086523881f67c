// The commands of kovinst. Each runs one command on the parsed options and
// hands back its outcome; none prints anything itself.
#ifndef KOVINST_COMMANDS_H
#define KOVINST_COMMANDS_H

#include "Options.h"
#include "Output.h"

class KOVOverlayFileSystem;

namespace kovinst {

// StatusCommands.cpp
Outcome RunStatus(const Options& options);
Outcome RunProducts(const Options& options);  // "products" and "configs"

// TransactionCommands.cpp: "commit", "rollback", "remove-hotfix", with --dry-run.
Outcome RunTransaction(const Options& options);
// The changes a dry run's overlay kept, added to `out` (lines, and the JSON's
// "changes").
void AddDryRunChanges(const KOVOverlayFileSystem& overlay, const Options& options, Outcome& out);

// InstallCommands.cpp: "install-sp", "install-hotfix", with --dry-run.
Outcome RunInstall(const Options& options);

// CheckCommands.cpp
Outcome RunCheckIntegrity(const Options& options);
Outcome RunCheckFiles(const Options& options);
Outcome RunCheckPrereq(const Options& options);
Outcome RunCheckSdk(const Options& options);
Outcome RunCheckCatalog(const Options& options);

// MessageCommand.cpp
Outcome RunMessage(const Options& options);

// PayloadCommands.cpp: "make-sp", "make-hotfix".
Outcome RunMakePayload(const Options& options);

// VerifyPayloadCommand.cpp
Outcome RunVerifyPayload(const Options& options);

// DemoCommand.cpp
Outcome RunDemo(const Options& options);

}  // namespace kovinst

#endif  // KOVINST_COMMANDS_H
