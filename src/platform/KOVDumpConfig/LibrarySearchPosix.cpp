// The loader's search for a system library, done by reading folders and file
// headers only: a library found here is never opened by the loader, so none
// of its code runs.
#include "LibrarySearchPosix.h"

#include <fcntl.h>
#include <glob.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Longest system file accepted, 1 MiB; KOVReadSystemFile fails on a longer one.
const std::size_t kMaxSystemFile = 1 << 20;
// Ends the recursion when configuration files include each other in a circle. The first file has
// depth 0, so depth 8 is still read and depth 9 is not.
const int kMaxIncludeDepth = 8;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The dotted number at the start of `text` ("6.0.30" of "6.0.30"), "" when
// it does not begin with a digit.
std::string LeadingDotted(const std::string& text) {
  std::size_t end = 0;
  while (end < text.size() && IsDigit(text[end])) {
    while (end < text.size() && IsDigit(text[end])) ++end;
    // A dot is taken only with a digit behind it, so "6.0." gives "6.0" and "1..2" gives "1".
    if (end + 1 < text.size() && text[end] == '.' && IsDigit(text[end + 1])) ++end;
  }
  return text.substr(0, end);
}

// "libstdc++.so.6.0.30" gives 6.0.30.
std::string VersionAfterSo(const std::string& file) {
  std::size_t at = file.find(".so.");
  return at == std::string::npos ? std::string() : LeadingDotted(file.substr(at + 4));
}

// "libc-2.31.so" gives 2.31.
std::string VersionBeforeSo(const std::string& file) {
  const std::string so = ".so";
  // The length test must come first: for a shorter name the unsigned subtraction would wrap
  // around.
  if (file.size() <= so.size() || file.compare(file.size() - so.size(), so.size(), so) != 0) {
    return std::string();
  }
  std::size_t end = file.size() - so.size();
  std::size_t start = end;
  while (start > 0 && (IsDigit(file[start - 1]) || file[start - 1] == '.')) --start;
  // The number must follow a hyphen, so the 2 in "libm2.so" is taken as part of the name, not as a
  // version.
  if (start == 0 || file[start - 1] != '-') return std::string();
  std::string number = file.substr(start, end - start);
  // The backward scan accepts digits and dots in any arrangement; this drops runs such as ".5" or
  // "2..3" that are no dotted number.
  return LeadingDotted(number) == number ? number : std::string();
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  // A slash at position 0 means the root itself, which would otherwise come out as an empty
  // string.
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// The identification of an ELF file: magic, class, byte order and machine.
bool ElfIdentity(const char* path, std::string* identity) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  // Twenty bytes reach just to the end of the two-byte machine field at offset 18. A shorter file
  // fails the length test below.
  unsigned char header[20];
  ssize_t got = read(fd, header, sizeof header);
  close(fd);
  if (got != static_cast<ssize_t>(sizeof header) || std::memcmp(header,
                                                                "\x7f"
                                                                "ELF",
                                                                4) != 0) {
    return false;
  }
  *identity = std::string(reinterpret_cast<char*>(header) + 4, 2) +
              std::string(reinterpret_cast<char*>(header) + 18, 2);
  return true;
}

// A library of another class or machine (the 32-bit one of a 64-bit system)
// is passed over by the loader, and so here.
bool FitsThisProcess(const char* path) {
  // Worked out once per process, on the first call. If the own executable cannot be read it stays
  // empty, and then any ELF file fits.
  static const std::string own = [] {
    std::string identity;
    return ElfIdentity("/proc/self/exe", &identity) ? identity : std::string();
  }();
  std::string identity;
  if (!ElfIdentity(path, &identity)) return false;
  return own.empty() || identity == own;
}

// The list's order is the search order, so a folder named twice keeps its earlier place.
void AddFolder(const std::string& folder, std::vector<std::string>* folders) {
  if (folder.empty() || folder[0] != '/') return;  // relative entries would depend on the cwd
  for (const std::string& known : *folders) {
    if (known == folder) return;
  }
  folders->push_back(folder);
}

// Adds the folders of one configuration file, descending into an include at the point where it
// stands, so included folders come before those on later lines. A file that cannot be read adds
// nothing.
void ReadLoaderConfig(const std::string& path, int depth, std::vector<std::string>* folders) {
  std::string text;
  if (depth > kMaxIncludeDepth || !KOVReadSystemFile(path.c_str(), &text)) return;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::vector<std::string> words;
    const char* separators = " \t\r,:";
    for (std::size_t i = line.find_first_not_of(separators); i != std::string::npos;) {
      std::size_t stop = line.find_first_of(separators, i);
      words.push_back(line.substr(i, stop == std::string::npos ? std::string::npos : stop - i));
      i = stop == std::string::npos ? stop : line.find_first_not_of(separators, stop);
    }
    if (words.empty() || words[0] == "hwcap") continue;
    if (words[0] != "include") {
      for (const std::string& w : words) AddFolder(w, folders);
      continue;
    }
    for (std::size_t i = 1; i < words.size(); ++i) {
      std::string pattern = words[i][0] == '/' ? words[i] : FolderOf(path) + "/" + words[i];
      glob_t found;
      // Without GLOB_NOSORT the matches come sorted, which keeps the search order the same from
      // run to run.
      if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
        for (std::size_t k = 0; k < found.gl_pathc; ++k) {
          ReadLoaderConfig(found.gl_pathv[k], depth + 1, folders);
        }
      }
      globfree(&found);
    }
  }
}

const char* Multiarch() {
#if defined(__x86_64__)
  return "x86_64-linux-gnu";
#elif defined(__aarch64__)
  return "aarch64-linux-gnu";
#elif defined(__i386__)
  return "i386-linux-gnu";
#elif defined(__arm__)
  return "arm-linux-gnueabihf";
#else
  return nullptr;
#endif
}

// Lists the folders by precedence: the environment variable, then the loader configuration, then
// the built-in folders, with the architecture's own ones first.
std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders;
  if (const char* list = std::getenv("LD_LIBRARY_PATH")) {
    std::string paths = list;
    std::size_t start = 0;
    // The last piece sets `start` to size + 1, which ends the loop. An empty list still makes one
    // round, whose empty piece AddFolder drops.
    while (start <= paths.size()) {
      std::size_t stop = paths.find_first_of(":;", start);
      if (stop == std::string::npos) stop = paths.size();
      AddFolder(paths.substr(start, stop - start), &folders);
      start = stop + 1;
    }
  }
  ReadLoaderConfig("/etc/ld.so.conf", 0, &folders);
  if (const char* triplet = Multiarch()) {
    AddFolder(std::string("/lib/") + triplet, &folders);
    AddFolder(std::string("/usr/lib/") + triplet, &folders);
  }
  for (const char* folder : {"/lib", "/usr/lib", "/lib64", "/usr/lib64"}) {
    AddFolder(folder, &folders);
  }
  return folders;
}

}  // namespace

// Returns true only when the whole file was read. After a failed open `text` is unchanged; after a
// later failure it holds the part read so far.
bool KOVReadSystemFile(const char* path, std::string* text) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  text->clear();
  char buffer[4096];
  bool ok = true;
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // The sign test must stand before the cast, which would turn -1 into a huge size.
    if (got < 0 || text->size() + static_cast<std::size_t>(got) > kMaxSystemFile) ok = false;
    if (got <= 0 || !ok) break;
    text->append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return ok;
}

bool KOVFindSystemLibrary(const std::string& name, std::string* version, std::string* location) {
  // A slash or a dot name would lead the joined path out of the folder being searched.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return false;
  }
  for (const std::string& folder : SearchFolders()) {
    std::string candidate = folder + "/" + name;
    char real[PATH_MAX];
    struct stat info;
    // Links are resolved first because the target's name often carries the fuller version:
    // libstdc++.so.6 may lead to libstdc++.so.6.0.30. The regular-file test must precede
    // FitsThisProcess, which opens the file and could block on a pipe.
    if (realpath(candidate.c_str(), real) == nullptr || stat(real, &info) != 0 ||
        !S_ISREG(info.st_mode) || !FitsThisProcess(real)) {
      continue;
    }
    std::string file = BaseName(real);
    std::string found = VersionAfterSo(file);
    if (found.empty()) found = VersionBeforeSo(file);
    // Last resort, the name asked for: when "libx.so.3" links to "libx.so", only the link's name
    // tells the 3.
    if (found.empty()) found = VersionAfterSo(name);
    if (version != nullptr) *version = found;
    if (location != nullptr) *location = real;
    // The first fitting file ends the search even when its version stays empty; later folders are
    // not tried for a better one.
    return true;
  }
  return false;
}
