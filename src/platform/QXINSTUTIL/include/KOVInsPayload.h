// Payloads: a service pack or a hot fix as a vendor ships it, a folder with
// one manifest and the delivered files (docs/payload.md).
//
//   <payload>/payload.manifest     what it delivers, in canonical text
//   <payload>/payload.sig          the signature over the manifest (KOVInsSignature.h)
//   <payload>/files/<path>         each delivered file, under its manifest path
//
// The manifest is read from a string and written as canonical bytes: a
// manifest read and written again gives back the same bytes, and the reader
// takes nothing but the canonical form, so that one payload has exactly one
// manifest text (which a signature can cover).
//
// KOVInsMakePayload writes a payload from two installation folders, the one
// before and the one after the service pack, through the current file system.
#ifndef KOVINSPAYLOAD_H
#define KOVINSPAYLOAD_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QXINSTUTIL_export.h"

class KOVReadFile;  // KOVFileSystem.h

// The file names inside a payload folder.
#define KOVINS_PAYLOAD_MANIFEST "payload.manifest"
#define KOVINS_PAYLOAD_SIGNATURE "payload.sig"
#define KOVINS_PAYLOAD_FILES "files"
#define KOVINS_PAYLOAD_DELTAS "deltas"

// The largest manifest a reader takes, in bytes (1 GiB): about ten times
// the manifest of a million files (a file line takes about 100 bytes). A
// larger one is refused before a byte of it is parsed or hashed.
#define KOVINS_MANIFEST_MAX_BYTES (1ull << 30)

struct KOVInsPayloadFile {
  // Relative to the base folder ('/' separators): for the main installation
  // its parent folder, so the first step is the installation folder's name;
  // for the SDK the SDK's installation folder itself.
  std::string path;
  std::uint64_t size = 0;
  std::string sha256;      // 64 lowercase hexadecimal digits
  bool read_only = false;  // the owner may not write it: !(mode & 0200)
  // Its permission bits, rwx for owner, group and others (0 to 0777; no
  // set-user-ID, set-group-ID or sticky bit). A manifest of format 1 states
  // none: its files read as 0644, or 0444 when read-only. In what was padding
  // after read_only: the struct's size and offsets stay.
  std::uint16_t mode = 0644;
};

// An item that a package adds to the table of contents.
struct KOVInsPayloadItem {
  enum Kind { kProduct, kConfig };
  Kind kind = kProduct;
  std::string name;
};

struct KOVInsPayloadPackage {
  std::string name;
  std::string product;                   // the product the package brings to the new level
  std::vector<KOVInsPayloadItem> items;  // a service pack's only
  std::vector<KOVInsPayloadFile> files;  // in ascending byte order of their paths
};

struct KOVInsPayload {
  enum Target { kMain, kSdk };
  enum Kind { kServicePack, kHotFix };
  Target target = kMain;
  // The main installation folder's name, the first step of every path; empty
  // for the SDK.
  std::string install_folder;
  Kind kind = kServicePack;
  int level = 0;     // a service pack's 1 to 999999, a hot fix's 1 to 255
  std::string name;  // the table of contents' name (for a hot fix, its list's)
  std::vector<KOVInsPayloadPackage> packages;
};

// What a hot fix was made against (a manifest of format 2 names it): the
// service-pack level of the installation it was made from and the name of
// that level's table of contents, or, at level 0, the GA level. An install
// refuses a hot fix for any other current level. A service pack, and a hot
// fix of format 1, name none: `level` -1.
struct KOVInsPayloadBase {
  int level = -1;
  std::string name;
};

// Why a manifest was refused: the line (from 1; 0 for the manifest as a
// whole) and the reason, an English text.
struct KOVInsPayloadError {
  int line = 0;
  std::string reason;
};

// Reads the manifest `text`. True with `*payload` filled; false with `*error`
// set, `*payload` then unspecified.
QXINSTUTIL_EXPORT bool KOVInsReadPayload(const std::string& text, KOVInsPayload* payload,
                                         KOVInsPayloadError* error);

// The same, with `*base` set to the hot fix's base (level -1 when the
// manifest names none).
QXINSTUTIL_EXPORT bool KOVInsReadPayload(const std::string& text, KOVInsPayload* payload,
                                         KOVInsPayloadBase* base, KOVInsPayloadError* error);

// The canonical text of `payload`, in the current format (2). Only a payload
// that KOVInsReadPayload would give back is written faithfully (a hot fix
// needs its base); KOVInsMakePayload reads its text back before it writes it.
QXINSTUTIL_EXPORT std::string KOVInsWritePayload(const KOVInsPayload& payload);
QXINSTUTIL_EXPORT std::string KOVInsWritePayload(const KOVInsPayload& payload,
                                                 const KOVInsPayloadBase& base);

// The manifest format KOVInsWritePayload writes; KOVInsReadPayload reads it
// and format 1 (whose files carry a read-only flag instead of a mode, and
// whose hot fixes name no base).
constexpr int kKOVInsPayloadFormat = 2;

// A delivered file made from a delta (docs/payload.md, Deltas): the
// installed file it is made from (its base) and the delta, which lies at
// deltas/<path> in the payload. A manifest of format 3 states them on the
// file's line, beside the target's size, SHA-256 and mode; the signature
// over the manifest covers them as it covers the files.
struct KOVInsPayloadDelta {
  std::string path;  // the file's manifest path
  std::uint64_t base_size = 0;
  std::string base_sha256;
  std::uint64_t delta_size = 0;
  std::string delta_sha256;
  // The payload carries the whole file under files/ too, for an
  // installation whose file is not the base.
  bool whole = false;
};

// The format KOVInsWritePayload writes when some file is made from a delta:
// a payload without one keeps format 2, which earlier readers take.
constexpr int kKOVInsPayloadDeltaFormat = 3;

// KOVInsReadPayload, with `*deltas` set to the files made from deltas, in
// the manifest's order. The overloads without it read a manifest of format
// 3 too, but refuse a file delivered as a delta alone: their callers read
// whole files only.
QXINSTUTIL_EXPORT bool KOVInsReadPayload(const std::string& text, KOVInsPayload* payload,
                                         KOVInsPayloadBase* base,
                                         std::vector<KOVInsPayloadDelta>* deltas,
                                         KOVInsPayloadError* error);
// KOVInsWritePayload, each file named in `deltas` stated as made from its
// delta (format 3, or 2 when `deltas` is empty).
QXINSTUTIL_EXPORT std::string KOVInsWritePayload(const KOVInsPayload& payload,
                                                 const KOVInsPayloadBase& base,
                                                 const std::vector<KOVInsPayloadDelta>& deltas);

// Reads a manifest file through the current file system in pieces, a line
// at a time, holding none of its file lines: for payloads of a million files,
// which a caller goes through in passes. Each pass (Start) reads the file from
// its start and checks every line as KOVInsReadPayload does; the checks over
// the whole list of paths (each once, no file where a folder must) keep each
// name once (about 16 MB at a million files), and are left out with
// `check_paths` false (a later pass over bytes that a first one checked:
// compare their sha256()).
//
// A payload is hostile until its signature is verified: Hash reads the
// file's bytes once, bounded, parsing none of them, so that the signature
// can be checked over their digest before any pass parses a line. Every pass
// after it must read the very bytes hashed (else kChanged). No pass reads
// past KOVINS_MANIFEST_MAX_BYTES.
class QXINSTUTIL_EXPORT KOVInsManifestReader {
 public:
  enum Item {
    kFile,        // file() is the next file, of the package head().packages[package()]
    kEnd,         // the manifest ended, sound
    kMalformed,   // error() says the line and why
    kUnreadable,  // read_error() is the errno value, error() the reason
    kChanged,     // the pass read other bytes than Hash did: the file changed since
  };

  KOVInsManifestReader(const std::string& path, bool check_paths);
  ~KOVInsManifestReader();
  KOVInsManifestReader(const KOVInsManifestReader&) = delete;
  KOVInsManifestReader& operator=(const KOVInsManifestReader&) = delete;

  // Reads the whole file once as bytes and hashes them, parsing nothing. 0
  // with digest() and sha256() set; EFBIG for a file over
  // KOVINS_MANIFEST_MAX_BYTES, judged by the size it claims and by the bytes
  // read (so a sparse file of gigabytes is refused at once, a growing one
  // when it passes the bound), nothing held but one buffer; else the errno
  // value of the read. error() says why.
  int Hash();
  // The SHA-256 of the bytes Hash read (KOV_SHA256_SIZE bytes); null until
  // a Hash succeeded.
  const unsigned char* digest() const;
  // Opens the file for a pass from its start. 0 or an errno value.
  int Start();
  // The next file line, or how the pass ended.
  Item Next();
  // What the lines so far said: the head, the packages and their items, no files.
  const KOVInsPayload& head() const;
  // The manifest's format (1 or 2) and, for a hot fix of format 2, its base,
  // once the lines that state them were read.
  int format() const;
  const KOVInsPayloadBase& base() const;
  const KOVInsPayloadFile& file() const;
  // How file() is made from a delta, or null when it is delivered whole
  // alone.
  const KOVInsPayloadDelta* delta() const;
  std::size_t package() const;
  const KOVInsPayloadError& error() const;
  int read_error() const;
  // The SHA-256 (64 lowercase hexadecimal digits) of the bytes the pass read,
  // once it ended with kEnd (of the bytes Hash read, after a Hash and before
  // a pass); empty when the hash failed.
  const std::string& sha256() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Reads the manifest of the payload folder `folder` through the current file
// system. 0 with `*payload` filled; else an errno value with `*error` set:
// EINVAL for a malformed manifest (the reader's line and reason), another
// value when it cannot be read (line 0, the reason naming the file).
QXINSTUTIL_EXPORT int KOVInsLoadPayload(const std::string& folder, KOVInsPayload* payload,
                                        KOVInsPayloadError* error);

// The delivered files of the payload folder `folder`, read one at a time as
// an installer reads them: each through its folder held open beneath
// `folder`/files (a link on the way may lead elsewhere inside files/, never
// out of it), a link, a folder or a FIFO at its name never opened, its bytes
// counted (never past one beyond its listed size) and hashed against its
// manifest line. The install, KOVInsCheckPayloadFiles and `kovinst
// verify-payload` all read through it, so that they give one answer for one
// payload. One object serves one thread; it keeps the last file's folder
// open for the next file in it.
class QXINSTUTIL_EXPORT KOVInsDeliveredFiles {
 public:
  explicit KOVInsDeliveredFiles(const std::string& folder);
  // The files below `folder`/`below` instead: KOVINS_PAYLOAD_DELTAS for the
  // deltas, read as KOVInsPayloadFile{path, delta_size, delta_sha256}.
  KOVInsDeliveredFiles(const std::string& folder, const char* below);
  ~KOVInsDeliveredFiles();
  KOVInsDeliveredFiles(const KOVInsDeliveredFiles&) = delete;
  KOVInsDeliveredFiles& operator=(const KOVInsDeliveredFiles&) = delete;

  // Opens the delivered file of `file` (which must stay alive until Read is
  // done with it). 0, or EBADMSG with `*why` the finding: "missing", "not a
  // regular file", "its folder lies out of the payload through a link",
  // "its folder cannot be opened: ...", "cannot be read: ...".
  int Open(const KOVInsPayloadFile& file, std::string* why);
  // Reads the file Open opened, whole, hashing it; `copy`, when set, gets
  // each piece on the way. 0 when it is as listed; EBADMSG with `*why` when
  // it is not ("size 3, listed 36", "size 37 or more, listed 36", "SHA-256
  // <found>, listed <sha256>", "cannot be read: ..."); else the errno value
  // that `copy` answered, which ends the read.
  int Read(const std::function<int(const char* data, std::size_t n)>& copy, std::string* why);
  // Open, then Read with no copy.
  int Check(const KOVInsPayloadFile& file, std::string* why);
  // Open, the file then handed to the caller to read as it will (a delta,
  // which its applier reads and hashes itself): 0 with `*in` set, or
  // EBADMSG with `*why` as Open says.
  int OpenFile(const KOVInsPayloadFile& file, std::unique_ptr<KOVReadFile>* in, std::string* why);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Checks the delivered files of `payload` below `folder`/files against the
// manifest through KOVInsDeliveredFiles: each one a regular file (a link is
// not followed), of its size and SHA-256. Appends one line per finding to `*findings` ("<path>:
// <why>") and returns their number; 0 when every file is as listed. Files that the manifest does
// not list are not looked at. An installer checks this before its first change, and hashes again
// what it copies: a file can still be replaced between the check and the copy.
QXINSTUTIL_EXPORT int KOVInsCheckPayloadFiles(const std::string& folder,
                                              const KOVInsPayload& payload,
                                              std::vector<std::string>* findings);
// The same, calling `checked` (when set) once after each file is checked,
// in the manifest's order, so that a caller can show how far it is.
QXINSTUTIL_EXPORT int KOVInsCheckPayloadFiles(const std::string& folder,
                                              const KOVInsPayload& payload,
                                              std::vector<std::string>* findings,
                                              const std::function<void()>& checked);

// The rules, for the maker and the installer: null when `name` may stand in
// a manifest (the table of contents' name rule, and none of the control
// folder's own files), else why not.
QXINSTUTIL_EXPORT const char* KOVInsPayloadNameError(const std::string& name);
// `name` under Unicode simple case folding (the folding Windows compares
// names with), bytes that are not UTF-8 as they are: two names or paths that
// fold to one text are one where names are compared without case. The
// manifest's rules compare its paths and names so, on every platform.
QXINSTUTIL_EXPORT std::string KOVInsFoldedName(const std::string& name);
// Null when `path` may be delivered to the target of `payload` (its target
// and installation folder's name), else why not.
QXINSTUTIL_EXPORT const char* KOVInsPayloadPathError(const std::string& path,
                                                     const KOVInsPayload& payload);

// What KOVInsMakePayload is to make.
struct KOVInsPayloadSpec {
  std::string old_folder;  // the installation folder before (holds control/)
  std::string new_folder;  // and after
  std::string out_folder;  // the payload folder: new, or empty
  KOVInsPayload::Target target = KOVInsPayload::kMain;
  KOVInsPayload::Kind kind = KOVInsPayload::kServicePack;
  int level = 0;
  std::string name;
  // One package per product, named <product>.<name>, in this order; the
  // products in `new_products` are added to the table by their package.
  std::vector<std::string> products;
  std::vector<std::string> new_products;
  std::vector<std::string> new_configs;  // added by the first package
  // Folders (relative to the installation folder, '/' separators) whose files
  // go to another package than the first; the longest matching folder wins.
  struct Map {
    std::string folder;
    std::string package;
  };
  std::vector<Map> maps;
  // Called after each file compared ("compare", of NEW's files) and copied
  // ("copy", of the delivered files); may be empty.
  std::function<void(const char* step, long long done, long long total)> progress;
};

// What KOVInsMakePayload found and did.
struct KOVInsPayloadReport {
  KOVInsPayload payload;             // the manifest written
  std::vector<std::string> added;    // paths (as in the manifest) new in NEW
  std::vector<std::string> changed;  // content or mode changed
  std::uint64_t unchanged = 0;       // files equal in both
  std::uint64_t bytes = 0;           // the delivered files' bytes
  // Why it refused (empty when it did not), and the paths that made it: files
  // of OLD missing in NEW, links, special files, names that break the rules.
  std::string error;
  std::vector<std::string> refused;
};

// Compares the installation folders OLD and NEW (their control folders and
// level files left out) and writes the payload: each file of NEW that OLD
// lacks or that differs in content or mode is copied under
// files/ and listed with its size and SHA-256. Every name and path is
// checked before OUT is touched. Returns 0 when written; otherwise an errno
// value (EINVAL for a refusal: a file of OLD that NEW lacks, a link or
// special file, a bad name or option; EEXIST for an OUT that is not new or
// empty) with `report->error` saying why, and nothing of the payload left:
// an OUT it made is removed, an empty OUT it was given stays empty.
// `report` is always filled.
QXINSTUTIL_EXPORT int KOVInsMakePayload(const KOVInsPayloadSpec& request,
                                        KOVInsPayloadReport* report);

// Whether KOVInsMakePayload delivers changed files as deltas.
struct KOVInsPayloadDeltaSpec {
  enum Mode {
    kWhole,          // every file whole (as KOVInsMakePayload without it)
    kDelta,          // a changed file as a delta from OLD's bytes alone
    kDeltaAndWhole,  // the delta and the whole file
  };
  Mode mode = kWhole;
};

// What the deltas of KOVInsMakePayload came to.
struct KOVInsPayloadDeltaReport {
  std::vector<KOVInsPayloadDelta> deltas;  // as the manifest states them
  std::uint64_t delta_bytes = 0;           // the deltas' bytes
  std::uint64_t target_bytes = 0;          // the bytes of the files they make
};

// KOVInsMakePayload, each changed file (not an added one) made from OLD's
// bytes as a delta, written to deltas/<path>, when the delta is smaller than
// the file by at least an eighth; otherwise, and for added files, the whole
// file as ever. With kDeltaAndWhole the whole file is carried beside its
// delta. `*deltas` is always filled.
QXINSTUTIL_EXPORT int KOVInsMakePayload(const KOVInsPayloadSpec& request,
                                        const KOVInsPayloadDeltaSpec& delta,
                                        KOVInsPayloadReport* report,
                                        KOVInsPayloadDeltaReport* deltas);
// The same, asking `stopped` (may be empty) before each file it copies:
// once it answers true the make ends with ECANCELED, leaving nothing.
QXINSTUTIL_EXPORT int KOVInsMakePayload(const KOVInsPayloadSpec& request,
                                        const KOVInsPayloadDeltaSpec& delta,
                                        KOVInsPayloadReport* report,
                                        KOVInsPayloadDeltaReport* deltas,
                                        const std::function<bool()>& stopped);

#endif  // KOVINSPAYLOAD_H
