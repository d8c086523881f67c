// A machine for tests: memory, network status, libraries, operating system
// and architecture as the test sets them. Header only; the test program links
// KOVDumpConfig.
#ifndef KOV_TESTS_FAKEMACHINEPROBE_H
#define KOV_TESTS_FAKEMACHINEPROBE_H

#include <cstdint>
#include <map>
#include <string>

#include "KOVMachineProbe.h"

namespace kovtest {

class FakeMachineProbe : public KOVMachineProbe {
 public:
  std::uint64_t memory = 8ull << 30;
  int network = 1;
  std::map<std::string, std::string> libraries;  // name -> version found
  std::string os = "10.0.19045";
  std::string arch = "x86_64";

  std::uint64_t AvailableMemory() override { return memory; }
  int NetworkAdapterStatus(std::string* text) override {
    if (text != nullptr) *text = "fake adapter";
    return network;
  }
  bool FindLibrary(const std::string& name, std::string* version, std::string* location) override {
    auto it = libraries.find(name);
    if (it == libraries.end()) return false;
    if (version != nullptr) *version = it->second;
    if (location != nullptr) *location = "/fake/" + name;
    return true;
  }
  std::string OsVersion() override { return os; }
  std::string Architecture() override { return arch; }
};

// Puts a probe in place for its lifetime, then restores the previous one.
class ScopedMachineProbe {
 public:
  explicit ScopedMachineProbe(KOVMachineProbe* probe)
      : previous_(KOVMachineProbe::SetCurrent(probe)) {}
  ~ScopedMachineProbe() { KOVMachineProbe::SetCurrent(previous_); }
  ScopedMachineProbe(const ScopedMachineProbe&) = delete;
  ScopedMachineProbe& operator=(const ScopedMachineProbe&) = delete;

 private:
  KOVMachineProbe* previous_;
};

}  // namespace kovtest

#endif  // KOV_TESTS_FAKEMACHINEPROBE_H
