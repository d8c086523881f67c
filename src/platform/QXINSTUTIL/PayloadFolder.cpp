// A payload folder as an installer reads it: its manifest, and its delivered
// files checked against it.
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KOVFileSystem.h"
#include "KOVInsPayload.h"
#include "KOVSha256.h"
#include "PayloadText.h"

// Returns 0, the error code of the failed read, or EINVAL for a manifest that was read but
// refused.
int KOVInsLoadPayload(const std::string& folder, KOVInsPayload* payload,
                      KOVInsPayloadError* error) {
  const std::string path = payloadtext::Join(folder, KOVINS_PAYLOAD_MANIFEST);
  std::string text;
  if (const int code = KOVReadWholeFile(path.c_str(), &text)) {
    error->line = 0;
    error->reason = "cannot read " + path + ": " + KOVErrorText(code);
    return code;
  }
  if (!KOVInsReadPayload(text, payload, error)) {
    // Only the reason gains the path; error->line stays as the reader left it.
    error->reason = path + ": " + error->reason;
    return EINVAL;
  }
  return 0;
}

int KOVInsCheckPayloadFiles(const std::string& folder, const KOVInsPayload& payload,
                            std::vector<std::string>* findings) {
  // The null function means that nobody is told of progress.
  return KOVInsCheckPayloadFiles(folder, payload, findings, nullptr);
}

int KOVInsCheckPayloadFiles(const std::string& folder, const KOVInsPayload& payload,
                            std::vector<std::string>* findings,
                            const std::function<void()>& checked) {
  const std::string files = payloadtext::Join(folder, KOVINS_PAYLOAD_FILES);
  int found = 0;
  // Findings are appended to what the caller's list already holds, while the returned count covers
  // this call alone.
  auto add = [&](const std::string& path, const std::string& why) {
    findings->push_back(path + ": " + why);
    ++found;
  };
  // One listing per folder tells each file's kind and size without opening
  // it: a link or a FIFO is never read.
  struct Listing {
    int error = 0;  // of the folder's listing; ENOENT for a missing folder
    std::map<std::string, KOVFolderEntry> entries;
  };
  // Keyed by the parent path below the files folder, so a folder holding 500 listed files is read
  // once, not 500 times. A failed listing is kept too and is not tried again.
  std::map<std::string, Listing> listings;
  std::vector<KOVFolderEntry> entries;
  auto check = [&](const KOVInsPayloadFile& file) {
    // "a/b/c.dll" splits into parent "a/b" and name "c.dll"; a plain "c.dll" has the empty parent,
    // which stands for the files folder itself.
    const std::size_t cut = file.path.rfind('/');
    const std::string parent = cut == std::string::npos ? "" : file.path.substr(0, cut);
    const std::string name = file.path.substr(cut == std::string::npos ? 0 : cut + 1);
    auto listing = listings.find(parent);
    if (listing == listings.end()) {
      listing = listings.emplace(parent, Listing()).first;
      const std::string path = parent.empty() ? files : payloadtext::Join(files, parent);
      listing->second.error = KOVReadFolder(path.c_str(), &entries);
      // The map copies entry.name as its key before the move assignment takes the entry's
      // contents.
      for (KOVFolderEntry& entry : entries) listing->second.entries[entry.name] = std::move(entry);
    }
    const int error = listing->second.error;
    // A parent that does not exist, or is no folder, means that the file is absent, so those two
    // codes go on to the lookup. Other codes leave it unknown whether the file is there and are
    // reported as such.
    if (error != 0 && error != ENOENT && error != ENOTDIR) {
      add(file.path, std::string("its folder cannot be listed: ") + KOVErrorText(error));
      return;
    }
    const auto entry = listing->second.entries.find(name);
    if (entry == listing->second.entries.end()) {
      add(file.path, "missing");
      return;
    }
    if (entry->second.kind != KOVFolderEntry::kFile) {
      add(file.path, "not a regular file");
      return;
    }
    // The listed size costs nothing to compare, so a file of the wrong length is reported without
    // being hashed.
    if (entry->second.size != file.size) {
      add(file.path,
          "size " + std::to_string(entry->second.size) + ", listed " + std::to_string(file.size));
      return;
    }
    unsigned char digest[KOV_SHA256_SIZE];
    std::uint64_t size = 0;
    const std::string path = payloadtext::Join(files, file.path);
    if (const int code = KOVSha256File(path.c_str(), digest, &size)) {
      // The size is compared again with the count from the hashing, because the file may have
      // changed since its folder was listed.
      add(file.path, std::string("cannot be read: ") + KOVErrorText(code));
    } else if (size != file.size || KOVSha256Hex(digest) != file.sha256) {
      add(file.path, "SHA-256 " + KOVSha256Hex(digest) + ", listed " + file.sha256);
    }
  };
  for (const KOVInsPayloadPackage& package : payload.packages) {
    for (const KOVInsPayloadFile& file : package.files) {
      check(file);
      // Called after each file whether it passed or not, so the calls add up to the number of
      // files in the manifest.
      if (checked) checked();
    }
  }
  return found;
}
