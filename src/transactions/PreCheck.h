// The checks that a transaction makes before its first change: every path it
// will need fits, the service-pack list is read whole, and every list name
// names a control list that exists and opens. A transaction that fails here
// has changed nothing.
#ifndef KOV_TRANSACTIONS_PRECHECK_H
#define KOV_TRANSACTIONS_PRECHECK_H

#include <initializer_list>
#include <string>
#include <vector>

#include "ControlPaths.h"
#include "TxnMessages.h"
#include "TxnProgress.h"
#include "TxnRecord.h"
#include "WordReader.h"

namespace kovtxn {

// One path to compose in a folder.
struct PathRequest {
  PathKind kind;
  const char* folder;
  TreePath* path;
};

// Composes each requested path. True when all fit; otherwise `tooLong` gets
// the whole text of the first that does not.
bool ComposeAll(std::initializer_list<PathRequest> requests, std::string* tooLong);

// Reads the words of the open service-pack list, each list name once in the
// order of its first appearance (a name listed twice is handled once). 0, or
// the errno value of a read error.
int ReadListNames(WordReader& list, std::vector<std::string>* names);

// What the check of a list name found.
struct ListFault {
  enum Kind { kNone, kNoControl, kCannotOpen } kind = kNone;
  std::string name;      // the list name
  std::string listPath;  // its control list's path, whole even when it does not fit
  int error = 0;         // the errno value of the failed open (kCannotOpen)
};

class EntryRecorder;

// What the check writes into a resume record while it has each control list
// open: the list name and, with `entries`, every file entry with what exists
// of its files, through `recorder` (one for the whole check, which the
// caller flushes once every list is checked). A control list is opened once.
struct ListRecording {
  EntryRecorder* recorder = nullptr;
  bool entries = false;
};

// Checks that `name` names a control list in the control folder of `install`
// (the name rule, the paths of the list and, with `withToc`, of its .toc file
// fit) that exists and can be opened, and, with a `recording`, can be read to
// its end. A name that fails the rule or whose paths do not fit counts as one
// without a control list.
ListFault CheckListName(const char* install, const char* name, bool withToc,
                        const ListRecording* recording = nullptr);

// The entries (CountEntries) of the control lists of `names` in the control
// folder of `install`: the total of a pass over them, known before it starts.
// A list that cannot be opened or read counts as far as it can be read; the
// check or the pass that follows reports it.
long long CountListEntries(const char* install, const std::vector<std::string>& names);

// CheckListName for each name in order, up to the first fault.
ListFault CheckListNames(const char* install, const std::vector<std::string>& names, bool withToc,
                         const ListRecording* recording = nullptr);

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_PRECHECK_H
