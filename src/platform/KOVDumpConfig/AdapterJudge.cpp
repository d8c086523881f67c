/*
 * Takes the first adapter in list order that is up and has an address; without one, the code and
 * text tell apart why.
 */
#include "AdapterJudge.h"

namespace {

std::string Names(const std::vector<KOVAdapterState>& adapters) {
  std::string names;
  for (const KOVAdapterState& a : adapters) names += (names.empty() ? "" : ", ") + a.name;
  return names;
}

}  // namespace

int KOVJudgeAdapters(const std::vector<KOVAdapterState>& adapters, std::string* text) {
  std::string ignored;
  // Lets the branches below write the text without a null check.
  if (text == nullptr) text = &ignored;
  if (adapters.empty()) {
    *text = "no network adapter";
    return -1;
  }
  std::vector<KOVAdapterState> up;
  for (const KOVAdapterState& a : adapters) {
    if (!a.up) continue;
    if (a.hasAddress) {
      *text = a.name;
      return 1;
    }
    // Reached only without an address, so `up` holds exactly the adapters the -3 text names.
    up.push_back(a);
  }
  if (up.empty()) {
    *text = "no network adapter up: " + Names(adapters);
    return -2;
  }
  *text = "no address on the network adapters up: " + Names(up);
  return -3;
}
