/*
 * Turns the raw change list of an overlay into what is shown to the user. Changes are taken in
 * their order, because the size of a working file is remembered at its write and used at its later
 * rename. A line of text is then made for each change that is kept.
 */
#include "DryRunChanges.h"

#include <map>

#include "KOVSystem.h"

namespace kovinst {

namespace {

// A transaction's working file: <folder>/control/<one of its names>.
bool IsWorkingFile(const std::string& path) {
  static const char* const kNames[] = {".kovtxn", ".kovtxn~", ".kovlock", ".PRESENT~"};
  const std::size_t slash = path.find_last_of(std::string("/") + KOVPathSeparator);
  if (slash == std::string::npos) return false;
  const std::string name = path.substr(slash + 1);
  const std::string folder = path.substr(0, slash);
  const std::string control = "control";
  // The length test comes first so that the subtraction cannot wrap below zero for a short folder
  // name.
  if (folder.size() < control.size() + 1 ||
      folder.compare(folder.size() - control.size(), control.size(), control) != 0) {
    return false;
  }
  for (const char* known : kNames) {
    if (name == known) return true;
  }
  return false;
}

}  // namespace

std::vector<Change> ShownChanges(const std::vector<Change>& changes, bool all) {
  std::vector<Change> shown;
  std::map<std::string, std::uint64_t> written;  // working file -> its bytes
  for (const Change& change : changes) {
    if (change.kind == Change::kResetAttributes) continue;
    if (all || !IsWorkingFile(change.path)) {
      shown.push_back(change);
      continue;
    }
    if (change.kind == Change::kWrite) written[change.path] = change.bytes;
    if (change.kind != Change::kRename) continue;
    // A rename passes the remembered size on: ".PRESENT~" written with 300 bytes and renamed to
    // "PRESENT" shows as a write of 300 bytes to "PRESENT". Between two working files only the
    // size moves and nothing is shown. A source with no write on record counts as 0 bytes.
    const std::uint64_t bytes = written.count(change.path) ? written[change.path] : 0;
    written.erase(change.path);
    if (IsWorkingFile(change.to)) {
      written[change.to] = bytes;
    } else {
      Change write;
      write.kind = Change::kWrite;
      write.path = change.to;
      write.bytes = bytes;
      shown.push_back(write);
    }
  }
  return shown;
}

// An attribute reset gives an empty string; ShownChanges drops those before they get here.
std::string ChangeLine(const Change& change) {
  switch (change.kind) {
    case Change::kWrite:
      return "write " + change.path + " (" + std::to_string(change.bytes) +
             (change.bytes == 1 ? " byte)" : " bytes)");
    case Change::kDelete:
      return "delete " + change.path;
    case Change::kRename:
      return "rename " + change.path + " -> " + change.to;
    case Change::kCreateFolder:
      return "create folder " + change.path;
    case Change::kResetAttributes:
      break;
  }
  return "";
}

}  // namespace kovinst
