// The manifest's reader, a line at a time: what KOVInsReadPayload (the whole
// text) and KOVInsManifestReader (a file read in pieces) share. Each line is
// checked as it comes, with what the lines before it said; a file line's
// values stay until the next line. The checks over the whole list of paths
// (each once, no file where another one needs a folder) keep each name once
// (PathSet), so that no line is ever read twice.
#ifndef QXINSTUTIL_MANIFESTLINES_H
#define QXINSTUTIL_MANIFESTLINES_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "KOVInsPayload.h"
#include "PathSet.h"

namespace payloadtext {

// The longest line a manifest may hold, its LF not counted.
constexpr std::size_t kMaxManifestLine = 4096;

class ManifestLines {
 public:
  // Fills `*payload` (its files too when `keepFiles`), `*error` on a refusal.
  // Without `checkPaths` the checks over the whole list are left out (a
  // caller that read the same bytes checked before).
  ManifestLines(KOVInsPayload* payload, KOVInsPayloadError* error, bool keepFiles, bool checkPaths);

  // The next line, without its LF. False when it is refused.
  bool Line(const std::string& line);
  // After the last line. False when the manifest as a whole is refused.
  bool End();
  // Refusals the caller finds in the text itself (a missing line end, a long line).
  bool Fail(int line, const std::string& reason);
  int line() const { return line_; }
  // The format of the first line (1 to 3; 0 before it), and a hot fix's base.
  int format() const { return format_; }
  const KOVInsPayloadBase& base() const { return base_; }
  // The file of the last line, when it was a file line (else null).
  const KOVInsPayloadFile* file() const { return isFile_ ? &file_ : nullptr; }
  // How that file is made from a delta, when its line says so (else null).
  const KOVInsPayloadDelta* delta() const { return isFile_ && hasDelta_ ? &delta_ : nullptr; }
  // Takes files delivered as a delta alone, which are refused otherwise
  // (a caller that reads whole files only), and keeps each delta in
  // `*deltas` when it is set.
  void TakeDeltas(std::vector<KOVInsPayloadDelta>* deltas) {
    takeDeltas_ = true;
    deltas_ = deltas;
  }

 private:
  bool Fail(const std::string& reason) { return Fail(line_, reason); }
  bool Name(const std::string& name, const char* what);
  bool UniqueName(const std::string& name);
  bool Target(const std::vector<std::string>& f);
  bool Kind(const std::vector<std::string>& f);
  bool Base(const std::vector<std::string>& f);
  bool Package(const std::vector<std::string>& f);
  bool Item(const std::vector<std::string>& f);
  bool File(const std::vector<std::string>& f);
  bool CheckPath(const std::string& path);
  bool Delta(const std::vector<std::string>& f);

  KOVInsPayload* payload_;
  KOVInsPayloadError* error_;
  bool keepFiles_;
  bool checkPaths_;
  int line_ = 0;
  int format_ = 0;
  KOVInsPayloadBase base_;
  bool isFile_ = false;
  KOVInsPayloadFile file_;
  bool hasDelta_ = false;
  KOVInsPayloadDelta delta_;
  bool takeDeltas_ = false;
  std::vector<KOVInsPayloadDelta>* deltas_ = nullptr;
  std::string lastPath_;          // the package's last file's path, for their order
  std::size_t packageFiles_ = 0;  // the files of the current package so far
  std::unordered_map<std::string, std::string> names_;  // folded -> as first written
  PathSet set_;  // folded paths (files) and every folder above one
};

}  // namespace payloadtext

#endif  // QXINSTUTIL_MANIFESTLINES_H
