// The current machine probe: the platform's own unless a test put another.
#include <atomic>

#include "KOVMachineProbe.h"
#include "PlatformMachineProbe.h"

namespace {
std::atomic<KOVMachineProbe*> current{nullptr};
}  // namespace

KOVMachineProbe::~KOVMachineProbe() = default;

KOVMachineProbe* KOVMachineProbe::Default() {
  // Never destroyed, so that it outlives every static user.
  static KOVMachineProbe* const probe = KOVNewPlatformMachineProbe();
  return probe;
}

KOVMachineProbe* KOVMachineProbe::Current() {
  KOVMachineProbe* probe = current.load();
  return probe != nullptr ? probe : Default();
}

KOVMachineProbe* KOVMachineProbe::SetCurrent(KOVMachineProbe* probe) {
  KOVMachineProbe* previous = current.exchange(probe);
  return previous != nullptr ? previous : Default();
}
