// The network-adapter status from what the platform found, the same rule on
// both platforms.
#ifndef KOVDUMPCONFIG_ADAPTERJUDGE_H
#define KOVDUMPCONFIG_ADAPTERJUDGE_H

#include <string>
#include <vector>

#include "KOVDumpConfig_export.h"

// One network adapter other than the loopback.
struct KOVAdapterState {
  std::string name;
  bool up = false;          // operational
  bool hasAddress = false;  // holds an IPv4 or IPv6 address
};

// 1 when an adapter is up and has an address (`text` its name); -1 when there
// is no adapter; -2 when none is up; -3 when those up have no address (`text`
// then says so, naming the adapters). Exported for the tests.
KOVDumpConfig_EXPORT int KOVJudgeAdapters(const std::vector<KOVAdapterState>& adapters,
                                          std::string* text);

#endif  // KOVDUMPCONFIG_ADAPTERJUDGE_H
