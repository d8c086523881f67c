// The machine probe on Linux: /proc/meminfo, getifaddrs, uname, and the
// loader's search folders for the system libraries (LibrarySearchPosix.cpp).
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AdapterJudge.h"
#include "LibrarySearchPosix.h"
#include "PlatformMachineProbe.h"

namespace {

// MemAvailable of /proc/meminfo in bytes; 0 when the line is missing (kernels
// before 3.14).
std::uint64_t MemAvailable() {
  // The amount of the MemAvailable line, given there in kibibytes: "MemAvailable: 2048 kB" gives
  // 2097152. Each failure gives 0, which sends AvailableMemory() to its second source.
  std::string info;
  if (!KOVReadSystemFile("/proc/meminfo", &info)) return 0;
  const char key[] = "MemAvailable:";
  std::size_t at = info.find(key);
  // The key counts only at the start of a line, so that a longer key ending in the same letters is
  // not taken for it.
  if (at == std::string::npos || (at != 0 && info[at - 1] != '\n')) return 0;
  // sizeof counts the closing NUL too, hence the minus one; strtoull itself skips the blanks after
  // the colon.
  const char* p = info.c_str() + at + sizeof key - 1;
  char* end = nullptr;
  errno = 0;
  unsigned long long kib = std::strtoull(p, &end, 10);
  if (end == p || errno == ERANGE || kib > UINT64_MAX / 1024) return 0;
  return static_cast<std::uint64_t>(kib) * 1024;
}

class PosixMachineProbe : public KOVMachineProbe {
 public:
  std::uint64_t AvailableMemory() override {
    std::uint64_t amount = MemAvailable();
    if (amount != 0) return amount;
    // sysinfo counts in units of mem_unit bytes. The sum is widened to 64 bits first, so that it
    // does not wrap where unsigned long has 32.
    struct sysinfo info;
    if (sysinfo(&info) != 0) return 0;
    return (static_cast<std::uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
  }

  int NetworkAdapterStatus(std::string* text) override {
    std::string ignored;
    if (text == nullptr) text = &ignored;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
      // errno is saved before the message is built, since that may change it; EIO stands in for 0,
      // so that a failure always gives a positive number.
      int error = errno != 0 ? errno : EIO;
      *text = std::string("cannot list the network adapters: ") + std::strerror(error);
      return error;
    }
    std::vector<KOVAdapterState> adapters;
    // getifaddrs gives an entry for each address, so an adapter with an IPv4 and an IPv6 address
    // comes more than once. Entries of one name are merged into one state.
    for (struct ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
      if (entry->ifa_name == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
      // Looked up afresh for each entry: push_back may move the vector's elements, so a pointer
      // kept from an earlier turn could dangle.
      KOVAdapterState* adapter = nullptr;
      for (KOVAdapterState& a : adapters) {
        if (a.name == entry->ifa_name) adapter = &a;
      }
      if (adapter == nullptr) {
        adapters.push_back(KOVAdapterState());
        adapter = &adapters.back();
        adapter->name = entry->ifa_name;
      }
      // Up means administratively up and operational (carrier present).
      if ((entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0) {
        adapter->up = true;
      }
      // ifa_addr may be null, and a link-layer entry holds only a hardware address; neither counts
      // as having an address.
      if (entry->ifa_addr != nullptr &&
          (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6)) {
        adapter->hasAddress = true;
      }
    }
    freeifaddrs(list);
    return KOVJudgeAdapters(adapters, text);
  }

  bool FindLibrary(const std::string& name, std::string* version, std::string* location) override {
    return KOVFindSystemLibrary(name, version, location);
  }

  std::string OsVersion() override {
    struct utsname about;
    return uname(&about) == 0 ? about.release : "";
  }

  std::string Architecture() override {
    struct utsname about;
    return uname(&about) == 0 ? about.machine : "";
  }
};

}  // namespace

KOVMachineProbe* KOVNewPlatformMachineProbe() { return new PosixMachineProbe(); }
