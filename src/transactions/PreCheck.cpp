/*
 * Checks paths and list names ahead of a transaction's changes. The names ReadListNames gathers go
 * to CountListEntries for a progress total and to CheckListNames, which stops at the first fault.
 * With a recording, the check also feeds the recorder, so a fault can leave earlier lists already
 * recorded; callers then abandon that record.
 */
#include "PreCheck.h"

#include <unordered_set>

#include "ControlWords.h"
#include "EntrySteps.h"
#include "KOVSystem.h"

namespace kovtxn {

bool ComposeAll(std::initializer_list<PathRequest> requests, std::string* tooLong) {
  for (const PathRequest& request : requests) {
    // Requests ahead of the failing one are already composed, so false leaves the set half filled.
    if (!ComposePath(request.kind, request.path, request.folder)) {
      *tooLong = ShowPath(request.kind, request.folder);
      return false;
    }
  }
  return true;
}

int ReadListNames(WordReader& list, std::vector<std::string>* names) {
  std::unordered_set<std::string> seen;
  while (const char* word = list.Next()) {
    // The words A, B, A give A, B: the second insert of A reports false.
    if (seen.insert(word).second) names->push_back(word);
  }
  return list.error();
}

ListFault CheckListName(const char* install, const char* name, bool withToc,
                        const ListRecording* recording) {
  ListFault fault;
  fault.name = name;
  fault.listPath = ShowPath(PathKind::kControlList, install, name);
  TreePath list;
  TreePath toc;
  // The .toc path only has to fit; whether that file exists is not tested.
  if (!IsListName(name) || !ComposePath(PathKind::kControlList, &list, install, name) ||
      (withToc && !ComposePath(PathKind::kTocFile, &toc, install, name)) ||
      KOVFileAccess(list.c_str(), 0) == -1) {
    fault.kind = ListFault::kNoControl;
    return fault;
  }
  WordReader reader;
  fault.error = reader.Open(list.c_str());
  if (fault.error == 0 && recording) {
    recording->recorder->List(name);
    if (recording->entries) fault.error = recording->recorder->Entries(reader, list.c_str());
  }
  // A read error from Entries also ends up as kCannotOpen.
  if (fault.error != 0) fault.kind = ListFault::kCannotOpen;
  return fault;
}

long long CountListEntries(const char* install, const std::vector<std::string>& names) {
  long long count = 0;
  TreePath path;
  WordReader list;
  for (const std::string& name : names) {
    if (!IsListName(name.c_str()) ||
        !ComposePath(PathKind::kControlList, &path, install, name.c_str()) ||
        list.Open(path.c_str()) != 0) {
      continue;
    }
    count += CountEntries(list);
    // The same reader opens the next list.
    list.Close();
  }
  return count;
}

ListFault CheckListNames(const char* install, const std::vector<std::string>& names, bool withToc,
                         const ListRecording* recording) {
  for (const std::string& name : names) {
    ListFault fault = CheckListName(install, name.c_str(), withToc, recording);
    if (fault.kind != ListFault::kNone) return fault;
  }
  return ListFault();
}

}  // namespace kovtxn
