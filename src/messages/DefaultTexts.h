// The library's own text of each message it writes from the catalog
// "KOVInsData": what shows when no catalog holds a text for the key. Each is
// written as the catalog writes its texts, {1} to {9} where the parameters
// go, and the shipped English catalog holds the same text for the key, so
// that the output is the same with and without it (a test compares them:
// a text changed here and not there, or there and not here, fails it).
//
// A key that is not here has no default of the library's own: the caller
// passes an empty one, or its call composes one of its own.
#ifndef QXINSTDATA_MESSAGES_DEFAULTTEXTS_H
#define QXINSTDATA_MESSAGES_DEFAULTTEXTS_H

#include "KOVMsg.h"
#include "KOVUnicodeString.h"

// One row of the table of default texts. Both members point to string literals, so a row owns
// nothing, and its pointers stay valid for the whole run of the program.
struct KOVInsDefault {
  // Compared byte for byte, letter case included. In most keys the part before the dot names the
  // operation and the part after it the message, so that InstallSP.ErrRecord and
  // InstallHFX.ErrRecord are the same message for two operations. The keys of the memory, network
  // adapter and DLL checks have no dot. A changed key also has to be changed at its callers, since
  // a key that is not found gives an empty default and no error.
  const char* key;
  // The number in braces is the position in the caller's parameter list, counted from 1, not the
  // order in the sentence: InstallSP.ErrOtherPayload shows {2}, {3} and {4} before {1}. Rewording
  // may move the places but must not renumber them. Line ends belong to the text: Commit.ErrRecord
  // ends its own line, while the CheckFiles texts, the language names and the two ErrTable texts
  // do not. Blanks count too, such as the one before the line feed in Commit.ErrOpenSPK.
  const char* text;
};

// Being inline, this is one table for the whole program, however many sources include the header.
// Its length comes from the rows, so a new row needs no count changed. Keys must be unique, as the
// search stops at the first match. Messages with similar names may take different parameters:
// ErrInterrupted uses two, ErrInterruptedInstall six. For example, Commit.ErrLockTimeout with a
// lock's path and 30 reads "Another transaction still holds the lock <path> after 30 s". A text
// that gains a place needs a caller that passes one more value.
inline constexpr KOVInsDefault kKOVInsDefaults[] = {
    {"Data.ErrOpenPresent", "Cannot open file {1}\n"},
    {"GetLanguages.French", "French"},
    {"GetLanguages.German", "German"},
    {"GetLanguages.Italian", "Italian"},
    {"GetLanguages.Japanese", "Japanese"},
    {"GetLanguages.Chinese", "Simplified Chinese"},
    {"GetLanguages.Korean", "Korean"},
    {"GetFonts", "Language-indexed fonts"},
    {"Commit.ErrOpenSPK", "Error Commit - Cannot open file {1} : {2} \n"},
    {"Commit.ErrNoControl", "Error Commit - File {1} is not found \n"},
    {"Commit.ErrOpenControl", "Error Commit - Cannot open file {1} : {2}\n"},
    {"Commit.ErrRecord", "Error Commit - Cannot use file {1} : {2}\n"},
    {"Commit.ErrLockTimeout",
     "Error Commit - Another transaction still holds the lock {1} after {2} s: nothing was "
     "changed\n"},
    {"Commit.ErrLockStopped",
     "Error Commit - Stopped on request while waiting for the lock {1}: nothing was changed\n"},
    {"Commit.ErrControlLink",
     "Error Commit - The control folder {1} lies out of the installation through a link\n"},
    {"Commit.ErrInterrupted",
     "Error Commit - An interrupted {1} of this installation is not finished: run it again first "
     "({2})\n"},
    {"Commit.ErrInterruptedInstall",
     "Error Commit - An interrupted {1} of the payload {2} (level {3}) from {4} is not finished: "
     "run it again with that payload to finish it, or back it out with {5} ({6})\n"},
    {"Commit.ErrStopped",
     "Error Commit - Stopped on request; run the same command again to finish\n"},
    {"Commit.WarnSkippedEntry", "Warning Commit - Entry {1} of {2} was left alone: {3}\n"},
    {"Commit.WarnStepFailed", "Warning Commit - File {1} could not be changed: {2}\n"},
    {"Commit.ErrIncomplete",
     "Error Commit - {1} file steps failed: remove their cause and run the same operation again\n"},
    {"Rollback.ErrOpenSPK", "Error Rollback - Cannot open file {1} : {2} \n"},
    {"Rollback.ErrNoControl", "Error Rollback - File {1} is not found \n"},
    {"Rollback.ErrOpenControl", "Error Rollback - Cannot open file {1} : {2}\n"},
    {"Rollback.ErrUpdatePresent", "Error Rollback - Cannot update file {1} : {2}\n"},
    {"Rollback.ErrRecord", "Error Rollback - Cannot use file {1} : {2}\n"},
    {"Rollback.ErrLockTimeout",
     "Error Rollback - Another transaction still holds the lock {1} after {2} s: nothing was "
     "changed\n"},
    {"Rollback.ErrLockStopped",
     "Error Rollback - Stopped on request while waiting for the lock {1}: nothing was changed\n"},
    {"Rollback.ErrControlLink",
     "Error Rollback - The control folder {1} lies out of the installation through a link\n"},
    {"Rollback.ErrInterrupted",
     "Error Rollback - An interrupted {1} of this installation is not finished: run it again first "
     "({2})\n"},
    {"Rollback.ErrInterruptedInstall",
     "Error Rollback - An interrupted {1} of the payload {2} (level {3}) from {4} is not finished: "
     "run it again with that payload to finish it, or back it out with {5} ({6})\n"},
    {"Rollback.ErrStopped",
     "Error Rollback - Stopped on request; run the same command again to finish\n"},
    {"Rollback.WarnSkippedEntry", "Warning Rollback - Entry {1} of {2} was left alone: {3}\n"},
    {"Rollback.WarnStepFailed", "Warning Rollback - File {1} could not be changed: {2}\n"},
    {"Rollback.ErrIncomplete",
     "Error Rollback - {1} file steps failed: remove their cause and run the same operation "
     "again\n"},
    {"Rollback.ErrBackOutIncomplete",
     "Error Rollback - {1} file steps failed while the interrupted install was backed out: remove "
     "their cause and run the same operation again to finish backing it out\n"},
    {"Rollback.ErrBackOutStopped",
     "Error Rollback - Stopped on request while the interrupted install was backed out; run the "
     "same command again to finish backing it out\n"},
    {"RemoveHFX.ErrNoControl", "Error Removing hot fix - File {1} is not found \n"},
    {"RemoveHFX.ErrOpenControl", "Error Removing hot fix - Cannot open file {1} : {2}\n"},
    {"RemoveHFX.ErrUpdatePresent", "Error Removing HFX - Cannot update file {1} : {2}\n"},
    {"RemoveHFX.ErrNoHFX", "Error Removing hot fix - No hot fix is installed\n"},
    {"RemoveHFX.ErrRecord", "Error Removing hot fix - Cannot use file {1} : {2}\n"},
    {"RemoveHFX.ErrLockTimeout",
     "Error Removing hot fix - Another transaction still holds the lock {1} after {2} s: nothing "
     "was changed\n"},
    {"RemoveHFX.ErrLockStopped",
     "Error Removing hot fix - Stopped on request while waiting for the lock {1}: nothing was "
     "changed\n"},
    {"RemoveHFX.ErrControlLink",
     "Error Removing hot fix - The control folder {1} lies out of the installation through a "
     "link\n"},
    {"RemoveHFX.ErrInterrupted",
     "Error Removing hot fix - An interrupted {1} of this installation is not finished: run it "
     "again first ({2})\n"},
    {"RemoveHFX.ErrInterruptedInstall",
     "Error Removing hot fix - An interrupted {1} of the payload {2} (level {3}) from {4} is not "
     "finished: run it again with that payload to finish it, or back it out with {5} ({6})\n"},
    {"RemoveHFX.ErrStopped",
     "Error Removing hot fix - Stopped on request; run the same command again to finish\n"},
    {"RemoveHFX.WarnSkippedEntry",
     "Warning Removing hot fix - Entry {1} of {2} was left alone: {3}\n"},
    {"RemoveHFX.WarnStepFailed", "Warning Removing hot fix - File {1} could not be changed: {2}\n"},
    {"RemoveHFX.ErrIncomplete",
     "Error Removing hot fix - {1} file steps failed: remove their cause and run the same "
     "operation again\n"},
    {"RemoveHFX.ErrBackOutIncomplete",
     "Error Removing hot fix - {1} file steps failed while the interrupted install was backed out: "
     "remove their cause and run the same operation again to finish backing it out\n"},
    {"RemoveHFX.ErrBackOutStopped",
     "Error Removing hot fix - Stopped on request while the interrupted install was backed out; "
     "run the same command again to finish backing it out\n"},
    {"CheckIntegrity.ErrReinstallSPK",
     "Some Components you have just installed are not at the correct level\n  You must re-install "
     "Service Pack {1} \n"},
    {"CheckFiles.Modified",
     "File {1} is modified: {2} bytes, SHA-256 {3}; {4} delivered {5} bytes, SHA-256 {6}"},
    {"CheckFiles.Missing", "File {1} is missing (delivered by {2})"},
    {"CheckFiles.NotRegular", "File {1} is not a regular file: {2} (delivered by {3})"},
    {"CheckFiles.NowWritable", "File {1} was delivered read-only by {2} and is now writable"},
    {"CheckFiles.NowReadOnly", "File {1} was delivered writable by {2} and is now read-only"},
    {"CheckFiles.ModeChanged", "File {1} has another mode: {2} (by {3})"},
    {"CheckFiles.Unsigned", "{1} was installed from an unsigned payload"},
    {"CheckFiles.Unreadable", "File {1} cannot be read: {2} (delivered by {3})"},
    {"CheckFiles.BadRecord", "The record of the files of {1} cannot be used: {2}"},
    {"CheckFiles.NoRecord", "{1} has no record of its files: it was installed by another tool"},
    {"CheckFiles.NoRecords",
     "No record of the installed files: this installation, or its packages, were installed by "
     "another tool"},
    {"CheckMemory_OK", "Check Memory : OK \n "},
    {"CheckMemoryKO", "Check memory : KO\nAvailable Memory = {1} bytes Required Memory = {2}\n"},
    {"CheckNetworkAdapter_OK", "\nCheck Network adapter : OK\n"},
    {"CheckNetworkAdapter_KO", "\nCheck Network adapter : KO\n"},
    {"CheckNetworkAdapter_1", "Network not found\n"},
    {"CheckNetworkAdapter_2", "Network not accessible\n"},
    {"CheckNetworkAdapter_3", "Network not identified\n"},
    {"CheckNetworkAdapter_problem", "Network error = {1}\n"},
    {"CheckDLLs_KO", "\nCheck DLLs : KO \n"},
    {"CheckDLLs_OK", "\nCheck DLLs : OK \n"},
    {"CheckDLLs_probleme", "Required DLL {1} Version = {2} Required Version = {3}\n"},
    {"InstallSP.ErrNoInstallation",
     "Error Installing service pack - The installation is not loaded\n"},
    {"InstallSP.ErrPayload", "Error Installing service pack - Cannot read the payload {1} : {2}\n"},
    {"InstallSP.WarnUnsigned",
     "Warning Installing service pack - The payload {1} is not signed; installed as unsigned "
     "payloads are allowed\n"},
    {"InstallSP.WarnTrustedKeys", "Warning Installing service pack - {1}\n"},
    {"InstallSP.ErrUnsigned",
     "Error Installing service pack - The payload {1} is not signed : {2}\n"},
    {"InstallSP.ErrUnknownKey",
     "Error Installing service pack - The payload {1} is signed by key {2}, which is not trusted : "
     "{3}\n"},
    {"InstallSP.ErrBadSignature",
     "Error Installing service pack - The signature of the payload {1} does not match its manifest "
     ": {2}\n"},
    {"InstallSP.ErrSignature",
     "Error Installing service pack - The signature of the payload {1} cannot be checked : {2}\n"},
    {"InstallSP.ErrTarget",
     "Error Installing service pack - The payload {1} is for {2}, not for {3}\n"},
    {"InstallSP.ErrProduct",
     "Error Installing service pack - The package {1} is for the product {2}, which {3} does not "
     "have and the payload does not add\n"},
    {"InstallSP.ErrTaken", "Error Installing service pack - Cannot install over {1} : {2}\n"},
    {"InstallSP.ErrControlFolder",
     "Error Installing service pack - Cannot install into {1} : it is a control folder or lies in "
     "one\n"},
    {"InstallSP.ErrOneFile",
     "Error Installing service pack - Cannot install over {1} : it is {2}, reached through a "
     "link\n"},
    {"InstallSP.ErrNameCase",
     "Error Installing service pack - Cannot add {1} : the table of contents has {2}, the same "
     "name when case is ignored\n"},
    {"InstallSP.ErrOtherPayload",
     "Error Installing service pack - An unfinished install of another payload, {2} (level {3}) "
     "from {4}, is recorded in {1}: run it again with that payload to finish it, or back it out "
     "with {5}\n"},
    {"InstallSP.ErrPending",
     "Error Installing service pack - A service pack is pending in {1}: commit it or roll it back "
     "first\n"},
    {"InstallSP.ErrLevel",
     "Error Installing service pack - Level {1} is not above the current level {2}\n"},
    {"InstallSP.ErrInstalled",
     "Error Installing service pack - A hot fix {1} is installed: remove it first\n"},
    {"InstallSP.ErrHotFixInstalled",
     "Error Installing service pack - The hot fix {1} is installed in {2}: remove the hot fix {1} "
     "first, then install the service pack\n"},
    {"InstallSP.AlreadyInstalled", "Service pack {1} is already installed in {2}\n"},
    {"InstallSP.ErrFiles",
     "Error Installing service pack - The files of the payload {1} do not match its manifest : "
     "{2}\n"},
    {"InstallSP.ErrRecord", "Error Installing service pack - Cannot use file {1} : {2}\n"},
    {"InstallSP.ErrLockTimeout",
     "Error Installing service pack - Another transaction still holds the lock {1} after {2} s: "
     "nothing was changed\n"},
    {"InstallSP.ErrLockStopped",
     "Error Installing service pack - Stopped on request while waiting for the lock {1}: nothing "
     "was changed\n"},
    {"InstallSP.ErrControlLink",
     "Error Installing service pack - The control folder {1} lies out of the installation through "
     "a link\n"},
    {"InstallSP.ErrTable",
     "Error Installing service pack - The new table of contents is refused : {1}"},
    {"InstallSP.ErrSpace",
     "Error Installing service pack - Too little free space in {1} : {2} bytes needed, {3} free\n"},
    {"InstallSP.ErrSlots",
     "Error Installing service pack - Too few free file slots in {1} : {2} files and folders "
     "needed, {3} free\n"},
    {"InstallSP.WarnStepFailed", "Warning Installing service pack - A step on {1} failed: {2}\n"},
    {"InstallSP.ErrIncomplete",
     "Error Installing service pack - Some steps failed; the install is recorded in {1}: run it "
     "again with the same payload to finish\n"},
    {"InstallSP.ErrNotStaged",
     "Error Installing service pack - Some files could not be staged; their copies were taken away "
     "and nothing was changed: remove the cause and run the install again\n"},
    {"InstallSP.ErrStopped",
     "Error Installing service pack - Stopped on request; run the same command again to finish\n"},
    {"InstallSP.ErrInterrupted",
     "Error Installing service pack - An interrupted {1} of this installation is not finished: run "
     "it again first ({2})\n"},
    {"InstallSP.ErrInterruptedInstall",
     "Error Installing service pack - An interrupted {1} of the payload {2} (level {3}) from {4} "
     "is not finished: run it again with that payload to finish it, or back it out with {5} "
     "({6})\n"},
    {"InstallHFX.ErrNoInstallation", "Error Installing hot fix - The installation is not loaded\n"},
    {"InstallHFX.ErrPayload", "Error Installing hot fix - Cannot read the payload {1} : {2}\n"},
    {"InstallHFX.WarnUnsigned",
     "Warning Installing hot fix - The payload {1} is not signed; installed as unsigned payloads "
     "are allowed\n"},
    {"InstallHFX.WarnTrustedKeys", "Warning Installing hot fix - {1}\n"},
    {"InstallHFX.ErrUnsigned", "Error Installing hot fix - The payload {1} is not signed : {2}\n"},
    {"InstallHFX.ErrUnknownKey",
     "Error Installing hot fix - The payload {1} is signed by key {2}, which is not trusted : "
     "{3}\n"},
    {"InstallHFX.ErrBadSignature",
     "Error Installing hot fix - The signature of the payload {1} does not match its manifest : "
     "{2}\n"},
    {"InstallHFX.ErrSignature",
     "Error Installing hot fix - The signature of the payload {1} cannot be checked : {2}\n"},
    {"InstallHFX.ErrTarget",
     "Error Installing hot fix - The payload {1} is for {2}, not for {3}\n"},
    {"InstallHFX.ErrProduct",
     "Error Installing hot fix - The package {1} is for the product {2}, which {3} does not have "
     "and the payload does not add\n"},
    {"InstallHFX.ErrTaken", "Error Installing hot fix - Cannot install over {1} : {2}\n"},
    {"InstallHFX.ErrControlFolder",
     "Error Installing hot fix - Cannot install into {1} : it is a control folder or lies in "
     "one\n"},
    {"InstallHFX.ErrOneFile",
     "Error Installing hot fix - Cannot install over {1} : it is {2}, reached through a link\n"},
    {"InstallHFX.ErrNameCase",
     "Error Installing hot fix - Cannot add {1} : the table of contents has {2}, the same name "
     "when case is ignored\n"},
    {"InstallHFX.ErrOtherPayload",
     "Error Installing hot fix - An unfinished install of another payload, {2} (level {3}) from "
     "{4}, is recorded in {1}: run it again with that payload to finish it, or back it out with "
     "{5}\n"},
    {"InstallHFX.ErrPending",
     "Error Installing hot fix - A service pack is pending in {1}: commit it or roll it back "
     "first\n"},
    {"InstallHFX.ErrLevel",
     "Error Installing hot fix - Level {1} is not above the current level {2}\n"},
    {"InstallHFX.ErrInstalled",
     "Error Installing hot fix - A hot fix {1} is installed: remove it first\n"},
    {"InstallHFX.ErrServicePackPending",
     "Error Installing hot fix - Service pack {1} is pending in {2}: commit it or roll it back "
     "first, then install the hot fix\n"},
    {"InstallHFX.AlreadyInstalled", "Hot fix {1} is already installed in {2}\n"},
    {"InstallHFX.ErrBase",
     "Error Installing hot fix - The hot fix {1} was made for level {2} ({3}), not for the current "
     "level {4} ({5})\n"},
    {"InstallHFX.ErrNoBase",
     "Error Installing hot fix - The hot fix {1} names no service-pack level it was made for (a "
     "manifest of format {2}): make it again with kovinst make-hotfix\n"},
    {"InstallHFX.ErrFiles",
     "Error Installing hot fix - The files of the payload {1} do not match its manifest : {2}\n"},
    {"InstallHFX.ErrRecord", "Error Installing hot fix - Cannot use file {1} : {2}\n"},
    {"InstallHFX.ErrLockTimeout",
     "Error Installing hot fix - Another transaction still holds the lock {1} after {2} s: nothing "
     "was changed\n"},
    {"InstallHFX.ErrLockStopped",
     "Error Installing hot fix - Stopped on request while waiting for the lock {1}: nothing was "
     "changed\n"},
    {"InstallHFX.ErrControlLink",
     "Error Installing hot fix - The control folder {1} lies out of the installation through a "
     "link\n"},
    {"InstallHFX.ErrTable",
     "Error Installing hot fix - The new table of contents is refused : {1}"},
    {"InstallHFX.ErrSpace",
     "Error Installing hot fix - Too little free space in {1} : {2} bytes needed, {3} free\n"},
    {"InstallHFX.ErrSlots",
     "Error Installing hot fix - Too few free file slots in {1} : {2} files and folders needed, "
     "{3} free\n"},
    {"InstallHFX.WarnStepFailed", "Warning Installing hot fix - A step on {1} failed: {2}\n"},
    {"InstallHFX.ErrIncomplete",
     "Error Installing hot fix - Some steps failed; the install is recorded in {1}: run it again "
     "with the same payload to finish\n"},
    {"InstallHFX.ErrNotStaged",
     "Error Installing hot fix - Some files could not be staged; their copies were taken away and "
     "nothing was changed: remove the cause and run the install again\n"},
    {"InstallHFX.ErrStopped",
     "Error Installing hot fix - Stopped on request; run the same command again to finish\n"},
    {"InstallHFX.ErrInterrupted",
     "Error Installing hot fix - An interrupted {1} of this installation is not finished: run it "
     "again first ({2})\n"},
    {"InstallHFX.ErrInterruptedInstall",
     "Error Installing hot fix - An interrupted {1} of the payload {2} (level {3}) from {4} is not "
     "finished: run it again with that payload to finish it, or back it out with {5} ({6})\n"},
};

// The default text of `key` as the table holds it, or "" for a key it does
// not hold.
const char* KOVInsDefaultText(const char* key);

// The default text of `key` with the `count` values of `params` placed, as
// the catalog's own text would place them ({k} beyond them stays as it is).
KOVUnicodeString KOVInsDefaultMessage(const char* key, KOVUnicodeString* params, int count);

// The message of `key` from the catalog "KOVInsData" with the `count` values
// of `params` placed, or its default text when no catalog holds one.
KOVUnicodeString KOVInsMessage(const char* key, KOVUnicodeString* params, int count);

#endif  // QXINSTDATA_MESSAGES_DEFAULTTEXTS_H
