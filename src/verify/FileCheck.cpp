#include "FileCheck.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

#include "KOVFileSystem.h"
#include "KOVInsData.h"
#include "KOVSha256.h"
#include "KOVSystem.h"
#include "RecordStore.h"
#include "TreeLayout.h"

namespace kovverify {

namespace {

using Kind = KOVInsFileFinding::Kind;

// The recorded file that counts for a path, and the list whose record it is.
struct Expected {
  const KOVInsPayloadFile* file;
  const std::string* list;
};

// `base` joined with the '/'-separated `relative`, in the platform's form.
std::string Join(const char* base, const std::string& relative) {
  std::string path = base;
  if (relative.empty()) return path;
  path += KOVPathSeparator;
  for (char c : relative) path += c == '/' ? KOVPathSeparator : c;
  return path;
}

// A folder of the tree as its parent's listing and its own show it.
struct Folder {
  enum State { kListed, kMissing, kNotFolder, kUnreadable };
  State state = kListed;
  std::string why;                      // kNotFolder: which step; kUnreadable: the error
  std::vector<KOVFolderEntry> entries;  // sorted by name
  const KOVFolderEntry* Find(const std::string& name) const {
    auto at = std::lower_bound(
        entries.begin(), entries.end(), name,
        [](const KOVFolderEntry& entry, const std::string& n) { return entry.name < n; });
    return at != entries.end() && at->name == name ? &*at : nullptr;
  }
};

// The listings of the folders on the way to the current file: each folder is
// listed once, and reached only through its parent's listing, so that a link
// in a folder's place is never followed. Paths come in ascending order, so
// the files below one folder come together and a folder off the current way
// is not needed again.
class Folders {
 public:
  explicit Folders(const char* base) : base_(base) {}

  const Folder& Get(const std::string& relative) {
    auto at = folders_.find(relative);
    if (at != folders_.end()) return at->second;
    Folder folder;
    if (!relative.empty()) {
      const std::size_t cut = relative.rfind('/');
      const std::string parent = cut == std::string::npos ? "" : relative.substr(0, cut);
      const std::string name = relative.substr(cut == std::string::npos ? 0 : cut + 1);
      const Folder& above = Get(parent);
      if (above.state != Folder::kListed) {
        folder.state = above.state;
        folder.why = above.why;
        return Keep(relative, std::move(folder));
      }
      const KOVFolderEntry* entry = above.Find(name);
      if (!entry) {
        folder.state = Folder::kMissing;
        return Keep(relative, std::move(folder));
      }
      if (entry->kind != KOVFolderEntry::kFolder) {
        folder.state = Folder::kNotFolder;
        folder.why = relative + " is not a folder";
        return Keep(relative, std::move(folder));
      }
    }
    const int error = KOVReadFolder(Join(base_, relative).c_str(), &folder.entries);
    if (error == ENOENT) {
      folder.state = Folder::kMissing;
    } else if (error != 0) {
      folder.state = Folder::kUnreadable;
      folder.why = std::strerror(error);
    }
    std::sort(folder.entries.begin(), folder.entries.end(),
              [](const KOVFolderEntry& a, const KOVFolderEntry& b) { return a.name < b.name; });
    return Keep(relative, std::move(folder));
  }

  // Lets go of the listings of folders that are not above `relative`.
  void Leave(const std::string& relative) {
    for (auto at = folders_.begin(); at != folders_.end();) {
      const std::string& folder = at->first;
      const bool above =
          folder.empty() || (relative.compare(0, folder.size(), folder) == 0 &&
                             (relative.size() == folder.size() || relative[folder.size()] == '/'));
      at = above ? std::next(at) : folders_.erase(at);
    }
  }

 private:
  const Folder& Keep(const std::string& relative, Folder&& folder) {
    return folders_.emplace(relative, std::move(folder)).first->second;
  }

  const char* base_;
  std::map<std::string, Folder> folders_;
};

// Reads the regular file `path` through the seam and hashes it. 0 or an errno
// value.
int HashFile(const std::string& path, char* buffer, std::size_t size, std::string* digest,
             std::uint64_t* total) {
  std::unique_ptr<KOVReadFile> file;
  if (const int error = KOVFileSystem::Current()->OpenRead(path.c_str(), &file)) return error;
  KOVSha256 hash;
  *total = 0;
  for (;;) {
    int error = 0;
    const long long n = file->Read(buffer, size, &error);
    if (n < 0) return error ? error : EIO;
    if (n == 0) break;
    hash.Update(buffer, static_cast<std::size_t>(n));
    *total += static_cast<std::uint64_t>(n);
  }
  unsigned char bytes[KOV_SHA256_SIZE];
  if (const int error = hash.Final(bytes)) return error;
  *digest = KOVSha256Hex(bytes);
  return 0;
}

constexpr std::size_t kBlock = 1 << 20;  // the read size of a hash
constexpr std::size_t kBatch = 256;      // files judged, then hashed, at a time

// A file to hash, and what hashing it found.
struct Hashed {
  std::string path;
  int error = 0;
  std::uint64_t size = 0;
  std::string digest;
};

// Hashes each of `files`: on the calling thread, and with `jobs` above 1 on
// as many threads in all, each taking the next file. Returns once all are
// hashed.
void HashAll(std::vector<Hashed>& files, int jobs) {
  std::atomic<std::size_t> next{0};
  const auto work = [&files, &next] {
    const std::unique_ptr<char[]> buffer(new char[kBlock]);
    for (std::size_t i; (i = next++) < files.size();) {
      files[i].error =
          HashFile(files[i].path, buffer.get(), kBlock, &files[i].digest, &files[i].size);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 1; t < jobs && static_cast<std::size_t>(t) < files.size(); ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (!files.empty()) work();
  for (std::thread& thread : threads) thread.join();
}

// A mode in four octal digits, as stat -c %a would pad it: 0644, 4755.
std::string ModeText(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777u);
  return text;
}

// The finding of `kind` for the recorded file `at`, with what its record says.
Finding NewFinding(const Expected& at, int kind) {
  Finding f;
  f.kind = kind;
  f.list = *at.list;
  f.path = at.file->path;
  f.expectedSize = at.file->size;
  f.expectedSha256 = at.file->sha256;
  f.expectedReadOnly = at.file->read_only ? 1 : 0;
  return f;
}

// Hands each finding to the caller, counting those that are faults.
class Teller {
 public:
  Teller(CheckCount* count, const std::function<void(const Finding&)>& found)
      : count_(count), found_(found) {}
  void operator()(Finding&& finding) const {
    if (finding.kind != Kind::kNoRecord && finding.kind != Kind::kUnsigned) ++count_->findings;
    found_(finding);
  }

 private:
  CheckCount* count_;
  const std::function<void(const Finding&)>& found_;
};

// The sound records of `lists`, in their order; a list without one is told
// (no record, a bad one), and so is each record of an unsigned payload. The
// records folder is listed once: a list without an entry there has no
// record, and what is no regular file there is never opened.
std::vector<FileRecord> LoadRecords(const char* install, bool sdk,
                                    const std::vector<std::string>& lists, const Teller& tell,
                                    CheckCount* count) {
  std::vector<KOVFolderEntry> entries;
  kovlayout::TreePath folder;
  if (kovlayout::ComposePath(kovlayout::PathKind::kFileRecords, &folder, install)) {
    KOVReadFolder(folder.c_str(), &entries);
  }
  std::vector<FileRecord> records;
  records.reserve(lists.size());
  for (const std::string& list : lists) {
    Finding finding;
    finding.list = list;
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const KOVFolderEntry& e) { return e.name == list; });
    if (entry == entries.end()) {
      finding.kind = Kind::kNoRecord;
      tell(std::move(finding));
      continue;
    }
    ++count->records;
    finding.kind = Kind::kBadRecord;
    if (entry->kind != KOVFolderEntry::kFile) {
      finding.reason = "not a regular file";
      tell(std::move(finding));
      continue;
    }
    FileRecord record;
    RecordFault fault;
    const int error = LoadFileRecord(install, list, &record, &fault);
    if (error == 0 && (record.target == KOVInsPayload::kSdk) != sdk) {
      fault.line = 2;
      fault.reason = sdk ? "a record of the main installation" : "a record of the SDK";
    } else if (error == 0) {
      if (record.unsignedPayload) {
        finding.kind = Kind::kUnsigned;
        tell(std::move(finding));
      }
      records.push_back(std::move(record));
      continue;
    }
    finding.reason = error == EBADMSG || error == 0
                         ? "line " + std::to_string(fault.line) + ": " + fault.reason
                         : std::strerror(error);
    tell(std::move(finding));
  }
  return records;
}

// For each path, the record of the latest list that delivered it, in
// ascending path order: sorted by path, a later list's entry after an
// earlier one's, the last kept.
std::vector<Expected> LatestPerPath(const std::vector<FileRecord>& records) {
  std::vector<Expected> expected;
  for (const FileRecord& record : records) {
    for (const KOVInsPayloadFile& file : record.files) expected.push_back({&file, &record.list});
  }
  std::stable_sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) {
    return a.file->path < b.file->path;
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i + 1 < expected.size() && expected[i + 1].file->path == expected[i].file->path) continue;
    expected[kept++] = expected[i];
  }
  expected.resize(kept);
  return expected;
}

// A recorded file as its folder's listing shows it.
struct Judged {
  const Expected* at;
  std::vector<Finding> findings;  // those known without the content
  std::size_t hashed = 0;         // 1 + its place in the batch's hashes, 0 for none
  int foundReadOnly = -1;
  unsigned foundMode = 0;
};

// The files of one batch, judged from their folders' listings; the regular
// ones wait in `hashes` for their content to be hashed. The folders on the
// way are kept from file to file, and from batch to batch.
class Judge {
 public:
  explicit Judge(const char* base) : base_(base), folders_(base) {}

  Judged Next(const Expected& at, std::vector<Hashed>* hashes) {
    const KOVInsPayloadFile& file = *at.file;
    Judged judged{&at, {}, 0, -1, 0};
    const std::size_t cut = file.path.rfind('/');
    const std::size_t parentSize = cut == std::string::npos ? 0 : cut;
    if (first_ || file.path.compare(0, parentSize, parent_) != 0 || parent_.size() != parentSize) {
      parent_.assign(file.path, 0, parentSize);
      folders_.Leave(parent_);
      first_ = false;
    }
    const std::string name = file.path.substr(cut == std::string::npos ? 0 : cut + 1);
    const Folder& folder = folders_.Get(parent_);
    const KOVFolderEntry* entry = folder.state == Folder::kListed ? folder.Find(name) : nullptr;
    if (folder.state == Folder::kNotFolder || folder.state == Folder::kUnreadable) {
      Finding f = NewFinding(
          at, folder.state == Folder::kNotFolder ? Kind::kNotRegular : Kind::kUnreadable);
      f.reason = folder.why;
      judged.findings.push_back(std::move(f));
    } else if (!entry) {
      judged.findings.push_back(NewFinding(at, Kind::kMissing));
    } else if (entry->kind != KOVFolderEntry::kFile) {
      Finding f = NewFinding(at, Kind::kNotRegular);
      f.reason = entry->kind == KOVFolderEntry::kFolder ? "a folder"
                 : entry->kind == KOVFolderEntry::kLink ? "a symbolic link"
                                                        : "a special file";
      judged.findings.push_back(std::move(f));
    } else {
      judged.foundReadOnly = entry->read_only ? 1 : 0;
      judged.foundMode = entry->mode;
      hashes->emplace_back();
      hashes->back().path = Join(base_, file.path);
      judged.hashed = hashes->size();
    }
    return judged;
  }

 private:
  const char* base_;
  Folders folders_;
  std::string parent_;
  bool first_ = true;
};

// Tells what is known of a judged file once its content is hashed (`hash`,
// null for a file that was not hashed).
void TellJudged(Judged& judged, const Hashed* hash, const Teller& tell) {
  for (Finding& f : judged.findings) tell(std::move(f));
  if (!hash) return;
  const KOVInsPayloadFile& file = *judged.at->file;
  if (hash->error != 0) {
    Finding f = NewFinding(*judged.at, Kind::kUnreadable);
    f.reason = std::strerror(hash->error);
    f.foundReadOnly = judged.foundReadOnly;
    tell(std::move(f));
    return;
  }
  auto found = [&](int kind) {
    Finding f = NewFinding(*judged.at, kind);
    f.foundSize = hash->size;
    f.foundSha256 = hash->digest;
    f.foundReadOnly = judged.foundReadOnly;
    return f;
  };
  if (hash->size != file.size || hash->digest != file.sha256) tell(found(Kind::kModified));
  if ((judged.foundReadOnly == 1) != file.read_only) {
    tell(found(Kind::kReadOnlyChanged));
  } else if ((judged.foundMode ^ file.mode) & KOVKeptModeBits()) {
    Finding f = found(Kind::kModeChanged);
    f.reason = "mode " + ModeText(judged.foundMode) + ", delivered " + ModeText(file.mode);
    tell(std::move(f));
  }
}

}  // namespace

CheckCount CheckInstalledFiles(const char* install, const char* base, bool sdk,
                               const std::vector<std::string>& lists,
                               const std::function<void(const Finding&)>& found,
                               KOVInsProgress* progress, int jobs) {
  CheckCount count;
  const Teller tell(&count, found);
  // 1. The records, and of them the file that counts for each path.
  const std::vector<FileRecord> records = LoadRecords(install, sdk, lists, tell, &count);
  const std::vector<Expected> expected = LatestPerPath(records);

  // 2. A batch at a time: each file judged from its folder's listing, the
  // regular ones hashed (by `jobs` threads), then the findings in order.
  const long long total = static_cast<long long>(expected.size());
  Judge judge(base);
  std::vector<Judged> batch;
  std::vector<Hashed> hashes;
  for (std::size_t from = 0; from < expected.size(); from += kBatch) {
    batch.clear();
    hashes.clear();
    const std::size_t to = std::min(expected.size(), from + kBatch);
    for (std::size_t i = from; i < to; ++i) batch.push_back(judge.Next(expected[i], &hashes));
    HashAll(hashes, jobs);
    for (Judged& judged : batch) {
      TellJudged(judged, judged.hashed != 0 ? &hashes[judged.hashed - 1] : nullptr, tell);
      ++count.files;
      if (progress && (count.files % 256 == 0 || count.files == total)) {
        progress->OnProgress("checkfiles", count.files, total);
      }
    }
  }
  // 3. An empty check tells its end too.
  if (progress && total == 0) progress->OnProgress("checkfiles", 0, 0);
  return count;
}

}  // namespace kovverify
