// The machine checker: the requirements against what KOVMachineProbe finds.
#include "KOVDumpConfig.h"

#include <string>

#include "KOVMachineProbe.h"
#include "Requirements.h"
#include "Saturate.h"

namespace {

// Fills one record from the probe's answer for `library`.
void CheckOne(const KOVDumpConfig::Library& library, CheckDLLStatus* record) {
  record->name = library.name.c_str();
  record->requiredVersion = library.version.c_str();
  std::string version, location;
  if (!KOVMachineProbe::Current()->FindLibrary(library.name, &version, &location)) {
    // Every result field is written on this path too, so a record used again keeps nothing from an
    // earlier check.
    record->status = 2;
    record->location = "";
    record->foundVersion = "";
    record->detail = "not found";
    return;
  }
  record->location = location.c_str();
  record->foundVersion = version.c_str();
  // A library whose version cannot be told counts as version 0: only a
  // requirement of 0 is met by it.
  if (KOVCompareVersions(version.c_str(), library.version.c_str()) < 0) {
    record->status = 1;
    // Both cases share status 1; only the detail tells an unknown version from one that is too
    // old.
    record->detail = version.empty() ? "found, version unknown" : "older version";
  } else {
    record->status = 0;
    record->detail = "met";
  }
}

}  // namespace

// Loaded once, so all checks of one object compare against the same requirements.
KOVDumpConfig::KOVDumpConfig() : requirements_(new Requirements(KOVLoadRequirements())) {}

KOVDumpConfig::~KOVDumpConfig() = default;

int KOVDumpConfig::IsMemoryOK(unsigned long* available, unsigned long* required) {
  const std::uint64_t have = KOVMachineProbe::Current()->AvailableMemory();
  const std::uint64_t need = requirements_->memory;
  // unsigned long has 32 bits on Windows, where 8 GiB would not fit. Only the outputs are
  // narrowed; the verdict below compares the full 64-bit values.
  if (available != nullptr) *available = KOVSaturate<unsigned long>(have);
  if (required != nullptr) *required = KOVSaturate<unsigned long>(need);
  return have >= need ? 0 : 1;
}

void KOVDumpConfig::CheckNetworkAdapter(int& status, KOVUnicodeString& text) {
  std::string found;
  status = KOVMachineProbe::Current()->NetworkAdapterStatus(&found);
  text = found.c_str();
}

int KOVDumpConfig::GetNbDLL() { return static_cast<int>(requirements_->libraries.size()); }

void KOVDumpConfig::CheckDLL(CheckDLLStatus** records) {
  if (records == nullptr) return;
  const auto& libraries = requirements_->libraries;
  // The size test comes first, so an array of exactly GetNbDLL() pointers needs no null at its
  // end. A null entry stops the filling early: with three libraries, {a, b, null} gets the first
  // two.
  for (std::size_t i = 0; i < libraries.size() && records[i] != nullptr; ++i) {
    CheckOne(libraries[i], records[i]);
  }
}

const KOVDumpConfig::Requirements& KOVDumpConfig::GetRequirements() const { return *requirements_; }
