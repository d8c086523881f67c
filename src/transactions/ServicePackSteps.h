// The steps that Commit and Rollback share before their first change: the
// folders of the selector, the service-pack list read whole, every list name
// checked, and the failure messages of those steps.
#ifndef KOV_TRANSACTIONS_SERVICEPACKSTEPS_H
#define KOV_TRANSACTIONS_SERVICEPACKSTEPS_H

#include <string>
#include <vector>

#include "ControlPaths.h"
#include "Installation.h"
#include "PreCheck.h"
#include "TxnMessages.h"
#include "WordReader.h"

namespace kovtxn {

// What tells the two operations apart in their messages and results.
struct ServicePackOperation {
  const char* name;       // "Commit", "Rollback": the messages' operation and keys
  int cannotOpenList;     // the service-pack list cannot be opened
  int noControlList;      // a list name has no control list
  int cannotOpenControl;  // a control list cannot be opened or read
  bool withToc;           // the operation deletes the packages' .toc files
};
extern const ServicePackOperation kCommit;
extern const ServicePackOperation kRollback;

// Reports the failures of the operation's table and returns their codes.
// `path` is the file concerned, `error` an errno value.
int FailOpenList(const ServicePackOperation& op, const Reporter& report, const std::string& path,
                 int error);
int FailNoControl(const ServicePackOperation& op, const Reporter& report, const std::string& path);
int FailOpenControl(const ServicePackOperation& op, const Reporter& report, const std::string& path,
                    int error);

// The service-pack list of an installation, read and checked.
struct ServicePack {
  Folders folders;
  TreePath list;                   // the service-pack list's path
  WordReader reader;               // open on the list until the operation closes it
  std::vector<std::string> names;  // each list name once, in order
};

// Takes the folders of `installation` and composes the service-pack list's
// path. 0 when all is well; otherwise the failure is reported and its code
// returned.
int SelectServicePack(const ServicePackOperation& op, const Reporter& report,
                      const Installation& installation, ServicePack* pack);

// Reads the service-pack list whole. 0, or the result of the reported
// failure.
int ReadServicePack(const ServicePackOperation& op, const Reporter& report, ServicePack* pack);

// Checks every list name (CheckListNames), writing each into the resume
// record of `recording` when it is not null. 0 when all is well; otherwise
// the failure is reported and its code returned, and nothing has changed.
int CheckServicePack(const ServicePackOperation& op, const Reporter& report,
                     const ServicePack& pack, const ListRecording* recording);

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_SERVICEPACKSTEPS_H
