// Makes a payload from two installation folders. Everything is looked at
// before the first file is written: a refused payload leaves OUT untouched.
// The delivered files are copied first and the manifest written last, so
// that a folder without a manifest is never taken for a payload.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KOVFileSystem.h"
#include "KOVINSToc.h"
#include "KOVInsPayload.h"
#include "KOVSha256.h"
#include "KOVSystem.h"
#include "PayloadDelta.h"
#include "PayloadText.h"
#include "TreeLayout.h"

namespace {

// Compares an old and a new installation folder and delivers the new or differing files together
// with a manifest describing them. KOVInsMakePayload resets the report and hands it to a Maker,
// whose Make runs in a fixed order: Plan builds the manifest's head from the request, Walk lists
// both folders, Compare turns the two lists into deliveries, and Write copies these. The manifest
// under construction is the report's own payload, so the caller can see what was planned even
// after a refusal. Failures travel up as errno values, with their text in the report's error.
KOVFileSystem* fs() { return KOVFileSystem::Current(); }

using payloadtext::Join;

// The last step of a folder path, its trailing separators left out.
std::string LastStep(std::string folder) {
  // Stopping at one character keeps a bare "/" from being emptied. "/srv/app/" becomes "/srv/app"
  // here and gives "app" below.
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == KOVPathSeparator)) {
    folder.pop_back();
  }
  const std::size_t cut = folder.find_last_of(std::string("/") + KOVPathSeparator);
  return cut == std::string::npos ? folder : folder.substr(cut + 1);
}

std::string Errno(int error) { return KOVErrorText(error); }

// What a walk of one installation folder found.
struct Tree {
  struct File {
    std::uint64_t size;
    std::uint16_t mode;
  };
  // The byte order matters beyond this struct: Compare fills the deliveries in it, and the
  // manifest's reader demands ascending paths within a package.
  std::map<std::string, File> files;  // relative path -> file, in byte order
  std::set<std::string> folders;      // relative paths
  std::vector<std::string> refused;   // links and special files
};

// The files an install writes into the installation folder itself; they are
// no part of a comparison.
bool IsOwnFile(const std::string& name) {
  const std::string folded = payloadtext::FoldedPath(name);
  if (folded == payloadtext::FoldedPath(kovlayout::kControlFolder)) return true;
  for (const kovlayout::OwnFile& own : kovlayout::kOwnFiles) {
    if (folded == payloadtext::FoldedPath(std::string(own.name) + own.suffix)) return true;
  }
  return false;
}

// Walks `root` into `tree`, folder by folder without recursion. 0 or the
// errno value of a listing, with `*error` naming the folder.
int Walk(const std::string& root, Tree* tree, std::string* error) {
  std::vector<std::string> pending = {""};
  std::vector<KOVFolderEntry> entries;
  while (!pending.empty()) {
    const std::string relative = pending.back();
    pending.pop_back();
    const std::string folder = relative.empty() ? root : Join(root, relative);
    if (const int code = KOVReadFolder(folder.c_str(), &entries)) {
      *error = "cannot list " + folder + ": " + Errno(code);
      return code;
    }
    for (const KOVFolderEntry& entry : entries) {
      if (relative.empty() && IsOwnFile(entry.name)) continue;
      const std::string path = relative.empty() ? entry.name : relative + "/" + entry.name;
      switch (entry.kind) {
        case KOVFolderEntry::kFile:
          // A payload never delivers a file that runs as its owner or group.
          if (entry.mode > 0777) {
            tree->refused.push_back(path + " (a set-user-ID, set-group-ID or sticky bit)");
          }
          tree->files[path] = Tree::File{entry.size, entry.mode};
          break;
        case KOVFolderEntry::kFolder:
          tree->folders.insert(path);
          pending.push_back(path);
          break;
        case KOVFolderEntry::kLink:
          tree->refused.push_back(path + " (a symbolic link)");
          break;
        case KOVFolderEntry::kOther:
          tree->refused.push_back(path + " (not a regular file)");
          break;
      }
    }
  }
  return 0;
}

int Digest(const std::string& path, std::string* hex, std::uint64_t* size, std::string* error) {
  unsigned char digest[KOV_SHA256_SIZE];
  if (const int code = KOVSha256File(path.c_str(), digest, size)) {
    *error = "cannot read " + path + ": " + Errno(code);
    return code;
  }
  *hex = KOVSha256Hex(digest);
  return 0;
}

// Copies `from` to `to`, hashing what it copies. 0 or an errno value.
int CopyAndHash(const std::string& from, const std::string& to, std::string* hex,
                std::uint64_t* size, std::string* error) {
  std::unique_ptr<KOVReadFile> in;
  if (const int code = fs()->OpenRead(from.c_str(), &in)) {
    *error = "cannot read " + from + ": " + Errno(code);
    return code;
  }
  std::unique_ptr<KOVWriteFile> out;
  if (const int code = fs()->OpenWrite(to.c_str(), &out)) {
    *error = "cannot write " + to + ": " + Errno(code);
    return code;
  }
  constexpr std::size_t kBlock = 1 << 20;
  // One block of 1 MiB is reused for the whole copy and kept on the heap, as it would be large for
  // a stack.
  const std::unique_ptr<char[]> buffer(new char[kBlock]);
  KOVSha256 hash;
  std::uint64_t total = 0;
  for (;;) {
    int code = 0;
    const long long n = in->Read(buffer.get(), kBlock, &code);
    if (n < 0) {
      // A failed read that set no code must still give a nonzero result, or the caller would take
      // the broken copy for a success.
      code = code ? code : EIO;
      *error = "cannot read " + from + ": " + Errno(code);
      return code;
    }
    if (n == 0) break;
    if ((code = out->Append(buffer.get(), static_cast<std::size_t>(n))) != 0) {
      *error = "cannot write " + to + ": " + Errno(code);
      return code;
    }
    // The hash and the total cover exactly the bytes that were appended, so the manifest describes
    // the copy and not an earlier look at the source.
    hash.Update(buffer.get(), static_cast<std::size_t>(n));
    total += static_cast<std::uint64_t>(n);
  }
  // Closing is checked as well, since a write error may show up only when the file is closed.
  if (const int code = out->Close()) {
    *error = "cannot write " + to + ": " + Errno(code);
    return code;
  }
  unsigned char digest[KOV_SHA256_SIZE];
  if (const int code = hash.Final(digest)) {
    *error = "cannot hash " + from + ": " + Errno(code);
    return code;
  }
  *hex = KOVSha256Hex(digest);
  *size = total;
  return 0;
}

// Writes `content` to `path` whole. 0 or an errno value.
int WriteWhole(const std::string& path, const std::string& content) {
  std::unique_ptr<KOVWriteFile> file;
  if (const int code = fs()->OpenWrite(path.c_str(), &file)) return code;
  if (const int code = file->Append(content.data(), content.size())) return code;
  // The content is synced before the close, so that a storage error is reported here and not lost
  // after success was announced.
  if (const int code = file->Sync()) return code;
  return file->Close();
}

class Maker {
 public:
  Maker(const KOVInsPayloadSpec& request, const KOVInsPayloadDeltaSpec& delta,
        KOVInsPayloadReport* report, KOVInsPayloadDeltaReport* deltas)
      : request_(request),
        delta_(delta),
        report_(report),
        deltas_(deltas),
        payload_(report->payload) {}

  int Make(const std::function<bool()>& stopped) {
    if (!Plan()) return EINVAL;
    Tree old_tree, new_tree;
    if (const int code = Walk(request_.old_folder, &old_tree, &report_->error)) return code;
    if (const int code = Walk(request_.new_folder, &new_tree, &report_->error)) return code;
    for (const std::string& path : old_tree.refused) report_->refused.push_back("OLD " + path);
    for (const std::string& path : new_tree.refused) report_->refused.push_back("NEW " + path);
    if (const int code = Compare(old_tree, new_tree)) return code;
    if (!report_->refused.empty()) {
      return Refuse("OLD or NEW holds what a payload cannot deliver: " +
                    std::to_string(report_->refused.size()) + " refused path(s)");
    }
    return Write(stopped);
  }

 private:
  int Refuse(const std::string& why) {
    report_->error = why;
    return EINVAL;
  }
  bool Reject(const std::string& why) {
    report_->error = why;
    return false;
  }

  // The manifest without its files, from the options.
  bool Plan() {
    payload_ = KOVInsPayload();
    payload_.target = request_.target;
    payload_.kind = request_.kind;
    payload_.level = request_.level;
    payload_.name = request_.name;
    if (request_.target == KOVInsPayload::kMain)
      payload_.install_folder = LastStep(request_.new_folder);
    const bool hot_fix = request_.kind == KOVInsPayload::kHotFix;
    if (hot_fix && (!request_.new_products.empty() || !request_.new_configs.empty())) {
      return Reject("a hot fix adds packages only, no products or configurations");
    }
    std::vector<std::string> products = request_.products;
    for (const std::string& product : request_.new_products) {
      if (std::find(products.begin(), products.end(), product) == products.end()) {
        products.push_back(product);
      }
    }
    if (products.empty()) return Reject("name at least one product");
    // Each name on its own first, so that the message names the culprit.
    std::vector<std::string> names = products;
    names.push_back(request_.name);
    names.insert(names.end(), request_.new_configs.begin(), request_.new_configs.end());
    for (const std::string& name : names) {
      if (const char* why = KOVInsPayloadNameError(name)) {
        return Reject("bad name \"" + name + "\": " + why);
      }
    }
    for (const std::string& product : products) {
      KOVInsPayloadPackage package;
      package.name = product + "." + request_.name;
      package.product = product;
      if (std::find(request_.new_products.begin(), request_.new_products.end(), product) !=
          request_.new_products.end()) {
        package.items.push_back({KOVInsPayloadItem::kProduct, product});
      }
      payload_.packages.push_back(package);
    }
    for (const std::string& config : request_.new_configs) {
      payload_.packages.front().items.push_back({KOVInsPayloadItem::kConfig, config});
    }
    for (const KOVInsPayloadSpec::Map& map : request_.maps) {
      KOVInsPayload below;  // the folder as a path below the installation folder
      below.target = KOVInsPayload::kSdk;
      if (const char* why = KOVInsPayloadPathError(map.folder, below)) {
        return Reject("bad folder \"" + map.folder + "\" to map: " + why);
      }
      if (PackageIndex(map.package) < 0) {
        std::string names;
        for (const KOVInsPayloadPackage& p : payload_.packages) names += " " + p.name;
        return Reject("no package \"" + map.package + "\" to map " + map.folder +
                      " to; the packages:" + names) != 0;
      }
    }
    // The manifest's own rules (levels, names, their uniqueness) decide.
    // A hot fix's base comes from OLD's table, once the options are sound.
    if (hot_fix) base_ = {0, "GA"};
    return Check() && (!hot_fix || (ReadBase() && Check()));
  }

  // A hot fix names what it is made against: OLD's service-pack level and
  // the name of its table of contents (the GA level at 0), from OLD's table.
  bool ReadBase() {
    const std::string present =
        Join(Join(request_.old_folder, kovlayout::kControlFolder), kovlayout::kPresent);
    KOVINSInstToc table(present.c_str());
    KOVINSToc::sClearInfoMsg();
    const int level = table.GetSPKLevel(1);
    const char* name = table.GetNbToc() > 0 ? table.GetSPKName(level) : nullptr;
    if (name == nullptr) {
      return Reject("cannot read the table of contents " + present +
                    ": a hot fix names the level of OLD it is made against");
    }
    base_.level = level;
    base_.name = name;
    return true;
  }

  bool Check() {
    KOVInsPayload read_back;
    KOVInsPayloadError error;
    KOVInsPayloadBase base;
    std::vector<KOVInsPayloadDelta> deltas;
    if (KOVInsReadPayload(KOVInsWritePayload(payload_, base_, deltas_->deltas), &read_back, &base,
                          &deltas, &error)) {
      return true;
    }
    return Reject(error.reason);
  }

  void Progress(const char* step, long long done, long long total) const {
    if (request_.progress) request_.progress(step, done, total);
  }

  int PackageIndex(const std::string& name) const {
    for (std::size_t i = 0; i < payload_.packages.size(); ++i) {
      if (payload_.packages[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }

  // The package of a file: the longest mapped folder above it, else the first.
  KOVInsPayloadPackage& PackageOf(const std::string& relative) {
    // With "bin" and "bin/x64" mapped, "bin/x64/a.dll" matches both and the longer one, 7 against
    // 3 characters, wins. "binary/a" does not match "bin", because the character after the prefix
    // must be a slash. If a folder is mapped twice, the first mapping stays, since a later one
    // must be strictly longer.
    std::size_t best = 0;
    int index = 0;
    for (const KOVInsPayloadSpec::Map& map : request_.maps) {
      const std::string& folder = map.folder;
      if (folder.size() > best && relative.size() > folder.size() &&
          relative.compare(0, folder.size(), folder) == 0 && relative[folder.size()] == '/') {
        best = folder.size();
        index = PackageIndex(map.package);
      }
    }
    return payload_.packages[static_cast<std::size_t>(index)];
  }

  std::string ManifestPath(const std::string& relative) const {
    // For a main target the manifest's paths start with the installation folder's name; lookups in
    // the trees and in the maps use the relative path without it.
    return payload_.target == KOVInsPayload::kMain ? payload_.install_folder + "/" + relative
                                                   : relative;
  }

  // Decides every file of NEW: delivered (added or changed) or unchanged;
  // and refuses what OLD has and NEW lacks.
  int Compare(const Tree& old_tree, const Tree& new_tree) {
    for (const auto& item : old_tree.files) {
      if (new_tree.files.count(item.first) == 0) {
        report_->refused.push_back("OLD " + item.first +
                                   " (missing in NEW: a payload deletes no file)");
      }
    }
    long long done = 0;
    const long long total = static_cast<long long>(new_tree.files.size());
    for (const auto& item : new_tree.files) {
      Progress("compare", done++, total);
      const std::string& relative = item.first;
      const auto old_file = old_tree.files.find(relative);
      const std::string path = ManifestPath(relative);
      if (old_file == old_tree.files.end()) {
        if (old_tree.folders.count(relative) != 0) {
          report_->refused.push_back("NEW " + relative + " (a folder in OLD)");
          continue;
        }
        if (const char* why = KOVInsPayloadPathError(path, payload_)) {
          report_->refused.push_back("NEW " + relative + " (" + why + ")");
          continue;
        }
        report_->added.push_back(path);
        deliveries_.push_back({relative, std::string(), item.second.mode, false, 0, 0});
        continue;
      }
      bool changed =
          old_file->second.size != item.second.size || old_file->second.mode != item.second.mode;
      std::string new_hex;
      if (!changed) {
        std::string old_hex;
        std::uint64_t size = 0;
        if (const int code =
                Digest(Join(request_.old_folder, relative), &old_hex, &size, &report_->error))
          return code;
        if (const int code =
                Digest(Join(request_.new_folder, relative), &new_hex, &size, &report_->error))
          return code;
        changed = old_hex != new_hex;
      }
      if (!changed) {
        ++report_->unchanged;
        continue;
      }
      if (const char* why = KOVInsPayloadPathError(path, payload_)) {
        report_->refused.push_back("NEW " + relative + " (" + why + ")");
        continue;
      }
      report_->changed.push_back(path);
      deliveries_.push_back(
          {relative, new_hex, item.second.mode, true, old_file->second.size, item.second.size});
    }
    Progress("compare", done, total);
    return 0;
  }

  // OUT must be new or an empty folder; its parent must exist.
  int PrepareOut() {
    KOVFileInfo info;
    const char* out = request_.out_folder.c_str();
    if (const int code = fs()->Stat(out, &info)) {
      report_->error = "cannot look at " + request_.out_folder + ": " + Errno(code);
      return code;
    }
    if (info.exists) {
      std::vector<KOVFolderEntry> entries;
      const int code = info.is_directory ? KOVReadFolder(out, &entries) : ENOTDIR;
      if (code != 0 || !entries.empty()) {
        report_->error = request_.out_folder + " is not a new or empty folder";
        return EEXIST;
      }
    } else if (const int code = fs()->CreateFolder(out)) {
      report_->error = "cannot create " + request_.out_folder + ": " + Errno(code);
      return code;
    } else {
      made_folders_.push_back(request_.out_folder);
    }
    return 0;
  }

  // Creates the folders above `relative` below `files` (files/ or
  // deltas/), once each.
  int MakeFolders(const std::string& files, const std::string& relative) {
    for (std::size_t slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', slash + 1)) {
      const std::string folder = relative.substr(0, slash);
      if (!made_.insert(Join(files, folder)).second) continue;
      if (const int code = fs()->CreateFolder(Join(files, folder).c_str())) {
        report_->error = "cannot create " + Join(files, folder) + ": " + Errno(code);
        return code;
      }
      made_folders_.push_back(Join(files, folder));
    }
    return 0;
  }

  // The manifest as it will be, each file's digest not yet known, under the
  // manifest's rules: every name and path (their uniqueness without case
  // among them) is checked before OUT is touched.
  bool CheckBeforeCopying() {
    for (const Delivery& delivery : deliveries_) {
      KOVInsPayloadFile file;
      file.path = ManifestPath(delivery.relative);
      file.mode = delivery.mode;
      file.read_only = (delivery.mode & 0200) == 0;
      file.size = delivery.new_size;
      file.sha256 = std::string(64, '0');
      PackageOf(delivery.relative).files.push_back(std::move(file));
    }
    const bool sound = Check();
    for (KOVInsPayloadPackage& package : payload_.packages) package.files.clear();
    return sound;
  }

  int Write(const std::function<bool()>& stopped) {
    if (!CheckBeforeCopying()) return EINVAL;
    if (const int code = PrepareOut()) return code;
    const std::string files = Join(request_.out_folder, KOVINS_PAYLOAD_FILES);
    int code = fs()->CreateFolder(files.c_str());
    if (code != 0) report_->error = "cannot create " + files + ": " + Errno(code);
    if (code == 0) made_folders_.push_back(files);
    std::vector<std::string> written;
    const long long total = static_cast<long long>(deliveries_.size());
    long long done = 0;
    for (const Delivery& delivery : deliveries_) {
      if (code != 0) break;
      if (stopped && stopped()) {
        report_->error = "stopped on request: nothing is written";
        code = ECANCELED;
        break;
      }
      Progress("copy", done++, total);
      const std::string path = ManifestPath(delivery.relative);
      KOVInsPayloadFile file;
      file.path = path;
      file.mode = delivery.mode;
      file.read_only = (delivery.mode & 0200) == 0;
      bool whole = true;
      std::string hex = delivery.hex;
      if (delta_.mode != KOVInsPayloadDeltaSpec::kWhole && delivery.has_old) {
        if ((code = Delta(delivery, path, &file, &whole, &written)) != 0) break;
        hex = file.sha256;
      }
      if (whole) {
        if ((code = MakeFolders(files, path)) != 0) break;
        const std::string to = Join(files, path);
        written.push_back(to);
        code = CopyAndHash(Join(request_.new_folder, delivery.relative), to, &file.sha256,
                           &file.size, &report_->error);
        if (code == 0 && !hex.empty() && hex != file.sha256) {
          report_->error =
              Join(request_.new_folder, delivery.relative) + " changed while it was read";
          code = EAGAIN;
        }
        if (code != 0) break;
        report_->bytes += file.size;
      }
      PackageOf(delivery.relative).files.push_back(std::move(file));
    }
    if (code == 0) Progress("copy", total, total);
    if (code == 0) code = Check() ? 0 : EINVAL;
    if (code == 0) {
      const std::string manifest = Join(request_.out_folder, KOVINS_PAYLOAD_MANIFEST);
      written.push_back(manifest);
      if ((code = WriteWhole(manifest, KOVInsWritePayload(payload_, base_, deltas_->deltas))) !=
          0) {
        report_->error = "cannot write " + manifest + ": " + Errno(code);
      }
    }
    // Nothing is left: what it wrote, then the folders it made, deepest
    // first (an OUT it was given empty stays).
    if (code != 0) {
      for (const std::string& path : written) fs()->Remove(path.c_str());
      for (auto folder = made_folders_.rbegin(); folder != made_folders_.rend(); ++folder) {
        KOVRemoveEmptyFolder(folder->c_str());
      }
    }
    return code;
  }

  struct Delivery {
    std::string relative;  // below the installation folder
    std::string hex;       // the digest already taken, or empty
    std::uint16_t mode;
    bool has_old;  // a changed file, whose OLD bytes a delta can be made from
    std::uint64_t old_size;
    std::uint64_t new_size;
  };

  // The changed file of `delivery` as a delta under deltas/: kept when it
  // is smaller than the file by an eighth at least, and then `*whole` set
  // only when the whole file goes too. `file` gets the file's size and
  // SHA-256 as the delta was made from it.
  int Delta(const Delivery& delivery, const std::string& path, KOVInsPayloadFile* file, bool* whole,
            std::vector<std::string>* written) {
    const std::string deltas = Join(request_.out_folder, KOVINS_PAYLOAD_DELTAS);
    if (!deltas_made_) {
      if (const int code = fs()->CreateFolder(deltas.c_str())) {
        report_->error = "cannot create " + deltas + ": " + Errno(code);
        return code;
      }
      deltas_made_ = true;
      made_folders_.push_back(deltas);
    }
    if (const int code = MakeFolders(deltas, path)) return code;
    const std::string to = Join(deltas, path);
    written->push_back(to);
    KOVInsPayloadDelta delta;
    delta.path = path;
    if (const int code = payloadtext::WritePayloadDelta(
            Join(request_.old_folder, delivery.relative), delivery.old_size,
            Join(request_.new_folder, delivery.relative), delivery.new_size, to, &delta, file,
            &report_->error)) {
      return code;
    }
    if (!delivery.hex.empty() && delivery.hex != file->sha256) {
      report_->error = Join(request_.new_folder, delivery.relative) + " changed while it was read";
      return EAGAIN;
    }
    if (delta.delta_size > file->size - file->size / 8) {
      // Not worth it: the whole file goes alone, and no stray delta stays.
      if (const int code = fs()->Remove(to.c_str())) {
        report_->error = "cannot remove " + to + ": " + Errno(code);
        return code;
      }
      written->pop_back();
      *whole = true;
      return 0;
    }
    delta.whole = delta_.mode == KOVInsPayloadDeltaSpec::kDeltaAndWhole;
    *whole = delta.whole;
    deltas_->delta_bytes += delta.delta_size;
    deltas_->target_bytes += file->size;
    deltas_->deltas.push_back(std::move(delta));
    return 0;
  }

  const KOVInsPayloadSpec& request_;
  const KOVInsPayloadDeltaSpec& delta_;
  KOVInsPayloadReport* report_;
  KOVInsPayloadDeltaReport* deltas_;
  bool deltas_made_ = false;  // the folder deltas/
  KOVInsPayload& payload_;
  KOVInsPayloadBase base_;  // a hot fix's: OLD's level
  std::vector<Delivery> deliveries_;
  std::set<std::string> made_;
  std::vector<std::string> made_folders_;  // made by this run, in order
};

}  // namespace

int KOVInsMakePayload(const KOVInsPayloadSpec& request, KOVInsPayloadReport* report) {
  KOVInsPayloadDeltaReport deltas;
  return KOVInsMakePayload(request, KOVInsPayloadDeltaSpec(), report, &deltas);
}

int KOVInsMakePayload(const KOVInsPayloadSpec& request, const KOVInsPayloadDeltaSpec& delta,
                      KOVInsPayloadReport* report, KOVInsPayloadDeltaReport* deltas) {
  return KOVInsMakePayload(request, delta, report, deltas, std::function<bool()>());
}

int KOVInsMakePayload(const KOVInsPayloadSpec& request, const KOVInsPayloadDeltaSpec& delta,
                      KOVInsPayloadReport* report, KOVInsPayloadDeltaReport* deltas,
                      const std::function<bool()>& stopped) {
  *report = KOVInsPayloadReport();
  *deltas = KOVInsPayloadDeltaReport();
  return Maker(request, delta, report, deltas).Make(stopped);
}
