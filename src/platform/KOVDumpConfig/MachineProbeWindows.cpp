// The machine probe on Windows: GlobalMemoryStatusEx, GetAdaptersAddresses,
// RtlGetVersion, GetNativeSystemInfo, and the system folders searched for a
// DLL whose version resource is read as data: the DLL is never loaded, so
// none of its code runs.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
// In this order: winsock2.h before windows.h, iphlpapi.h after both.
#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AdapterJudge.h"
#include "PlatformMachineProbe.h"

#ifndef PROCESSOR_ARCHITECTURE_ARM64
// For SDK headers that lack the constant; the switch in Architecture() needs it.
#define PROCESSOR_ARCHITECTURE_ARM64 12
#endif

namespace {

// UTF-8 to UTF-16 in two calls, the first to measure and the second to convert. Malformed UTF-8
// gives an empty string, which FindLibrary() answers as not found.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                              static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      &wide[0], n);
  return wide;
}

// UTF-16 to UTF-8, the other way round from Wide(). The length -1 makes the count include the
// closing NUL, so "abc" measures 4 and the resize at the end brings the text back to 3. Null and
// empty input both give "".
std::string Narrow(const wchar_t* wide) {
  if (wide == nullptr || *wide == L'\0') return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], n, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(n) - 1);
  return text;
}

// "a.b.c.d" of the DLL's fixed file version; "" when it has none.
std::string FileVersion(const std::wstring& path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return std::string();
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return std::string();
  void* block = nullptr;
  UINT length = 0;
  // The root block "\\" is the fixed version information. The pointer returned leads into `data`,
  // so `data` must live as long as `info` is used.
  if (!VerQueryValueW(data.data(), L"\\", &block, &length) || block == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return std::string();
  }
  const VS_FIXEDFILEINFO* info = static_cast<const VS_FIXEDFILEINFO*>(block);
  if (info->dwSignature != 0xFEEF04BDu) return std::string();
  char text[64];
  // Each 32-bit half packs two 16-bit numbers, the high one first: a dwFileVersionMS of 0x000E0026
  // gives "14.38". The longest result has 23 characters and fits.
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(info->dwFileVersionMS),
                LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS),
                LOWORD(info->dwFileVersionLS));
  return text;
}

// The system folder, then the Windows folder, as a SearchPathW path.
std::wstring SystemFolders() {
  wchar_t system[MAX_PATH];
  wchar_t windows[MAX_PATH];
  // On success both calls return the length without the NUL; when the buffer is too small they
  // return the size needed instead. A value of MAX_PATH or more therefore means that no path was
  // written, and that folder is left out below.
  UINT s = GetSystemDirectoryW(system, MAX_PATH);
  UINT w = GetWindowsDirectoryW(windows, MAX_PATH);
  std::wstring folders;
  if (s > 0 && s < MAX_PATH) folders = system;
  if (w > 0 && w < MAX_PATH) folders += (folders.empty() ? L"" : L";") + std::wstring(windows);
  return folders;
}

class WindowsMachineProbe : public KOVMachineProbe {
 public:
  std::uint64_t AvailableMemory() override {
    MEMORYSTATUSEX status;
    // The call fails unless the structure's size is set beforehand.
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
  }

  int NetworkAdapterStatus(std::string* text) override {
    std::string ignored;
    if (text == nullptr) text = &ignored;
    // Only unicast addresses are looked at below, so the other address lists are left out of the
    // answer.
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    // Starting with the overflow code lets the loop run its first turn. On overflow the call
    // writes the size needed into `size`, and the next turn grows the buffer to it.
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The list can grow between two calls: try again a few times.
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
      buffer.resize(size);
      result = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                    reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    std::vector<KOVAdapterState> adapters;
    // ERROR_NO_DATA passes both branches and is judged as an empty list, not as a failure. An
    // overflow that lasts through all four attempts is returned as an error number.
    if (result == NO_ERROR) {
      // The records are linked by pointers into `buffer`, which must not be resized or freed
      // during this walk.
      for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr;
           a = a->Next) {
        if (a->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
        KOVAdapterState state;
        state.name = Narrow(a->FriendlyName);
        state.up = a->OperStatus == IfOperStatusUp;
        state.hasAddress = a->FirstUnicastAddress != nullptr;
        adapters.push_back(state);
      }
    } else if (result != ERROR_NO_DATA) {
      char message[96];
      std::snprintf(message, sizeof message, "cannot list the network adapters: error %lu",
                    static_cast<unsigned long>(result));
      *text = message;
      return static_cast<int>(result);
    }
    return KOVJudgeAdapters(adapters, text);
  }

  bool FindLibrary(const std::string& name, std::string* version, std::string* location) override {
    // A plain file name only: a folder in it would leave the system folders.
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos) return false;
    std::wstring wideName = Wide(name);
    std::wstring folders = SystemFolders();
    if (wideName.empty() || folders.empty()) return false;
    std::vector<wchar_t> path(MAX_PATH);
    // With an explicit folder list SearchPathW looks nowhere else: not in the program's folder,
    // the current folder or PATH. With a null extension the name is searched just as given.
    DWORD length = SearchPathW(folders.c_str(), wideName.c_str(), nullptr,
                               static_cast<DWORD>(path.size()), path.data(), nullptr);
    // On success the length excludes the NUL, so it is below the buffer's size; otherwise it is
    // the size needed. The second call's result is checked again, since the files may have changed
    // in between.
    if (length >= path.size()) {
      path.resize(length + 1);
      length = SearchPathW(folders.c_str(), wideName.c_str(), nullptr,
                           static_cast<DWORD>(path.size()), path.data(), nullptr);
    }
    if (length == 0 || length >= path.size()) return false;
    DWORD attributes = GetFileAttributesW(path.data());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return false;
    }
    // The texts are written only after the last check, which keeps the promise that they stay
    // untouched when the answer is false.
    if (version != nullptr) *version = FileVersion(path.data());
    if (location != nullptr) *location = Narrow(path.data());
    return true;
  }

  std::string OsVersion() override {
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW about = {};
    about.dwOSVersionInfoSize = sizeof about;
    // RtlGetVersion tells the truth whatever the program's manifest says;
    // ntdll.dll is in every process already, nothing is loaded.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Looked up by name at run time; if the lookup or the call fails, the version is "".
    FARPROC proc = ntdll != nullptr ? GetProcAddress(ntdll, "RtlGetVersion") : nullptr;
    bool known = false;
    if (proc != nullptr) {
      auto rtlGetVersion =
          reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void (*)(void)>(proc));
      // RtlGetVersion returns an NTSTATUS, where 0 means success, unlike the BOOL functions above.
      known = rtlGetVersion(&about) == 0;
    }
    if (!known) return std::string();
    char text[64];
    std::snprintf(text, sizeof text, "%lu.%lu.%lu",
                  static_cast<unsigned long>(about.dwMajorVersion),
                  static_cast<unsigned long>(about.dwMinorVersion),
                  static_cast<unsigned long>(about.dwBuildNumber));
    return text;
  }

  std::string Architecture() override {
    SYSTEM_INFO info;
    // The native variant tells the machine's processor even to a 32-bit program on 64-bit Windows,
    // where GetSystemInfo would describe the emulated x86 one.
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
      case PROCESSOR_ARCHITECTURE_AMD64:
        return "x86_64";
      case PROCESSOR_ARCHITECTURE_INTEL:
        return "x86";
      case PROCESSOR_ARCHITECTURE_ARM64:
        return "arm64";
      case PROCESSOR_ARCHITECTURE_ARM:
        return "arm";
      default:
        return "unknown";
    }
  }
};

}  // namespace

// KOVMachineProbe::Default() calls this once and keeps the object for the life of the process.
KOVMachineProbe* KOVNewPlatformMachineProbe() { return new WindowsMachineProbe(); }
